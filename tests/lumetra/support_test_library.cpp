// Support libraries for the loader's tests, one build per behaviour:
//   SUPPORT_INIT_FAILS   "InitLibs" answers 1
//   SUPPORT_CREATE_ONLY  "CreateObject" and no "InitLibs"
//   otherwise            "InitLibs" fills six entries; "CreateObject" makes a
//                        utility service that records its calls
#include <cstdio>
#include <cstdlib>

#include "suite_objects.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Appends one word to the file named by $SUPPORT_TEST_LOG (when set).
void Record(const char* word) {
  const char* path = std::getenv("SUPPORT_TEST_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", word);
    std::fclose(f);
  }
}

class Service final : public IUtilityService {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      Record("released");
      delete this;
    }
    return left;
  }
  STDMETHODIMP Start() override {
    Record("start");
    return 0;
  }
  STDMETHODIMP Stop() override {
    Record("stop");
    return 0;
  }

 private:
  ULONG refs_ = 1;
};

[[maybe_unused]] int OpenNothing(const char16_t* url) { return url && url[0] == u'h'; }

}  // namespace

#if defined(SUPPORT_INIT_FAILS)
EXPORT int InitLibs(SupportFunctionTable*) { return 1; }
EXPORT HRESULT CreateObject(REFCLSID, void** object) {
  *object = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
#elif defined(SUPPORT_CREATE_ONLY)
EXPORT HRESULT CreateObject(REFCLSID, void** object) {
  *object = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
#else
EXPORT int InitLibs(SupportFunctionTable* table) {
  if (table->count < 6) return 1;
  for (int i = 0; i < 6; ++i) table->entries[i] = nullptr;
  table->entries[kUtilityOpenUrlEntry] = reinterpret_cast<void*>(&OpenNothing);
  table->count = 6;
  return 0;
}
EXPORT HRESULT CreateObject(REFCLSID id, void** object) {
  *object = nullptr;
  if (id != kUtilityServiceClass) return CLASS_E_CLASSNOTAVAILABLE;
  Record("created");
  *object = static_cast<IUtilityService*>(new Service);
  return 0;
}
#endif
