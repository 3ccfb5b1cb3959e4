// The file an export writes: a temporary file in the output's folder, renamed
// over the output only once it is complete, so that a failed or cancelled
// export leaves whatever stood at the output path untouched.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

namespace morva {

class OutputFile {
 public:
  OutputFile() = default;
  // Discards the temporary file when it was neither committed nor discarded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Refuses an output path that is a folder, device, fifo or socket (a link
  // is replaced, never followed), then creates the temporary file beside it.
  // Returns 0 or a negative status (logged).
  int32_t create(const std::string& path);
  // The seekable writer over the temporary file; owned by this object.
  AVIOContext* io() const { return io_; }
  // Flushes and closes the temporary file, checks that it is still ours,
  // whole, non-empty and readable by the prober, then renames it over the
  // output. Returns 0 or a negative status (logged); on failure only the
  // temporary file is removed.
  int32_t commit();
  // Closes and removes the temporary file (and nothing else).
  void discard();
  const std::string& temporaryPath() const { return temp_; }

 private:
  static int writePacket(void* opaque, uint8_t* data, int size);
  static int64_t seek(void* opaque, int64_t offset, int whence);
  static int readPacket(void* opaque, uint8_t* data, int size);
  void closeIo();
  bool stillOurs() const;

  std::string path_;
  std::string temp_;
  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  AVIOContext* io_ = nullptr;
  int64_t position_ = 0;
  int64_t end_ = 0;
};

// Whether `path` may become an export's output: absent, a regular file or a
// link (replaced). Otherwise false with the reason in `why`.
bool outputPathUsable(const std::string& path, std::string* why);

}  // namespace morva
