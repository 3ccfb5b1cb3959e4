/*
 * Bridges raw bytes to a consumer that reads from disk: the bytes become a file, the consumer
 * lives in an inner block, and the folder goes last.
 */
#include "project_fuzz_case.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tyxConsumer/tyxConsumer.h"

int runProjectCase(const uint8_t* data, size_t size) {
  // Network fetches of the load are off: addresses in the input stay unfetched.
  ::setenv("TYX_LOAD_NETWORK_BUDGET", "0", 1);
  char pattern[] = "/tmp/tyx_fuzz_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 0;
  const std::string dir = pattern;
  const std::string project = dir + "/project.json";
  // The temporary stream closes at the end of this statement, before load opens the file.
  std::ofstream(project, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                 static_cast<std::streamsize>(size));
  {
    TyxConsumer consumer;
    consumer.setCacheDir(dir + "/cache");
    consumer.load(project, dir + "/out/video.mp4");
    consumer.release();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
