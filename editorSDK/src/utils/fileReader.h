// Reads the whole of a resource named by one text: a local file or, when no such
// file exists, an http or https address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// The body of one transfer; belongs to the call that runs it.
struct DownloadBuffer {
  std::unique_ptr<char[]> data;  // null until a Content-Length line arrived
  int64_t length = 0;            // body length that line announced
  uint64_t received = 0;         // body bytes received so far
};

class FileReader {
 public:
  // Largest resource read into memory, local or remote.
  static constexpr int64_t kMaxContentBytes = 64 * 1024 * 1024;

  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Stores `path` and finds the size of what it names into `outSize` (0 on failure).
  // True when the resource exists and its size is known.
  bool querySize(const std::string& path, int64_t& outSize);
  // The whole content of the stored path (CR LF read as LF for local files); empty
  // on any failure.
  std::string readContent();
  // Same as readContent().
  std::string readAll() { return readContent(); }

  // libcurl header callback: notes "Content-Length: N" and sizes the buffer; an
  // announced length below 0 or above kMaxContentBytes ends the transfer.
  static size_t onHeaderLine(char* bytes, size_t size, size_t count, void* buffer);
  // libcurl write callback: stores body bytes within the announced length.
  static size_t onBodyData(char* bytes, size_t size, size_t count, void* buffer);

 private:
  std::string m_path;
  int64_t m_size = 0;
  bool m_downloading = false;
  std::thread m_downloadThread;
};
