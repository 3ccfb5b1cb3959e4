/*
 * Logs the SDK banner from init and, while a context is set, named status updates.
 */
#include "helper/tyx_status.h"

#include <memory>
#include <mutex>

#include "helper/tyx_logger.h"

TYXStatus* TYXStatus::instance() {
  static std::once_flag once;
  static std::unique_ptr<TYXStatus> status;
  std::call_once(once, [] { status.reset(new TYXStatus()); });
  return status.get();
}

void TYXStatus::init() {
  if (logLevel() <= 2) LOG(INFO) << "TYXStatus init.";
  // Written without a logLevel test, so only glog's own threshold can hold it back.
  LOG(INFO) << formatLog("Version:%s\n", kSdkVersionBanner);
}

void TYXStatus::setContext(void* p) { m_context = p; }

void TYXStatus::update(const char* name, unsigned status) {
  if (m_context == nullptr) return;
  TYX_LOG(2, formatLog("update name:%s status:%d", name ? name : "", static_cast<int>(status)));
}
