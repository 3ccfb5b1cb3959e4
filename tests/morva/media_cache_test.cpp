// Each media input probed once: opens counted at the FFmpeg boundary, files
// changed on disk probed again, broken files failing as they always did, and
// an open that reuses a probe reading exactly what a full open reads.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_util.h"
#include "mv_log.h"
#include "mv_media_cache.h"

extern "C" {
#include <libavutil/hash.h>
}

namespace {

// Opens and stream-fact reads per url, counted by the wrappers below.
std::mutex g_countMu;
std::map<std::string, int> g_opens;
std::map<std::string, int> g_infoReads;

int count(const std::map<std::string, int>& table, const std::string& path) {
  std::lock_guard<std::mutex> lk(g_countMu);
  auto it = table.find("file:" + path);
  return it == table.end() ? 0 : it->second;
}

}  // namespace

// The library's calls reach FFmpeg through these: each one is counted and
// handed on to the real function.
extern "C" int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt,
                                   AVDictionary** options) {
  using Fn = int (*)(AVFormatContext**, const char*, const AVInputFormat*, AVDictionary**);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "avformat_open_input"));
  {
    std::lock_guard<std::mutex> lk(g_countMu);
    ++g_opens[url ? url : ""];
  }
  return real(ps, url, fmt, options);
}

extern "C" int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options) {
  using Fn = int (*)(AVFormatContext*, AVDictionary**);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "avformat_find_stream_info"));
  {
    std::lock_guard<std::mutex> lk(g_countMu);
    ++g_infoReads[ic && ic->url ? ic->url : ""];
  }
  return real(ic, options);
}

namespace {

e2e::TempDir* g_dir = nullptr;

std::string file(const std::string& name) { return g_dir->file(name); }

class MediaEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_dir = new e2e::TempDir();
    const std::string& w = g_dir->path();
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-g", "5"};
    auto with = [](std::vector<std::string> a, std::vector<std::string> b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    ASSERT_TRUE(e2e::makeColourClip("red", 2, file("clip.mp4"), w, true));
    ASSERT_TRUE(e2e::makeMedia("testsrc2=s=96x64:r=25:d=1.2", with(h264, {"-bf", "2"}),
                               file("bframes.mp4"), w));
    ASSERT_TRUE(e2e::makeMedia("testsrc2=s=96x64:r=30:d=1", with(h264, {}), file("clip.mkv"), w));
    ASSERT_TRUE(e2e::makeMedia("sine=f=440:d=1.5", {"-c:a", "aac"}, file("tone.m4a"), w));
    ASSERT_TRUE(e2e::makeMedia("sine=f=440:d=1", {}, file("tone.wav"), w));
    ASSERT_TRUE(e2e::makeMedia("sine=f=440:d=1", {"-c:a", "libmp3lame"}, file("tone.mp3"), w));
    ASSERT_TRUE(e2e::makeMedia("testsrc2=s=96x64:r=25:d=1", with(h264, {}), file("clip.ts"), w));
    ASSERT_TRUE(e2e::makeColourPicture("lime", "48x32", file("still.png"), w));
    ASSERT_TRUE(e2e::makeMedia("testsrc2=s=48x32", {"-frames:v", "1"}, file("still.jpg"), w));
  }
  void TearDown() override {
    delete g_dir;
    g_dir = nullptr;
  }
};

[[maybe_unused]] const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new MediaEnvironment());

// A copy of `from` at a new path of its own, so that each test counts only
// its own opens.
std::string freshCopy(const std::string& from, const std::string& name) {
  const std::string to = file(name);
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  return to;
}

std::string digest(const uint8_t* data, size_t size) {
  AVHashContext* h = nullptr;
  if (av_hash_alloc(&h, "MD5") < 0) return "";
  av_hash_init(h);
  av_hash_update(h, data, size);
  char hex[64] = {};
  av_hash_final_hex(h, reinterpret_cast<uint8_t*>(hex), sizeof hex);
  av_hash_freep(&h);
  return hex;
}

