// Stream readers over files and bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "include/cef_stream.h"

namespace {

// Readers that give files and memory blocks the same item-based interface, made by the two factory
// functions at the end. The file reader owns its descriptor and closes it when the last reference
// goes; a read error ends the stream just like the end of the file. The memory reader works on its
// own copy of the bytes. Both return whole items only and leave the position after the last whole
// one.
class FileReader : public CefStreamReader {
 public:
  explicit FileReader(int fd) : fd_(fd) {}
  ~FileReader() override { ::close(fd_); }
  size_t Read(void* ptr, size_t size, size_t n) override {
    if (!ptr || size == 0 || n == 0) return 0;
    size_t want = size * n, got = 0;
    char* p = static_cast<char*>(ptr);
    while (got < want) {
      ssize_t r = ::read(fd_, p + got, want - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        eof_ = true;
        break;
      }
      got += static_cast<size_t>(r);
    }
    // A partial item is given back to the file.
    size_t items = got / size;
    // With items of 4 bytes and 10 bytes left, two items are returned and the file steps back 2
    // bytes.
    if (got % size) ::lseek(fd_, -static_cast<off_t>(got % size), SEEK_CUR);
    return items;
  }
  int Seek(int64_t offset, int whence) override {
    eof_ = false;
    // lseek accepts a position past the end of a file, where DataReader refuses one; reads from
    // there find nothing.
    return ::lseek(fd_, static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
  }
  int64_t Tell() override { return ::lseek(fd_, 0, SEEK_CUR); }
  int Eof() override { return eof_ ? 1 : 0; }
  bool MayBlock() override { return true; }

 private:
  int fd_;
  bool eof_ = false;
  IMPLEMENT_REFCOUNTING(FileReader);
};

class DataReader : public CefStreamReader {
 public:
  explicit DataReader(std::vector<char> data) : data_(std::move(data)) {}
  size_t Read(void* ptr, size_t size, size_t n) override {
    if (!ptr || size == 0) return 0;
    size_t left = data_.size() - pos_;
    // Counting in items keeps items * size within what is left, however large n is.
    size_t items = std::min(n, left / size);
    std::memcpy(ptr, data_.data() + pos_, items * size);
    pos_ += items * size;
    return items;
  }
  int Seek(int64_t offset, int whence) override {
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(pos_)
                                                               : static_cast<int64_t>(data_.size());
    int64_t p = base + offset;
    // Keeps pos_ within 0 and the data's size, which the subtraction in Read relies on. In 100
    // bytes, -10 from the end gives 90, while +1 fails and leaves the position alone.
    if (p < 0 || p > static_cast<int64_t>(data_.size())) return -1;
    pos_ = static_cast<size_t>(p);
    return 0;
  }
  int64_t Tell() override { return static_cast<int64_t>(pos_); }
  int Eof() override { return pos_ >= data_.size() ? 1 : 0; }
  bool MayBlock() override { return false; }

 private:
  std::vector<char> data_;
  size_t pos_ = 0;
  IMPLEMENT_REFCOUNTING(DataReader);
};

}  // namespace

CefRefPtr<CefStreamReader> CefStreamReader::CreateForFile(const CefString& fileName) {
  std::string path = fileName.ToString();
  if (path.empty()) return nullptr;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // Opening a directory read-only succeeds, so it has to be ruled out here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return new FileReader(fd);
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(void* data, size_t size) {
  // Null is accepted with a size of zero and gives an empty stream.
  if (!data && size) return nullptr;
  const char* p = static_cast<const char*>(data);
  return new DataReader(std::vector<char>(p, p + size));
}
