// What an export does to the output path: it writes a temporary file beside
// it and puts it in place only when it is complete; nothing else is touched.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "morva_media.h"

using namespace mvtest;

namespace {

// A file that cannot be opened reads as an empty string, so a missing output fails a comparison
// with "old" just as a changed one does.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on. A file already there is cut to nothing first.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder under the work folder.
std::string freshFolder(const std::string& name) {
  const std::string dir = workDir() + "/" + name;
  // The tests count what is in the folder, so it has to start empty. A folder of the same name may
  // be left by an earlier pass or run, and mkdir alone would keep its files.
  run({"/bin/rm", "-rf", dir});
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

// The names come in whatever order the system lists them, so callers compare a count or a single
// name. A folder that cannot be opened gives an empty list. The listing is closed before the
// caller deletes anything.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

// lstat describes the link itself. With stat the check would follow the link to its target and
// report false for every working link.
bool isLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// With lstat, a link whose target is gone still counts as something at this path.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool grey(void*, mv_frame*, void*, std::vector<uint8_t>* rgba) {
  for (size_t i = 0; i < rgba->size(); ++i) (*rgba)[i] = (i % 4 == 3) ? 255 : 128;
  return true;
}

// One second of a numbered clip into `out`.
ExportResult exportTo(const std::string& out, FrameHook hook = grey, void* user = nullptr,
                      int cancelAt = -1) {
  const std::string a = numberedClip("num1.mp4", 1);
  void* tl = makeTimeline(64, 36, 25, out);
  // The clip covers 1000 ms at 25 fps, which makes 25 pictures; a cancel at frame 10 therefore
  // lands well inside the export.
  addTrack(tl, 0);
  addClip(tl, 0, 1, a, 0, 1000);
  ExportResult r = runExport(tl, hook, user, cancelAt);
  mv_timeline_free(tl);
  return r;
}

}  // namespace

TEST(OutputFile, ALinkIsReplacedAndItsTargetKept) {
  const std::string dir = freshFolder("out_link");
  const std::string target = dir + "/precious.txt";
  writeFile(target, "precious");
  const std::string out = dir + "/video.mp4";
  ASSERT_EQ(::symlink(target.c_str(), out.c_str()), 0);
  const ExportResult r = exportTo(out);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  EXPECT_FALSE(isLink(out));
  EXPECT_EQ(probeStream(out, "v:0", "nb_read_frames"), "25");
  // Writing through the link would have changed this file. The two entries counted next are the
  // target and the video, so a leftover temporary file would show up as a third.
  EXPECT_EQ(readFile(target), "precious");
  EXPECT_EQ(entries(dir).size(), 2u);
}

TEST(OutputFile, CancelledOrFailedExportKeepsTheOldOutput) {
  const std::string dir = freshFolder("out_keep");
  const std::string out = dir + "/video.mp4";
  writeFile(out, "old");
  ExportResult cancelled = exportTo(out, grey, nullptr, 10);
  EXPECT_EQ(cancelled.events.back(), MV_EVENT_CANCELLED);
  EXPECT_EQ(readFile(out), "old");

  // A source that is gone by the time the export reads it.
  const std::string src = dir + "/vanishing.mp4";
  // The source is deleted below, so a copy is used: the numbered clip itself is made once per run
  // and shared with other tests.
  ASSERT_EQ(run({"/bin/cp", numberedClip("num1.mp4", 1), src}), 0);
  void* tl = makeTimeline(64, 36, 25, out);
  addTrack(tl, 0);
  // The file must still be there now, because inserting a clip with a missing file is refused.
  // Deleting it after the insertion moves the failure into the export.
  addClip(tl, 0, 1, src, 0, 400);
  ::unlink(src.c_str());
  const ExportResult failed = runExport(tl, grey, nullptr);
  mv_timeline_free(tl);
  EXPECT_EQ(failed.events.back(), MV_EVENT_ERROR);
  EXPECT_EQ(readFile(out), "old");
  // Nothing but the old output is left in the folder.
  EXPECT_EQ(entries(dir), std::vector<std::string>{"video.mp4"});
}

TEST(OutputFile, FoldersFifosAndDevicesAreRefusedUntouched) {
  const std::string dir = freshFolder("out_refused");
  const std::string folder = dir + "/folder.mp4";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string fifo = dir + "/fifo.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& out : {folder, fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(out);
    const ExportResult r = exportTo(out);
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back(), MV_EVENT_ERROR);
    EXPECT_TRUE(exists(out));
  }
  // Existing is not enough, since an ordinary file put over the FIFO would exist too, so the type
  // is checked. stat does not open the FIFO and so cannot block on it.
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

namespace {

// Passed to the frame hook as its user pointer. The test sets dir and kind before the export; the
// hook sets done, which the test reads afterwards.
struct Damage {
  std::string dir;
  int kind = 0;  // 0 remove the file, 1 cut it, 2 remove its folder
  bool done = false;
};

// Once the file being written holds data, it is damaged from outside. The
// pictures are noise, so that the encoded frames fill the writer's buffer.
bool damageOnceWritten(void*, mv_frame* f, void* user, std::vector<uint8_t>* rgba) {
  auto* d = static_cast<Damage*>(user);
  // Seeding from the frame index gives each picture its own noise and the same noise on every run.
  // The unsigned products wrap, and the top byte is taken because the low bits of such a generator
  // repeat after short periods.
  uint32_t seed = static_cast<uint32_t>(f->frame_index) * 2654435761u + 1;
  for (size_t i = 0; i < rgba->size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    (*rgba)[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(seed >> 24);
  }
  if (d->done) return true;
  for (const std::string& name : entries(d->dir)) {
    const std::string path = d->dir + "/" + name;
    struct stat st {};
    // A file that is still empty is passed over and looked at again at the next frame, so the
    // damage hits data already written.
    if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) continue;
    d->done = true;
    // Cutting leaves the name in place with its contents gone. Unlinking takes the name away while
    // an open descriptor still accepts writes, so write calls alone need not report the loss.
    if (d->kind == 1) {
      ::truncate(path.c_str(), 0);
    } else {
      ::unlink(path.c_str());
    }
  }
  // rmdir removes empty folders only, so it has to follow the unlinking in the loop.
  if (d->done && d->kind == 2) ::rmdir(d->dir.c_str());
  return true;
}

}  // namespace

TEST(OutputFile, DamageDuringTheExportIsAnError) {
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    Damage damage;
    damage.dir = freshFolder("out_damaged");
    damage.kind = kind;
    const std::string out = damage.dir + "/video.mp4";
    const std::string a = numberedClip("num2a.mp4", 2);
    void* tl = makeTimeline(64, 36, 25, out);
    addTrack(tl, 0);
    addClip(tl, 0, 1, a, 0, 2000);
    const ExportResult r = runExport(tl, damageOnceWritten, &damage);
    mv_timeline_free(tl);
    // Guards the test itself: if no data had reached the folder during the export, the hook would
    // have damaged nothing.
    EXPECT_TRUE(damage.done);
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back(), MV_EVENT_ERROR);
    for (int32_t e : r.events) EXPECT_NE(e, MV_EVENT_COMPLETE);
    EXPECT_FALSE(exists(out));
    // For kind 2 the folder itself is gone, so there is nothing to list.
    if (kind != 2) {
      EXPECT_TRUE(entries(damage.dir).empty());
    }
  }
}
