// libFuzzer entry: the project reader and load step on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "helper/tyx_logger.h"
#include "project_fuzz_case.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Only fatal lines: the reader's messages would drown the fuzzer's own.
  initLogger(5, "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return runProjectCase(data, size);
}
