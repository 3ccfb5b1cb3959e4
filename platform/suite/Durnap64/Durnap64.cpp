// libDurnap64.so: the network support library. Its only export, "InitLibs",
// fills the caller's transfer function table with libcurl's own functions.
//
// The table is an array of at least 64 function pointers; the entries are
// placed by index, and every other entry is left as the caller set it.
// InitLibs returns the number of entries it filled, or -1 for a null table.
#include <curl/curl.h>

#include <cstddef>

namespace {

struct Entry {
  int index;
  void (*function)();
};

template <typename F>
void (*Erase(F f))() {
  return reinterpret_cast<void (*)()>(f);
}

const Entry kEntries[] = {
    {1, Erase(&curl_easy_cleanup)},  {4, Erase(&curl_easy_getinfo)},
    {5, Erase(&curl_easy_init)},     {7, Erase(&curl_easy_perform)},
    {12, Erase(&curl_easy_setopt)},  {24, Erase(&curl_global_init)},
    {44, Erase(&curl_slist_append)}, {45, Erase(&curl_slist_free_all)},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int InitLibs(void (**table)()) {
  if (table == nullptr) return -1;
  int filled = 0;
  for (const Entry& e : kEntries) {
    table[e.index] = e.function;
    ++filled;
  }
  return filled;
}
