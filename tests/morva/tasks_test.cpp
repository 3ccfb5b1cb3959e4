// Thumbnails, image decoding and audio extraction.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "morva_media.h"

using namespace mvtest;

namespace {

// Collects what the thumbnail callback delivers. The callback fills it under mu; the tests read
// the vectors without the lock after wait() succeeds, which relies on a non-zero status being the
// request's last call.
struct Pictures {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int> statuses;
  std::vector<std::vector<uint8_t>> data;
  std::vector<int> widths, heights, times;
  bool done = false;
  // Testing done under the lock covers a callback that finished before the wait began as well as
  // spurious wake-ups. After 30 seconds without an end it returns false instead of hanging the
  // test.
  bool wait() {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(30), [&] { return done; });
  }
};

// Status 0 means more is to come, and any other value ends the request. The bytes are copied out
// during the call. Without a picture only the status is recorded, so statuses can be longer than
// data.
void onPicture(void*, const mv_thumbnail_picture* p, int32_t status, void* user) {
  auto* s = static_cast<Pictures*>(user);
  std::lock_guard<std::mutex> lk(s->mu);
  s->statuses.push_back(status);
  if (p) {
    s->data.emplace_back(p->data, p->data + p->size);
    s->widths.push_back(p->width);
    s->heights.push_back(p->height);
    s->times.push_back(p->time);
  }
  if (status != 0) {
    s->done = true;
    s->cv.notify_all();
  }
}

mv_thumbnail_request request(const std::string& path, int count, int format, Pictures* s) {
  mv_thumbnail_request r{};
  // The request borrows the string's characters, so callers pass a named string that outlives the
  // request, not a temporary.
  r.path = path.c_str();
  r.width = 32;
  r.height = 32;
  r.start = 0;
  r.end = 2000;
  r.count = count;
  r.format = format;
  r.callback = onPicture;
  r.user = s;
  return r;
}

TEST(Thumbnails, PicturesInTimeOrderFitTheBox) {
  const std::string clip = numberedClip("num2a.mp4", 2);
  void* m = mv_thumbnail_new(300);
  ASSERT_NE(m, nullptr);
  Pictures s;
  mv_thumbnail_request r = request(clip, 4, 0, &s);
  // Four pictures over 960 ms lie 240 ms apart, at 0, 240, 480 and 720. At 40 ms a frame these are
  // source frames 0, 6, 12 and 18.
  r.end = 960;
  ASSERT_EQ(mv_thumbnail_get(m, &r), 0);
  ASSERT_TRUE(s.wait());
  ASSERT_EQ(s.statuses, (std::vector<int>{0, 0, 0, 1}));
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.widths[i], 32);
    // The 64x36 source is halved to fit the 32x32 box with its shape kept, giving 32x18.
    EXPECT_EQ(s.heights[i], 18);
    EXPECT_EQ(s.times[i], static_cast<int>(i * 240));
    ASSERT_EQ(s.data[i].size(), 32u * 18 * 4);
    // Source frame n has luma 16 + 8n: frames 0, 6, 12, 18.
    const double want = (8.0 * 6 * static_cast<double>(i)) * 255.0 / 219.0;
    // This is the red byte of pixel 100, at row 3, column 4. Limited-range luma is stretched to
    // full range: picture 3 has luma 160, and (160 - 16) * 255 / 219 is about 168.
    EXPECT_NEAR(s.data[i][4 * 100], want, 14) << "picture " << i;
  }
  // JPEG pictures.
  Pictures j;
  r = request(clip, 1, 1, &j);
  ASSERT_EQ(mv_thumbnail_get(m, &r), 0);
  ASSERT_TRUE(j.wait());
  // With one picture asked for, that picture itself carries the final status 1. The bytes FF D8
  // checked below open every JPEG file.
  ASSERT_EQ(j.statuses, (std::vector<int>{1}));
  ASSERT_GT(j.data[0].size(), 4u);
  EXPECT_EQ(j.data[0][0], 0xFF);
  EXPECT_EQ(j.data[0][1], 0xD8);
  EXPECT_EQ(mv_thumbnailCache_free(m), 0);
  EXPECT_EQ(mv_thumbnail_free(m), 0);
}

TEST(Thumbnails, BadRequestsAndMissingFiles) {
  void* m = mv_thumbnail_new(0);
  Pictures s;
  const std::string missing = workDir() + "/none.mp4";
  mv_thumbnail_request r = request(missing, 2, 0, &s);
  // The request is accepted although the file is missing; the failure arrives through the callback
  // as status 2. A count of 0, by contrast, is refused by the call itself.
  ASSERT_EQ(mv_thumbnail_get(m, &r), 0);
  ASSERT_TRUE(s.wait());
  EXPECT_EQ(s.statuses, (std::vector<int>{2}));
  r.count = 0;
  EXPECT_NE(mv_thumbnail_get(m, &r), 0);
  EXPECT_NE(mv_thumbnail_get(m, nullptr), 0);
  EXPECT_NE(mv_thumbnail_get(nullptr, &r), 0);
  // Cancelled requests end with status 3.
  Pictures c;
  const std::string clip = numberedClip("num2a.mp4", 2);
  // 200 pictures leave work to cancel. Some may be delivered before the cancel takes effect, so
  // just the last status is compared.
  r = request(clip, 200, 0, &c);
  ASSERT_EQ(mv_thumbnail_get(m, &r), 0);
  EXPECT_EQ(mv_thumbnail_cancel(m), 0);
  ASSERT_TRUE(c.wait());
  EXPECT_EQ(c.statuses.back(), 3);
  EXPECT_EQ(mv_thumbnail_free(m), 0);
}

