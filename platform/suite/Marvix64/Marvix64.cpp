// libMarvix64.so: the base support library. "CreateObject" makes the machine
// identity object, whose identifier is derived from the system's machine id
// (never the id itself: it is kept private to the system).
#include <atomic>
#include <fstream>
#include <new>
#include <string>

#include "Md5.h"
#include "suite_objects.h"
#include "win32.h"

namespace {

std::string SystemMachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream f(path);
    std::string id;
    if (std::getline(f, id) && id.size() >= 16) return id;
  }
  return std::string();
}

class MachineIdentity final : public IMachineIdentity {
 public:
  virtual ~MachineIdentity() = default;
  long QueryInterface(const SupportClassId* id, void** object) override {
    if (object == nullptr) return kSupportInvalidArgument;
    *object = nullptr;
    if (id == nullptr || !(*id == kMachineIdentityClass)) return kSupportNoInterface;
    AddRef();
    *object = static_cast<IMachineIdentity*>(this);
    return kSupportOk;
  }
  unsigned long AddRef() override { return ++refs_; }
  unsigned long Release() override {
    const unsigned long left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  long GetMachineId(char16_t* buffer, int count) override {
    if (buffer == nullptr || count <= 0) return kSupportInvalidArgument;
    buffer[0] = 0;
    const std::string id = SystemMachineId();
    if (id.empty()) return kSupportClassNotAvailable;
    const std::string salted = "Marvix64 m2 " + id;
    const std::u16string text = win32::Utf8ToUtf16(
        GetMD5String(reinterpret_cast<const unsigned char*>(salted.data()),
                     static_cast<uint32_t>(salted.size()))
            .Str());
    if (static_cast<int>(text.size()) >= count) return kSupportInvalidArgument;
    for (size_t i = 0; i <= text.size(); ++i) buffer[i] = text.c_str()[i];
    return kSupportOk;
  }

 private:
  std::atomic<unsigned long> refs_{1};
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int CreateObject(const SupportClassId* classId,
                                                                  void** object) {
  if (object == nullptr || classId == nullptr) return kSupportInvalidArgument;
  *object = nullptr;
  if (!(*classId == kMachineIdentityClass)) return kSupportClassNotAvailable;
  IMachineIdentity* identity = new (std::nothrow) MachineIdentity;
  if (identity == nullptr) return kSupportClassNotAvailable;
  *object = identity;
  return kSupportOk;
}