// What an open gives a reader: the stream parameters and facts, then every
// packet with its times, flags and bytes.
std::vector<std::string> readAll(AVFormatContext* fmt) {
  std::vector<std::string> lines;
  lines.push_back("duration " + std::to_string(fmt->duration) + " start " +
                  std::to_string(fmt->start_time) + " rate " + std::to_string(fmt->bit_rate));
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    const AVCodecParameters* p = st->codecpar;
    lines.push_back(
        "stream " + std::to_string(i) + " codec " + std::to_string(p->codec_id) + " format " +
        std::to_string(p->format) + " size " + std::to_string(p->width) + "x" +
        std::to_string(p->height) + " profile " + std::to_string(p->profile) + " level " +
        std::to_string(p->level) + " delay " + std::to_string(p->video_delay) + " rate " +
        std::to_string(p->sample_rate) + " channels " + std::to_string(p->ch_layout.nb_channels) +
        " frame " + std::to_string(p->frame_size) + " extra " +
        digest(p->extradata, static_cast<size_t>(p->extradata_size)) + " start " +
        std::to_string(st->start_time) + " duration " + std::to_string(st->duration) + " fps " +
        std::to_string(st->avg_frame_rate.num) + "/" + std::to_string(st->avg_frame_rate.den) +
        " base " + std::to_string(st->time_base.num) + "/" + std::to_string(st->time_base.den));
  }
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    lines.push_back(std::to_string(pkt->stream_index) + " " + std::to_string(pkt->pts) + " " +
                    std::to_string(pkt->dts) + " " + std::to_string(pkt->duration) + " " +
                    std::to_string(pkt->flags) + " " + digest(pkt->data, pkt->size));
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  return lines;
}

// A second open of a probed file reads the same parameters and packets as a
// full open, and skips reading the stream facts where the demuxer's header
// names every stream.
TEST(MediaCache, OpenAfterAProbeReadsWhatAFullOpenReads) {
  const struct {
    const char* name;
    bool reused;
  } cases[] = {{"clip.mp4", true},  {"bframes.mp4", true}, {"clip.mkv", false},
               {"tone.m4a", true},  {"tone.wav", true},    {"still.png", true},
               {"still.jpg", true}, {"tone.mp3", false},   {"clip.ts", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = freshCopy(file(c.name), std::string("reads-") + c.name);
    int err = 0;
    morva::FormatPtr full = morva::openInput(path, &err);
    ASSERT_TRUE(full) << morva::averr(err);
    const std::vector<std::string> expected = readAll(full.get());

    mv_media_info info;
    ASSERT_EQ(morva::probeMedia(path, &info), MV_OK);
    const int before = count(g_infoReads, path);
    morva::FormatPtr again = morva::openMedia(path, &err);
    ASSERT_TRUE(again) << morva::averr(err);
    EXPECT_EQ(count(g_infoReads, path) - before, c.reused ? 0 : 1);
    EXPECT_EQ(readAll(again.get()), expected);
  }
}

// The engine's questions, the timeline's clips and the decoders of a project
// that uses one file several times: one probe, and one open per reader.
TEST(MediaCache, AFileUsedManyTimesIsProbedOnce) {
  const std::string path = freshCopy(file("clip.mp4"), "many.mp4");
  for (int i = 0; i < 5; ++i) {
    mv_media_info info;
    ASSERT_EQ(morva::probeMedia(path, &info), MV_OK);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.has_audio, 1);
  }
  EXPECT_EQ(count(g_opens, path), 1);
  EXPECT_EQ(count(g_infoReads, path), 1);
  for (int i = 0; i < 3; ++i) {
    int err = 0;
    EXPECT_TRUE(morva::openMedia(path, &err));
  }
  EXPECT_EQ(count(g_opens, path), 4);
  EXPECT_EQ(count(g_infoReads, path), 1);
}

// A decoder that opens a file first keeps its probe for the questions after.
TEST(MediaCache, AFirstOpenServesAsTheProbe) {
  const std::string path = freshCopy(file("clip.mkv"), "first-open.mkv");
  int err = 0;
  ASSERT_TRUE(morva::openMedia(path, &err));
  mv_media_info info;
  ASSERT_EQ(morva::probeMedia(path, &info), MV_OK);
  EXPECT_EQ(info.width, 96);
  EXPECT_EQ(count(g_opens, path), 1);
  EXPECT_EQ(count(g_infoReads, path), 1);
}

