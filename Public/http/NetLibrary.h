// The network function table: libcurl's easy interface as the network
// support library hands it out through its "InitLibs". The application calls
// libcurl only through this table and never links it.
#pragma once

#include <curl/curl.h>

#include <atomic>

#include "win32.h"

// InitNetLibrary: loads the library at path on the first call, has "InitLibs"
// fill the table and runs the global initialisation (flag 2). TRUE when the
// table is ready. The outcome holds for the process: later calls answer at
// once, whatever their path. Safe to call from several threads.
BOOL InitNetLibrary(LPCWSTR path);

namespace EasyCurl {

// Table entries, by index from the start of the table.
enum NetFunction {
  kNetEasyCleanup = 1,
  kNetEasyGetInfo = 4,
  kNetEasyInit = 5,
  kNetEasyPerform = 7,
  kNetEasySetOpt = 12,
  kNetGlobalInit = 24,
  kNetSlistAppend = 44,
  kNetSlistFreeAll = 45,
};
constexpr int kNetTableEntries = 64;

typedef void (*NetEntry)();

// The process-wide record, made on first access; the table is filled once
// under the lock and only read afterwards.
struct NetTableRecord {
  CRITICAL_SECTION lock;
  std::atomic<int> state{0};  // 0 not tried, 1 loaded, 2 failed
  HMODULE module = nullptr;
  NetEntry functions[kNetTableEntries] = {};
};

// GetNetTable: the record (never null), made by the first caller while the
// others wait for it.
NetTableRecord* GetNetTable();

// NetFunctionAt: the table entry cast to its libcurl signature, null when the
// library is not loaded or the entry is empty.
template <typename F>
F NetFunctionAt(NetFunction index) {
  NetTableRecord* t = GetNetTable();
  if (t->state.load() != 1) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(t->functions[index]));
}

typedef CURLcode (*SetOptFunction)(CURL*, CURLoption, ...);
typedef CURLcode (*GetInfoFunction)(CURL*, CURLINFO, ...);

// SetOpt: curl_easy_setopt through the table; 2 when the table has no entry.
// value is a long, a curl_off_t, a data pointer or a callback, as the option wants.
template <typename T>
int SetOpt(CURL* handle, int option, T value) {
  SetOptFunction f = NetFunctionAt<SetOptFunction>(kNetEasySetOpt);
  if (f == nullptr) return CURLE_FAILED_INIT;
  return f(handle, static_cast<CURLoption>(option), value);
}

// GetInfo: curl_easy_getinfo through the table into *out; 2 without the entry.
template <typename T>
int GetInfo(CURL* handle, int info, T* out) {
  GetInfoFunction f = NetFunctionAt<GetInfoFunction>(kNetEasyGetInfo);
  if (f == nullptr) return CURLE_FAILED_INIT;
  return f(handle, static_cast<CURLINFO>(info), out);
}

}  // namespace EasyCurl
