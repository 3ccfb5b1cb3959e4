/*
 * Writes an export into a temporary file and puts it in place of the output only after checking
 * it. create makes the file and an AVIOContext whose callbacks read, write and seek by position_
 * and end_, the object's own bookkeeping. commit flushes, compares the file on disk with that
 * bookkeeping and renames it; a failed check ends in discard. discard may be repeated, as it acts
 * only on what is still open or named.
 */
#include "mv_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "libmorva.h"
#include "mv_log.h"
#include "mv_util.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace morva {
namespace {

constexpr int kIoBufferSize = 1 << 16;

// The process's file creation mask, read without changing it.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like "Umask: 0022"; strtoul skips the blank and reads the digits as octal.
    // umask() could tell the mask only by replacing it for the whole process.
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
  }
  return 022;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool outputPathUsable(const std::string& path, std::string* why) {
  struct stat st {};
  // lstat judges a link itself, not its target, since rename replaces the link.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    if (why) *why = std::strerror(errno);
    return false;
  }
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
  if (why) {
    *why = S_ISDIR(st.st_mode)                          ? "it is a folder"
           : S_ISFIFO(st.st_mode)                       ? "it is a fifo"
           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "it is a device"
                                                        : "it is not a regular file";
  }
  return false;
}

OutputFile::~OutputFile() { discard(); }

int32_t OutputFile::create(const std::string& path) {
  path_ = path;
  std::string why;
  if (!outputPathUsable(path, &why)) {
    log(4, "export: refusing output '%s': %s", path.c_str(), why.c_str());
    return MV_E_OPEN;
  }
  // For /out/a.mp4 this is /out/.a.mp4.XXXXXX, and mkostemp writes its own characters over the
  // X's. The same folder keeps both names on one file system, which rename needs.
  std::string pattern = folderOf(path) + "/." + nameOf(path) + ".XXXXXX";
  fd_ = ::mkostemp(&pattern[0], O_CLOEXEC);
  if (fd_ < 0) {
    log(4, "export: cannot open '%s' for writing: %s", path.c_str(), std::strerror(errno));
    return MV_E_OPEN;
  }
  temp_ = pattern;
  struct stat st {};
  ::fstat(fd_, &st);
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  // The finished file gets the mode a newly created file would have.
  ::fchmod(fd_, 0666 & ~currentUmask());
  // avio may replace this buffer, so it comes from av_malloc, and closeIo frees whichever one io_
  // then holds.
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) {
    discard();
    return MV_E_NOMEM;
  }
  io_ = avio_alloc_context(buffer, kIoBufferSize, 1, this, &OutputFile::readPacket,
                           &OutputFile::writePacket, &OutputFile::seek);
  if (io_ == nullptr) {
    av_free(buffer);
    discard();
    return MV_E_NOMEM;
  }
  io_->seekable = AVIO_SEEKABLE_NORMAL;
  return MV_OK;
}

int OutputFile::writePacket(void* opaque, uint8_t* data, int size) {
  auto* self = static_cast<OutputFile*>(opaque);
  int done = 0;
  // pwrite may take fewer bytes than asked, so the rest is sent again; position_ moves only once
  // the whole block is in.
  while (done < size) {
    const ssize_t n = ::pwrite(self->fd_, data + done, static_cast<size_t>(size - done),
                               self->position_ + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    if (n == 0) return AVERROR(EIO);
    done += static_cast<int>(n);
  }
  self->position_ += done;
  // Going back to patch earlier bytes leaves end_ alone: 8 bytes written at 40 in a file of 1000
  // move position_ to 48, and end_ stays 1000.
  if (self->position_ > self->end_) self->end_ = self->position_;
  return done;
}

int OutputFile::readPacket(void* opaque, uint8_t* data, int size) {
  auto* self = static_cast<OutputFile*>(opaque);
  const ssize_t n = ::pread(self->fd_, data, static_cast<size_t>(size), self->position_);
  if (n < 0) return AVERROR(errno);
  if (n == 0) return AVERROR_EOF;
  self->position_ += n;
  return static_cast<int>(n);
}

// Moves only position_, as pread and pwrite take the offset themselves. AVSEEK_SIZE answers the
// size without moving; a place past the end is accepted.
int64_t OutputFile::seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<OutputFile*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return self->end_;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += self->position_;
      break;
    case SEEK_END:
      offset += self->end_;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  self->position_ = offset;
  return offset;
}

void OutputFile::closeIo() {
  if (io_ == nullptr) return;
  av_freep(&io_->buffer);
  avio_context_free(&io_);
}

// Device and inode, noted at creation, tell this file from another one put under the same name.
bool OutputFile::stillOurs() const {
  struct stat st {};
  return ::lstat(temp_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev_ &&
         st.st_ino == ino_;
}

int32_t OutputFile::commit() {
  if (fd_ < 0 || io_ == nullptr) return MV_E_STATE;
  avio_flush(io_);
  std::string why;
  // The error has to be read before closeIo frees the context.
  if (io_->error < 0) why = "write error: " + averr(io_->error);
  closeIo();
  struct stat st {};
  if (why.empty() && ::fstat(fd_, &st) != 0) why = std::strerror(errno);
  if (why.empty() && st.st_size != end_) {
    why = "the file was cut to " + std::to_string(st.st_size) + " of " + std::to_string(end_) +
          " bytes while it was written";
  }
  // A cut file written on past the cut has the same size but a hole.
  if (why.empty() && end_ > 0 && ::lseek(fd_, 0, SEEK_HOLE) < end_) {
    // A file without holes reports its end as the first hole, so 5000 written bytes give 5000 and
    // pass.
    why = "the file was cut while it was written";
  }
  if (why.empty() && end_ <= 0) why = "nothing was written";
  if (::close(fd_) != 0 && why.empty()) why = std::string("close: ") + std::strerror(errno);
  fd_ = -1;
  if (why.empty() && !stillOurs()) why = "the file was removed or replaced while it was written";
  if (why.empty()) {
    int err = 0;
    if (!openInput(temp_, &err)) why = "the written file cannot be read back: " + averr(err);
  }
  // Checked again because a folder or device may have appeared at the path during the export.
  if (why.empty() && !outputPathUsable(path_, &why)) why = "the output path changed: " + why;
  if (why.empty() && ::rename(temp_.c_str(), path_.c_str()) != 0) {
    why = std::string("cannot rename it over the output: ") + std::strerror(errno);
  }
  if (!why.empty()) {
    log(4, "export: '%s' not written: %s", path_.c_str(), why.c_str());
    discard();
    return MV_E_IO;
  }
  // With no name left, the destructor's discard cannot touch the finished file.
  temp_.clear();
  return MV_OK;
}

void OutputFile::discard() {
  closeIo();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // Only the temporary file this object made, and only while it is still it.
  if (!temp_.empty() && stillOurs()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace morva