// Threads asking at once (decoders starting together) share one probe.
TEST(MediaCache, ConcurrentQuestionsShareOneProbe) {
  const std::string path = freshCopy(file("bframes.mp4"), "concurrent.mp4");
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      mv_media_info info;
      if (morva::probeMedia(path, &info) == MV_OK && info.width == 96) ++good;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 8);
  EXPECT_EQ(count(g_infoReads, path), 1);
}

// A file replaced or rewritten between two uses is probed again and reports
// what it holds now; the decoders read it in full again.
TEST(MediaCache, AFileChangedOnDiskIsProbedAgain) {
  const std::string path = file("changing.mp4");
  std::filesystem::copy_file(file("clip.mp4"), path,
                             std::filesystem::copy_options::overwrite_existing);
  mv_media_info info;
  ASSERT_EQ(morva::probeMedia(path, &info), MV_OK);
  EXPECT_EQ(info.width, 320);

  // Rewritten in place: same inode, other size and time.
  ASSERT_TRUE(e2e::makeMedia("testsrc2=s=96x64:r=25:d=1.2",
                             {"-c:v", "libx264", "-preset", "ultrafast"}, path, g_dir->path()));
  ASSERT_EQ(morva::probeMedia(path, &info), MV_OK);
  EXPECT_EQ(info.width, 96);
  EXPECT_EQ(info.has_audio, 0);
  EXPECT_EQ(count(g_infoReads, path), 2);

  // Only the modification time moves: probed again as well.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_EQ(morva::probeMedia(path, &info), MV_OK);
  EXPECT_EQ(count(g_infoReads, path), 3);

  // Replaced by another file under the same name.
  const std::string other = file("changing-other.mp4");
  std::filesystem::copy_file(file("clip.mkv"), other,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(other, path);
  int err = 0;
  morva::FormatPtr fmt = morva::openMedia(path, &err);
  ASSERT_TRUE(fmt);
  EXPECT_STREQ(fmt->iformat->name, "matroska,webm");
  EXPECT_EQ(count(g_infoReads, path), 4);
}

std::mutex g_logMu;
std::vector<std::string> g_logLines;

void keepLine(unsigned, char* text) {
  std::lock_guard<std::mutex> lk(g_logMu);
  g_logLines.push_back(text);
}

std::vector<std::string> takeLines() {
  std::lock_guard<std::mutex> lk(g_logMu);
  std::vector<std::string> lines;
  lines.swap(g_logLines);
  return lines;
}

bool anyContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

// Broken, missing and stream-less files give the status and the log line
// they always gave, every time they are asked about: failures are not kept.
TEST(MediaCache, BrokenFilesFailTheSameEveryTime) {
  const std::string junk = g_dir->write("junk.mp4", std::string(4096, '\x5a'));
  const std::string mp4 = e2e::readFile(file("clip.mp4"));
  const std::string cut = g_dir->write("cut.mp4", mp4.substr(0, 64));
  const std::string missing = file("missing.mp4");
  const std::string data = g_dir->write("text.srt", "1\n00:00:00,000 --> 00:00:01,000\nhi\n");
  const struct {
    std::string path;
    int32_t status;
    std::string line;
  } cases[] = {{junk, MV_E_OPEN, "probe: cannot open '" + junk + "'"},
               {cut, MV_E_OPEN, "probe: cannot open '" + cut + "'"},
               {missing, MV_E_OPEN, "probe: cannot open '" + missing + "'"},
               {data, MV_E_DECODE, "probe: '" + data + "' has no audio or video stream"}};
  mv_set_log_printer(keepLine);
  mv_enable_log(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    for (int round = 0; round < 2; ++round) {
      mv_media_info info;
      info.width = 7;
      EXPECT_EQ(morva::probeMedia(c.path, &info), c.status);
      EXPECT_EQ(info.width, 0);
      EXPECT_TRUE(anyContains(takeLines(), c.line));
      int err = 0;
      EXPECT_FALSE(c.status == MV_E_OPEN && morva::openMedia(c.path, &err));
    }
  }
  mv_enable_log(0);
  mv_set_log_printer(nullptr);
}

}  // namespace
