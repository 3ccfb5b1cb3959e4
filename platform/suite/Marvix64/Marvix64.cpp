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

// Tries the paths in order and takes the first line of the first file that yields at least 16
// characters. A missing file just makes getline fail, so the loop moves on; an empty result means
// neither file served.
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
  STDMETHODIMP QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Only IUnknown is answered, since IMachineIdentity has no DECLARE_UUIDOF; callers use the
    // pointer CreateObject gives them.
    if (id != __uuidof(IUnknown)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IMachineIdentity*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local because refs_ is gone once the object deletes itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetMachineId(char16_t* buffer, int count) override {
    if (buffer == nullptr || count <= 0) return E_INVALIDARG;
    buffer[0] = 0;
    const std::string id = SystemMachineId();
    if (id.empty()) return E_FAIL;
    // The prefix is part of the hashed text, so changing it changes the identifier of every
    // machine.
    const std::string salted = "Marvix64 m2 " + id;
    const std::u16string text = win32::Utf8ToUtf16(
        GetMD5String(reinterpret_cast<const unsigned char*>(salted.data()),
                     static_cast<uint32_t>(salted.size()))
            .Str());
    // size() leaves out the NUL: a 32-unit text needs a count of 33 or more. On failure the buffer
    // stays an empty string.
    if (static_cast<int>(text.size()) >= count) return E_INVALIDARG;
    for (size_t i = 0; i <= text.size(); ++i) buffer[i] = text.c_str()[i];
    return S_OK;
  }

 private:
  // Starts at 1, the reference that CreateObject hands to its caller without an AddRef.
  std::atomic<ULONG> refs_{1};
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT CreateObject(REFCLSID classId,
                                                                      void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (classId != kMachineIdentityClass) return CLASS_E_CLASSNOTAVAILABLE;
  IMachineIdentity* identity = new (std::nothrow) MachineIdentity;
  if (identity == nullptr) return E_OUTOFMEMORY;
  *object = identity;
  return S_OK;
}
