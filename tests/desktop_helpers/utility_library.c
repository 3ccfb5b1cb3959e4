/* A utility library whose entry 5 "opens" an address by keeping it. */
#include <stdint.h>

#pragma pack(push, 1)
struct function_table {
  uint32_t count;
  void* entries[256];
};
#pragma pack(pop)

static uint16_t last_url[512];

static int open_url(const uint16_t* url) {
  int i = 0;
  for (; url[i] != 0 && i < 511; ++i) last_url[i] = url[i];
  last_url[i] = 0;
  return url[0] == 'h';
}

/* The address the last call of entry 5 was given. */
const uint16_t* utility_last_url(void) { return last_url; }

int InitLibs(struct function_table* table) {
  if (table->count < 6) return 1;
  for (uint32_t i = 0; i < 6; ++i) table->entries[i] = 0;
  table->entries[5] = (void*)open_url;
  table->count = 6;
  return 0;
}