TEST(ThumbnailDecode, ImageIntoRgbaWithAlpha) {
  const std::string img = media(
      "half.png", {"-f", "lavfi", "-i", "color=c=red@0.5:s=32x18,format=rgba", "-frames:v", "1"});
  mv_decode_result d;
  ASSERT_EQ(mv_thumbnail_decode(img.c_str(), &d), 0);
  EXPECT_EQ(d.width, 32);
  EXPECT_EQ(d.height, 18);
  EXPECT_EQ(d.pixel_type, 1);
  ASSERT_EQ(d.size, 32 * 18 * 4);
  EXPECT_GT(d.pixels[0], 240);
  EXPECT_NEAR(d.pixels[3], 128, 2);
  // The pixels belong to the caller and are released with free. After the failed decode below the
  // pointer must be null, not the stale one from this call.
  std::free(d.pixels);
  EXPECT_NE(mv_thumbnail_decode((workDir() + "/none.png").c_str(), &d), 0);
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_NE(mv_thumbnail_decode(img.c_str(), nullptr), 0);
}

// Status 99 stands for "not ended yet", and the wait in the test looks for any other value.
struct Extracted {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<uint8_t> bytes;
  int status = 99;
  float lastProgress = -1;
};

// Offset and whence both -1 mean append. Otherwise the bytes overwrite ones received earlier, as a
// header needs when its sizes are known late; the buffer is not grown, so the range must already
// be there. No lock is taken, so the test reads the bytes after the final status.
void onData(void*, const uint8_t* b, int32_t n, int64_t offset, int32_t whence, void* u) {
  auto* e = static_cast<Extracted*>(u);
  if (offset == -1 && whence == -1) {
    e->bytes.insert(e->bytes.end(), b, b + n);
  } else {
    std::memcpy(e->bytes.data() + offset + whence, b, static_cast<size_t>(n));
  }
}

void onStatus(void*, int32_t status, void* u) {
  auto* e = static_cast<Extracted*>(u);
  std::lock_guard<std::mutex> lk(e->mu);
  e->status = status;
  e->cv.notify_all();
}

void onProgress(void*, float p, void* u) { static_cast<Extracted*>(u)->lastProgress = p; }

uint32_t le32(const uint8_t* p) {
  // The last byte is made unsigned before the shift, since a set top bit would otherwise land in
  // the sign of an int. The bytes 10 B1 02 00 read as 176400.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

TEST(AudioExtract, WavOfTheAskedRange) {
  const std::string src =
      media("tone2.wav", {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=2", "-c:a", "pcm_s16le"});
  Extracted e;
  void* t = mv_audio_extract_create(onData, onStatus, onProgress, &e);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(mv_audio_extract_start(t, src.c_str(), 500, 1500), 0);
  {
    std::unique_lock<std::mutex> lk(e.mu);
    ASSERT_TRUE(e.cv.wait_for(lk, std::chrono::seconds(30), [&] { return e.status != 99; }));
  }
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.lastProgress, 1.f);
  ASSERT_GT(e.bytes.size(), 44u);
  EXPECT_EQ(std::memcmp(e.bytes.data(), "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(e.bytes.data() + 8, "WAVE", 4), 0);
  // In this 44-byte header the data size sits at offset 40, and the size at offset 4 counts
  // everything after the first 8 bytes.
  const uint32_t data = le32(e.bytes.data() + 40);
  EXPECT_EQ(data + 44, e.bytes.size());
  EXPECT_EQ(le32(e.bytes.data() + 4), e.bytes.size() - 8);
  // One second is 44100 sample frames of four bytes, 176400 in all. The tolerance of one percent
  // is about 10 ms.
  EXPECT_NEAR(static_cast<double>(data), 44100.0 * 4, 44100.0 * 4 * 0.01);
  EXPECT_EQ(mv_audio_extract_free(t), 0);

  Extracted bad;
  t = mv_audio_extract_create(onData, onStatus, onProgress, &bad);
  // Unlike a thumbnail request, a missing file is already refused by the start call, so there is
  // no status to wait for.
  EXPECT_NE(mv_audio_extract_start(t, (workDir() + "/none.wav").c_str(), 0, 1000), 0);
  EXPECT_EQ(mv_audio_extract_free(t), 0);
  EXPECT_EQ(mv_audio_extract_create(nullptr, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
