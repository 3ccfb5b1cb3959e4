#include "app/crash_setup.h"

#include "exception/exception_handler.h"

void installCrashHandling(const std::string& dumpDir, const std::string& version) {
  installCrashHandler(dumpDir);
  // The log is not set up yet, so the handler's version line is not logged.
  ExceptionHandler::instance().setVersion(version);
}
