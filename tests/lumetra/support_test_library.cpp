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
  virtual ~Service() = default;
  long QueryInterface(const SupportClassId*, void** object) override {
    *object = nullptr;
    return kSupportNoInterface;
  }
  unsigned long AddRef() override { return ++refs_; }
  unsigned long Release() override {
    const unsigned long left = --refs_;
    if (left == 0) {
      Record("released");
      delete this;
    }
    return left;
  }
  long Start() override {
    Record("start");
    return 0;
  }
  long Stop() override {
    Record("stop");
    return 0;
  }

 private:
  unsigned long refs_ = 1;
};

[[maybe_unused]] int OpenNothing(const char16_t* url) { return url && url[0] == u'h'; }

}  // namespace

#if defined(SUPPORT_INIT_FAILS)
EXPORT int InitLibs(SupportFunctionTable*) { return 1; }
EXPORT int CreateObject(const SupportClassId*, void** object) {
  *object = nullptr;
  return kSupportClassNotAvailable;
}
#elif defined(SUPPORT_CREATE_ONLY)
EXPORT int CreateObject(const SupportClassId*, void** object) {
  *object = nullptr;
  return kSupportClassNotAvailable;
}
#else
EXPORT int InitLibs(SupportFunctionTable* table) {
  if (table->count < 6) return 1;
  for (int i = 0; i < 6; ++i) table->entries[i] = nullptr;
  table->entries[kUtilityOpenUrlEntry] = reinterpret_cast<void*>(&OpenNothing);
  table->count = 6;
  return 0;
}
EXPORT int CreateObject(const SupportClassId* id, void** object) {
  *object = nullptr;
  if (!(*id == kUtilityServiceClass)) return kSupportClassNotAvailable;
  Record("created");
  *object = static_cast<IUtilityService*>(new Service);
  return 0;
}
#endif
