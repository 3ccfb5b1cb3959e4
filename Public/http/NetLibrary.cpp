/*
 * Keeps one process-wide table of network functions and fills it from a library loaded at run
 * time. GetNetTable creates the empty record on first use, and InitNetLibrary loads into it under
 * its lock. The state goes from 0 to 1 (ready) or 2 (failed) and then stays, so a failed load is
 * not repeated.
 */
#include "NetLibrary.h"

namespace EasyCurl {
namespace {

typedef int (*InitLibsFunction)(NetEntry* table);
typedef CURLcode (*GlobalInitFunction)(long flags);

std::atomic<NetTableRecord*> g_record{nullptr};
std::atomic<int> g_creating{0};

}  // namespace

NetTableRecord* GetNetTable() {
  NetTableRecord* r = g_record.load();
  if (r != nullptr) return r;
  int expected = 0;
  if (g_creating.compare_exchange_strong(expected, 1)) {
    r = new NetTableRecord;
    InitializeCriticalSection(&r->lock);
    // The lock is made ready before the record is published, as waiting threads use it at once.
    g_record.store(r);
    return r;
  }
  while ((r = g_record.load()) == nullptr) Sleep(1);
  return r;
}

}  // namespace EasyCurl

BOOL InitNetLibrary(LPCWSTR path) {
  using namespace EasyCurl;
  NetTableRecord* t = GetNetTable();
  int state = t->state.load();
  if (state == 1) return TRUE;
  if (state == 2) return FALSE;

  EnterCriticalSection(&t->lock);
  // Checked again because another thread may have finished loading while this one waited.
  if (t->state.load() == 0) {
    int next = 2;
    if (t->module == nullptr && path != nullptr) t->module = LoadLibraryW(path);
    if (t->module != nullptr) {
      auto initLibs = reinterpret_cast<InitLibsFunction>(
          reinterpret_cast<void*>(GetProcAddress(t->module, "InitLibs")));
      if (initLibs != nullptr && initLibs(t->functions) >= 0) {
        auto globalInit = reinterpret_cast<GlobalInitFunction>(
            reinterpret_cast<void*>(t->functions[kNetGlobalInit]));
        if (globalInit != nullptr && globalInit(CURL_GLOBAL_WIN32) == CURLE_OK) next = 1;
      }
      if (next != 1) {
        FreeLibrary(t->module);
        t->module = nullptr;
        // A partly filled table would point into the unloaded module.
        for (NetEntry& e : t->functions) e = nullptr;
      }
    }
    t->state.store(next);
  }
  BOOL ready = t->state.load() == 1 ? TRUE : FALSE;
  LeaveCriticalSection(&t->lock);
  return ready;
}
