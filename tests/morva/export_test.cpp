// Exports checked end to end: what the frame callback receives, and the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "morva_media.h"

using namespace mvtest;

namespace {

// Runs whole exports and checks both what the frame callback is given and what ends up in the
// written file. A typical test builds a timeline of tracks and clips, runs it through runExport
// with a callback that records its input and hands back a picture, then probes or decodes the
// output. Tests about pausing, freeing or an export that never starts create the export object
// themselves. Times are in milliseconds, so a 25 fps timeline has a frame at each multiple of 40.
// The timeline is freed last, after its export has ended.
bool fileExists(const std::string& p) {
  struct stat sb {};
  return ::stat(p.c_str(), &sb) == 0;
}

// Hands back a grey picture whose level encodes the frame index.
bool greyByIndex(void*, mv_frame* f, void*, std::vector<uint8_t>* rgba) {
  // The level climbs by 10 per frame and wraps at 250: frame 7 gives 70, frame 24 gives 240, frame
  // 25 gives 0 again. Tests that decode the file use the same formula.
  const uint8_t v = static_cast<uint8_t>(f->frame_index * 10 % 250);
  for (size_t i = 0; i < rgba->size(); i += 4) {
    (*rgba)[i] = (*rgba)[i + 1] = (*rgba)[i + 2] = v;
    (*rgba)[i + 3] = 255;
  }
  return true;
}

// One entry is added per frame, except that sourceFrames grows only for YUV pictures and alphas
// only for BGRA ones. Those two match the output frame number only while slot 0 holds that kind
// throughout.
struct Seen {
  std::vector<int> sourceFrames;  // frame number decoded from slot 0
  std::vector<int> clipIds;
  std::vector<int> partnerClipIds;  // -1 when no transition
  std::vector<int> times;
  std::vector<int> kinds;
  std::vector<int> alphas;
  int trackCount = 0;
};

// Looks at the first listed track alone: slot 0 is the clip being shown and slot 1 its partner in
// a transition. It then hands back the grey picture, so the same export can also be checked in the
// file.
bool record(void* ex, mv_frame* f, void* user, std::vector<uint8_t>* rgba) {
  auto* s = static_cast<Seen*>(user);
  s->times.push_back(f->time);
  s->trackCount = f->track_count;
  if (f->track_count > 0) {
    const mv_clip_slot& a = f->tracks[0].slots[0];
    s->clipIds.push_back(a.clip_id);
    s->kinds.push_back(a.picture_kind);
    if (a.picture_kind == MV_PICTURE_YUV420) {
      // Reads back the number that numberedClip put into the picture, which tells which source
      // frame was decoded.
      s->sourceFrames.push_back(frameNumberOf(a.pixels, a.width, a.height));
    } else if (a.picture_kind == MV_PICTURE_BGRA) {
      s->alphas.push_back(a.pixels[3]);
    }
    const mv_clip_slot& b = f->tracks[0].slots[1];
    s->partnerClipIds.push_back(b.has_transition ? b.clip_id : -1);
  }
  return greyByIndex(ex, f, user, rgba);
}

TEST(Export, SequenceOfTwoClipsDeliversTheRightSourceFramesInOrder) {
  const std::string a = numberedClip("num2a.mp4", 2);
  const std::string out = workDir() + "/seq.mp4";
  void* tl = makeTimeline(64, 36, 25, out);
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addClip(tl, 0, 10, a, 400, 1000), 0);  // source frames 10..24
  ASSERT_EQ(addClip(tl, 0, 11, a, 0, 400), 0);     // source frames 0..9
  int64_t d = 0;
  ASSERT_EQ(mv_timeline_get_duration(tl, 1, &d), 0);
  // The ranges last 600 and 400 ms and follow one another, which makes 1000 ms, or 25 frames.
  EXPECT_EQ(d, 1000);
  Seen seen;
  ExportResult r = runExport(tl, record, &seen);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  ASSERT_EQ(r.frames, 25);
  ASSERT_EQ(seen.sourceFrames.size(), 25u);
  for (int n = 0; n < 25; ++n) {
    // The first clip fills 600 / 40 = 15 frames. Output frame 14 thus shows source frame 24, and
    // frame 15 starts the second clip at source frame 0.
    const int want = n < 15 ? 10 + n : n - 15;
    EXPECT_EQ(seen.sourceFrames[static_cast<size_t>(n)], want) << "output frame " << n;
    EXPECT_EQ(seen.clipIds[static_cast<size_t>(n)], n < 15 ? 10 : 11);
    EXPECT_EQ(seen.times[static_cast<size_t>(n)], n * 40);
  }
  // Progress runs from 0 to 100 in order, complete comes last.
  ASSERT_FALSE(r.progress.empty());
  EXPECT_EQ(r.progress.front(), 0.f);
  EXPECT_EQ(r.progress.back(), 100.f);
  // Equal neighbours are allowed; progress may stand still but not fall back.
  for (size_t i = 1; i < r.progress.size(); ++i) EXPECT_GE(r.progress[i], r.progress[i - 1]);

  EXPECT_EQ(probeStream(out, "v:0", "codec_name"), "h264");
  EXPECT_EQ(probeStream(out, "a:0", "codec_name"), "aac");
  EXPECT_EQ(probeStream(out, "v:0", "width"), "64");
  EXPECT_EQ(probeStream(out, "v:0", "height"), "36");
  EXPECT_EQ(probeStream(out, "v:0", "nb_read_frames"), "25");
  EXPECT_NEAR(probeDuration(out), 1.0, 0.04);
  EXPECT_NEAR(std::atof(probeStream(out, "v:0", "duration").c_str()), 1.0, 0.04);
  EXPECT_NEAR(std::atof(probeStream(out, "a:0", "duration").c_str()), 1.0, 0.04);
  // The encoded frames carry the handed-back levels in order.
  auto frames = decodeRgb(out, 64, 36);
  ASSERT_EQ(frames.size(), 25u);
  for (size_t n = 0; n < frames.size(); n += 6) {
    // The index is row 18, column 32, first channel, near the middle of the picture. The tolerance
    // of 6 covers the colour conversion and the lossy codec.
    EXPECT_NEAR(frames[n][64 * 18 * 3 + 96], static_cast<int>(n * 10 % 250), 6) << "frame " << n;
  }
  mv_timeline_free(tl);
}

// The picture handed back runs bottom row first; the video must be upright.
bool redTopBlueBottom(void*, mv_frame*, void*, std::vector<uint8_t>* rgba) {
  const int w = 64;
  // The callback is told no height, so it follows from the buffer: four bytes per pixel and 64
  // pixels per row. This lets one function serve both heights tested below.
  const int h = static_cast<int>(rgba->size() / (w * 4));
  for (int y = 0; y < h; ++y) {
    const bool firstHalfInMemory = y < h / 2;  // bottom of the picture
    for (int x = 0; x < w; ++x) {
      uint8_t* p = rgba->data() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = firstHalfInMemory ? 0 : 255;
      p[1] = 0;
      p[2] = firstHalfInMemory ? 255 : 0;
      p[3] = 255;
    }
  }
  return true;
}

TEST(Export, HandedBackPictureComesOutUpright) {
  const std::string a = numberedClip("num1.mp4", 1);
  // The library's own conversion, and a picture too low for it, which the
  // general scaler converts; rows in the halves clear of the chroma edge.
  const struct { int h, topRow, bottomRow; } sizes[] = {{36, 2, 33}, {6, 0, 5}};
  // With 6 rows the colours meet between rows 2 and 3, which share one row of chroma in 4:2:0
  // video and so mix. Rows 0 and 5 lie clear of that.
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << "64x" << size.h);
    const std::string out = workDir() + "/upright.mp4";
    void* tl = makeTimeline(64, size.h, 25, out);
    ASSERT_EQ(addTrack(tl, 0), 0);
    ASSERT_EQ(addClip(tl, 0, 1, a, 0, 200), 0);
    ExportResult r = runExport(tl, redTopBlueBottom, nullptr);
    ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
    auto frames = decodeRgb(out, 64, size.h);
    ASSERT_FALSE(frames.empty());
    // Three bytes per pixel at column 32 of the chosen row. Decoded rows run from the top, unlike
    // those of the picture handed back.
    const uint8_t* top = frames[0].data() + (size.topRow * 64 + 32) * 3;
    const uint8_t* bottom = frames[0].data() + (size.bottomRow * 64 + 32) * 3;
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 200);
    mv_timeline_free(tl);
  }
}

TEST(Export, TransitionGivesThePartnerWhileItRuns) {
  const std::string a = numberedClip("num2a.mp4", 2);
  const std::string out = workDir() + "/transition.mp4";
  void* tl = makeTimeline(64, 36, 25, out);
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addClip(tl, 0, 1, a, 0, 800), 0);
  ASSERT_EQ(addClip(tl, 0, 2, a, 0, 800), 0);
  mv_transition_record tr;
  tr.transition_id = 7;
  tr.track_id = 0;
  tr.clip_index = 1;
  // The clips overlap for the length of the transition, so the timeline lasts 800 + 800 - 400 =
  // 1200 ms, or 30 frames.
  tr.duration = 400;
  ASSERT_EQ(mv_transition_add(tl, &tr), 0);
  int64_t d = 0;
  mv_timeline_get_duration(tl, 1, &d);
  EXPECT_EQ(d, 1200);
  Seen seen;
  ExportResult r = runExport(tl, record, &seen);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  ASSERT_EQ(r.frames, 30);
  for (int n = 0; n < 30; ++n) {
    const int t = n * 40;
    // The end is exclusive: at 760 ms clip 2 is still the partner in slot 1, at 800 ms it has
    // moved to slot 0 and there is no partner.
    const bool inTransition = t >= 400 && t < 800;
    EXPECT_EQ(seen.partnerClipIds[static_cast<size_t>(n)], inTransition ? 2 : -1) << "t " << t;
    EXPECT_EQ(seen.clipIds[static_cast<size_t>(n)], t < 800 ? 1 : 2) << "t " << t;
  }
  EXPECT_EQ(probeStream(out, "v:0", "nb_read_frames"), "30");
  mv_timeline_free(tl);
}

TEST(Export, StillImageKeepsItsAlpha) {
  const std::string img = media(
      "half.png", {"-f", "lavfi", "-i", "color=c=red@0.5:s=32x18,format=rgba", "-frames:v", "1"});
  const std::string out = workDir() + "/still.mp4";
  void* tl = makeTimeline(64, 36, 25, out);
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addClip(tl, 0, 1, img, 0, 400, -1, MV_SOURCE_IMAGE), 0);
  Seen seen;
  ExportResult r = runExport(tl, record, &seen);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  ASSERT_EQ(seen.kinds.size(), 10u);
  // A still arrives as BGRA, not YUV, since the frame has to carry its alpha.
  EXPECT_EQ(seen.kinds[0], MV_PICTURE_BGRA);
  ASSERT_FALSE(seen.alphas.empty());
  // Half opacity is 128 of 255; the fourth byte of the first pixel holds it.
  EXPECT_NEAR(seen.alphas[0], 128, 2);
  mv_timeline_free(tl);
}

// Returning false means that no picture is handed back for the frame.
bool handNothing(void*, mv_frame*, void*, std::vector<uint8_t>*) { return false; }

// Hands back a picture for even frame numbers only, so frame 0 has one and each odd frame has a
// predecessor to repeat.
bool handEveryOther(void* ex, mv_frame* f, void* u, std::vector<uint8_t>* rgba) {
  if (f->frame_index % 2) return false;
  return greyByIndex(ex, f, u, rgba);
}

TEST(Export, MissingHandBackReusesThePreviousPicture) {
  const std::string a = numberedClip("num1.mp4", 1);
  const std::string out = workDir() + "/nohand.mp4";
  void* tl = makeTimeline(64, 36, 25, out);
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addClip(tl, 0, 1, a, 0, 400), 0);
  ExportResult r = runExport(tl, handEveryOther, nullptr);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  auto frames = decodeRgb(out, 64, 36);
  ASSERT_EQ(frames.size(), 10u);
  for (size_t n = 1; n < 10; n += 2) {
    // Frame 3 has to show the level of frame 2, which is 20, and not its own 30 or black.
    EXPECT_NEAR(frames[n][500], frames[n - 1][500], 6) << "frame " << n;
  }
  // The same timeline is exported a second time to the same path. With no picture handed back at
  // all there is none to repeat, and the frames stay black. A picture left over from the first run
  // would show here.
  r = runExport(tl, handNothing, nullptr);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  frames = decodeRgb(out, 64, 36);
  ASSERT_EQ(frames.size(), 10u);
  EXPECT_LT(frames[5][500], 20);  // black
  mv_timeline_free(tl);
}

TEST(Export, CancelMidwayRemovesTheOutputAndReportsCancelled) {
  const std::string a = numberedClip("num2a.mp4", 2);
  const std::string out = workDir() + "/cancel.mp4";
  // At the first frame the encoders are still opening.
  for (int at : {0, 10}) {
    SCOPED_TRACE(at);
    ::unlink(out.c_str());
    void* tl = makeTimeline(64, 36, 25, out);
    ASSERT_EQ(addTrack(tl, 0), 0);
    ASSERT_EQ(addClip(tl, 0, 1, a, 0, 2000), 0);
    // The last argument is the frame at which runExport cancels.
    ExportResult r = runExport(tl, greyByIndex, nullptr, at);
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back(), MV_EVENT_CANCELLED);
    // The clip would give 2000 / 40 = 50 frames, so fewer show that the export really stopped
    // early.
    EXPECT_LT(r.frames, 50);
    // An export ends with one outcome, so a cancelled one must not have reported completion
    // before.
    for (int32_t e : r.events) EXPECT_NE(e, MV_EVENT_COMPLETE);
    EXPECT_FALSE(fileExists(out));
    mv_timeline_free(tl);
  }
}

TEST(Export, CancelAndFreeAfterCompletionKeepTheFile) {
  const std::string a = numberedClip("num1.mp4", 1);
  const std::string out = workDir() + "/keep.mp4";
  void* tl = makeTimeline(64, 36, 25, out);
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addClip(tl, 0, 1, a, 0, 400), 0);
  ExportResult r = runExport(tl, greyByIndex, nullptr);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  // runExport freed it; a new export cancelled before start changes nothing.
  std::atomic<int> events{0};
  mv_export_ctx ctx;
  ctx.user = &events;
  // The callbacks are plain function pointers, so the lambdas cannot capture anything. The counter
  // travels through the context's user pointer, which comes back in the event.
  void* ex = mv_export_create(
      tl, [](void*, mv_frame*, void*) {},
      [](const mv_export_event* e) { ++*static_cast<std::atomic<int>*>(e->user); }, &ctx);
  ASSERT_NE(ex, nullptr);
  EXPECT_EQ(mv_export_cancel(ex), 0);
  EXPECT_EQ(mv_export_cancel(ex), 0);
  EXPECT_EQ(mv_export_free(ex), 0);
  // Two cancels and a free together give a single event.
  EXPECT_EQ(events.load(), 1);
  // The finished file lies at the output path of this second export too. An export that never
  // started has written nothing and must not remove it.
  EXPECT_EQ(probeStream(out, "v:0", "nb_read_frames"), "10");
  mv_timeline_free(tl);
}

TEST(Export, FreeWhileRunningStopsWithoutHanging) {
  const std::string a = numberedClip("num2a.mp4", 2);
  const std::string out = workDir() + "/freerun.mp4";
  void* tl = makeTimeline(64, 36, 25, out);
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addClip(tl, 0, 1, a, 0, 2000), 0);
  mv_export_ctx ctx;
  void* ex = mv_export_create(
      tl, [](void*, mv_frame*, void*) {}, [](const mv_export_event*) {}, &ctx);
  ASSERT_NE(ex, nullptr);
  ASSERT_EQ(mv_export_start(ex), 0);
  // An export can be started once; a second start is refused while it runs.
  EXPECT_NE(mv_export_start(ex), 0);
  // Leaves the export paused, so the free below has to end an export whose threads may be waiting
  // for a resume.
  EXPECT_EQ(mv_export_pause(ex), 0);
  EXPECT_EQ(mv_export_free(ex), 0);
  EXPECT_NE(mv_export_cancel(ex), 0);  // freed: unknown handle
  mv_timeline_free(tl);
}

TEST(Export, SourceRemovedAfterInsertGivesAnErrorEvent) {
  const std::string src = workDir() + "/vanishing.mp4";
  {
    const std::string a = numberedClip("num1.mp4", 1);
    // The test deletes its source, so it works on a copy; other tests use num1.mp4 as well.
    ASSERT_EQ(run({"/bin/cp", a, src}), 0);
  }
  const std::string out = workDir() + "/vanished.mp4";
  void* tl = makeTimeline(64, 36, 25, out);
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addClip(tl, 0, 1, src, 0, 400), 0);
  ::unlink(src.c_str());
  // The insert above succeeded while the file was there, so the failure can first appear when the
  // export opens the source. It must then arrive as an event.
  ExportResult r = runExport(tl, greyByIndex, nullptr);
  ASSERT_FALSE(r.events.empty());
  EXPECT_EQ(r.events.back(), MV_EVENT_ERROR);
  EXPECT_NE(r.errorCode, 0);
  // A failed export leaves no file behind at the output path.
  EXPECT_FALSE(fileExists(out));
  mv_timeline_free(tl);
}

TEST(Export, UnwritableOutputGivesAnErrorEvent) {
  const std::string a = numberedClip("num1.mp4", 1);
  // The directories do not exist, so opening the output fails although timeline and clip are
  // valid.
  void* tl = makeTimeline(64, 36, 25, workDir() + "/no/such/dir/out.mp4");
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addClip(tl, 0, 1, a, 0, 400), 0);
  ExportResult r = runExport(tl, greyByIndex, nullptr);
  ASSERT_FALSE(r.events.empty());
  EXPECT_EQ(r.events.back(), MV_EVENT_ERROR);
  // The clip's decoder starts while the output opens; it stops with the
  // failure, and no frame is drawn nor progress reported.
  EXPECT_EQ(r.frames, 0);
  EXPECT_TRUE(r.progress.empty());
  mv_timeline_free(tl);
}

TEST(Export, WebmUsesVp9AndOpus) {
  const std::string a = numberedClip("num1.mp4", 1);
  const std::string out = workDir() + "/out.webm";
  void* tl = makeTimeline(64, 36, 25, out, 3);
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addClip(tl, 0, 1, a, 0, 400), 0);
  ExportResult r = runExport(tl, greyByIndex, nullptr);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  EXPECT_EQ(probeStream(out, "v:0", "codec_name"), "vp9");
  EXPECT_EQ(probeStream(out, "a:0", "codec_name"), "opus");
  EXPECT_EQ(probeStream(out, "v:0", "nb_read_frames"), "10");
  mv_timeline_free(tl);
}

TEST(Export, HardwareCodecIdFallsBackToH264) {
  const std::string a = numberedClip("num1.mp4", 1);
  const std::string out = workDir() + "/hw.mp4";
  void* tl = makeTimeline(64, 36, 25, out, 5);
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addClip(tl, 0, 1, a, 0, 400), 0);
  ExportResult r = runExport(tl, greyByIndex, nullptr);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  EXPECT_EQ(probeStream(out, "v:0", "codec_name"), "h264");
  mv_timeline_free(tl);
}

}  // namespace

namespace {

// A caption source: one 4x2 picture per frame, its id the frame's time.
struct Captions {
  // Each counter belongs to one callback of the source, and the test compares them once the export
  // has ended. pixels is the one picture that all reads point to.
  int opens = 0, seeks = 0, reads = 0, releases = 0, closes = 0;
  int64_t seekTime = -1;
  int32_t fps = 0;
  bool badContext = false;
  uint8_t pixels[4 * 2 * 4] = {};
  std::vector<int> seenIds;
  std::vector<const uint8_t*> seenPixels;
};

// Points at a local object of the running test. It is set before the export starts and cleared at
// the end.
Captions* g_captions = nullptr;

// Returns the global object even when the context is wrong, so that a mistake is noted in
// badContext and checked at the end instead of crashing inside a callback.
Captions* ctxOf(void* ctx) {
  if (ctx != g_captions) g_captions->badContext = true;
  return g_captions;
}

int32_t capOpen(void* ctx, const char* id, int32_t* fps) {
  Captions* c = ctxOf(ctx);
  ++c->opens;
  // The library passes in a frame rate here, and the test expects the timeline's 25.
  c->fps = *fps;
  // The source is known by the clip id written as text. Any other id is refused with -1.
  return std::string(id) == "5" ? 0 : -1;
}
int32_t capSeek(void* ctx, const char*, int64_t t) {
  ctxOf(ctx)->seekTime = t;
  ++ctxOf(ctx)->seeks;
  return 0;
}
int32_t capRead(void* ctx, const char*, void*, mv_vs_frame* f, int32_t* got, int32_t* end) {
  Captions* c = ctxOf(ctx);
  // The read number makes each picture recognizable: the third read has n = 2, id 102 and time 80.
  const int n = c->reads++;
  f->kind = 8;
  f->items[0].id = 100 + n;
  // The frame borrows this buffer without a copy, so it must stay valid as long as the library may
  // use the frame.
  f->items[0].pixels = c->pixels;
  f->items[0].width = 4;
  f->items[0].height = 2;
  f->count = 1;
  // Frame times count from the start of the source, in steps of 40 ms for 25 fps. The end is never
  // signalled, so it is the clip's length that stops the reading.
  f->time = n * 40;
  *got = 1;
  *end = 0;
  return 0;
}
// Nothing is freed, because the pixels belong to the Captions object; the frame is just marked as
// empty.
void capRelease(void* ctx, void*, mv_vs_frame* f) {
  ++ctxOf(ctx)->releases;
  f->count = 0;
}
int32_t capClose(void* ctx, const char*) {
  ++ctxOf(ctx)->closes;
  return 0;
}

bool recordCaptions(void* ex, mv_frame* f, void*, std::vector<uint8_t>* rgba) {
  // Searches all tracks for a caption slot, as the video track is listed in the same frame. Frames
  // outside the caption clip add nothing.
  for (int32_t t = 0; t < f->track_count; ++t) {
    const mv_clip_slot& s = f->tracks[t].slots[0];
    if (s.picture_kind == MV_PICTURE_CAPTIONS && s.caption_count == 1) {
      g_captions->seenIds.push_back(s.captions[0].id);
      g_captions->seenPixels.push_back(s.captions[0].pixels);
    }
  }
  return greyByIndex(ex, f, nullptr, rgba);
}

TEST(Export, VirtualSourceCaptionsReachTheFrame) {
  Captions caps;
  g_captions = &caps;
  const std::string a = numberedClip("num1.mp4", 1);
  void* tl = makeTimeline(64, 36, 25, workDir() + "/captions.mp4");
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addTrack(tl, 1, true), 0);
  ASSERT_EQ(addClip(tl, 0, 1, a, 0, 400), 0);
  mv_clip_config c;
  c.track_id = 1;
  c.clip_id = 5;
  // The config gets no path; the pictures come from the callbacks registered below, before the
  // export starts.
  c.source_kind = MV_SOURCE_VIRTUAL;
  c.in = 0;
  c.out = 200;
  c.length = 200;
  // Covers the output frames at 80, 120, 160, 200 and 240 ms, hence five reads.
  c.insert_time = 80;
  ASSERT_EQ(mv_clip_fill_config(tl, &c), 0);
  ASSERT_EQ(mv_clip_insert(tl, &c, -1), 0);
  mv_set_virtualSource_open_func(tl, capOpen, &caps);
  mv_set_virtualSource_seek_func(tl, capSeek);
  mv_set_virtualSource_read_func(tl, capRead);
  mv_set_virtualSource_release_func(tl, capRelease);
  mv_set_virtualSource_close_func(tl, capClose);
  ExportResult r = runExport(tl, recordCaptions, nullptr);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  EXPECT_FALSE(caps.badContext);
  EXPECT_EQ(caps.opens, 1);
  EXPECT_EQ(caps.fps, 25);
  EXPECT_EQ(caps.seeks, 1);
  // The seek is given in the clip's own time, so it is 0 and not the insert time of 80.
  EXPECT_EQ(caps.seekTime, 0);
  EXPECT_EQ(caps.reads, 5);  // 80..280 ms
  // Each read must be matched by one release, or the source could never take its frames back.
  EXPECT_EQ(caps.releases, 5);
  EXPECT_EQ(caps.closes, 1);
  ASSERT_EQ(caps.seenIds.size(), 5u);
  EXPECT_EQ(caps.seenIds[0], 100);
  EXPECT_EQ(caps.seenIds[4], 104);
  // The same address shows that the frame carries the source's own buffer and not a copy.
  EXPECT_EQ(caps.seenPixels[0], caps.pixels);
  mv_timeline_free(tl);
  g_captions = nullptr;
}

// Holds one list of effect ids per frame for each of the three levels, so index n is output frame
// n and an empty list means that no filter was active.
struct Effects {
  std::vector<std::vector<int>> clip, track, timeline;
};

// Filters are listed where they apply: those of a clip in its slot, those of a track in the track
// entry, those of the timeline in the frame itself.
bool recordEffects(void* ex, mv_frame* f, void* user, std::vector<uint8_t>* rgba) {
  auto* e = static_cast<Effects*>(user);
  std::vector<int> c, t, g;
  if (f->track_count > 0) {
    const mv_track_entry& te = f->tracks[0];
    for (int i = 0; i < te.slots[0].effect_count; ++i)
      c.push_back(te.slots[0].effects[i].effect_id);
    for (int i = 0; i < te.effect_count; ++i) t.push_back(te.effects[i].effect_id);
  }
  for (int i = 0; i < f->effect_count; ++i) g.push_back(f->effects[i].effect_id);
  e->clip.push_back(c);
  e->track.push_back(t);
  e->timeline.push_back(g);
  return greyByIndex(ex, f, user, rgba);
}

TEST(Export, ActiveFiltersOfClipTrackAndTimelineAreListed) {
  const std::string a = numberedClip("num1.mp4", 1);
  void* tl = makeTimeline(64, 36, 25, workDir() + "/filters.mp4");
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addClip(tl, 0, 1, a, 0, 400), 0);
  ASSERT_EQ(addClip(tl, 0, 2, a, 0, 400), 0);
  // An end of -1 leaves the filter open to the end of what it belongs to. Clip times count from
  // the clip's start, so filter 20 becomes active at 400 + 100 = 500 ms.
  struct F {
    int32_t id, level, track, clip;
    int64_t start, end;
    int32_t audio;
  } fs[] = {
      {20, 2, 0, 2, 100, -1, 0},    // clip 2 (from 400 ms), 100 ms after its start
      {21, 1, 0, -1, 200, 600, 0},  // track, 200..600
      {22, 0, -1, -1, 0, 80, 0},    // timeline, first two frames
      {23, 0, -1, -1, 0, -1, 1},    // audio envelope: never listed
  };
  for (const F& x : fs) {
    mv_filter_record r;
    r.filter_id = x.id;
    r.level = x.level;
    r.track_id = x.track;
    r.clip_id = x.clip;
    r.start = x.start;
    r.end = x.end;
    r.audio = x.audio;
    ASSERT_EQ(mv_filter_add(tl, &r), 0) << x.id;
  }
  Effects e;
  ExportResult r = runExport(tl, recordEffects, &e);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  ASSERT_EQ(e.clip.size(), 20u);
  // Starts are inclusive and ends exclusive. Filter 20 first shows in frame 13 at 520 ms, filter
  // 21 in frames 5 to 14, and filter 22 in frames 0 and 1.
  for (size_t n = 0; n < 20; ++n) {
    const int t = static_cast<int>(n) * 40;
    EXPECT_EQ(e.clip[n], t >= 500 ? std::vector<int>{20} : std::vector<int>{}) << t;
    EXPECT_EQ(e.track[n], t >= 200 && t < 600 ? std::vector<int>{21} : std::vector<int>{}) << t;
    EXPECT_EQ(e.timeline[n], t < 80 ? std::vector<int>{22} : std::vector<int>{}) << t;
  }
  mv_timeline_free(tl);
}

}  // namespace

namespace {

// The lambdas below cannot capture, so they share their state with the test through globals. These
// are atomic because the library's threads write them while the test polls.
std::atomic<int> g_framesAfterFree{0};
std::atomic<int> g_eventsAfterFree{0};
std::atomic<bool> g_freed{false};

std::atomic<int> g_freeAt{0};

TEST(Export, FreeFromInsideTheFrameCallbackIsSafe) {
  const std::string a = numberedClip("num2a.mp4", 2);
  const std::string out = workDir() + "/selffree.mp4";
  // At the first frame the encoders are still opening.
  for (int at : {0, 3}) {
    SCOPED_TRACE(at);
    // The globals outlive a round of the loop, so they are set again before each export starts.
    g_freeAt = at;
    g_freed = false;
    g_framesAfterFree = 0;
    g_eventsAfterFree = 0;
    void* tl = makeTimeline(64, 36, 25, out);
    ASSERT_EQ(addTrack(tl, 0), 0);
    ASSERT_EQ(addClip(tl, 0, 1, a, 0, 2000), 0);
    mv_export_ctx ctx;
    void* ex = mv_export_create(
        tl,
        [](void* e, mv_frame* f, void*) {
          // Tested before the free below, so the frame that does the freeing is not counted but
          // any later one is.
          if (g_freed) ++g_framesAfterFree;
          if (f->frame_index == g_freeAt) {
            // Set before the call, so that a callback arriving while mv_export_free is still at
            // work already counts as late.
            g_freed = true;
            mv_export_free(e);
          }
        },
        [](const mv_export_event* e) {
          // Progress events are left out of the count; what must not come after the free is a
          // closing event.
          if (g_freed && e->kind != MV_EVENT_PROGRESS) ++g_eventsAfterFree;
        },
        &ctx);
    ASSERT_NE(ex, nullptr);
    ASSERT_EQ(mv_export_start(ex), 0);
    // Waits up to 2 s for the callback to reach the chosen frame.
    for (int i = 0; i < 200 && !g_freed; ++i) usleep(10000);
    EXPECT_TRUE(g_freed);
    // The library winds the export down on its own thread: the partial file goes.
    struct stat sb {};
    for (int i = 0; i < 500 && ::stat(out.c_str(), &sb) == 0; ++i) usleep(10000);
    // The file goes late in the winding down, so the counters are read after this point and the
    // timeline is freed after it as well.
    EXPECT_NE(::stat(out.c_str(), &sb), 0);
    EXPECT_EQ(g_framesAfterFree.load(), 0);
    EXPECT_EQ(g_eventsAfterFree.load(), 0);
    mv_timeline_free(tl);
  }
}

}  // namespace

namespace {

std::atomic<int> g_pausedFrames{0};
// Keeps the kind of the closing event. The wait loop takes 0 to mean that the export is still
// running.
std::atomic<int> g_end{0};

TEST(Export, PauseHoldsTheFramesUntilResume) {
  const std::string a = numberedClip("num1.mp4", 1);
  const std::string out = workDir() + "/pause.mp4";
  void* tl = makeTimeline(64, 36, 25, out);
  ASSERT_EQ(addTrack(tl, 0), 0);
  ASSERT_EQ(addTrack(tl, 1, true, true), 0);  // audio tracks are not listed in frames
  ASSERT_EQ(addClip(tl, 0, 1, a, 0, 1000), 0);
  ASSERT_EQ(addClip(tl, 1, 2, a, 0, 1000, -1, MV_SOURCE_AUDIO, 0), 0);
  mv_export_ctx ctx;
  void* ex = mv_export_create(
      tl,
      [](void*, mv_frame* f, void*) {
        ++g_pausedFrames;
        // The timeline has two tracks, but the frame lists only the video one.
        EXPECT_EQ(f->track_count, 1);
      },
      [](const mv_export_event* e) {
        if (e->kind != MV_EVENT_PROGRESS) g_end = e->kind;
      },
      &ctx);
  ASSERT_NE(ex, nullptr);
  // Pausing is accepted before the start, so there is no moment in which a first frame could slip
  // through.
  ASSERT_EQ(mv_export_pause(ex), 0);
  ASSERT_EQ(mv_export_start(ex), 0);
  // Gives the started export 200 ms in which a frame could wrongly arrive.
  usleep(200000);
  EXPECT_EQ(g_pausedFrames.load(), 0);
  ASSERT_EQ(mv_export_resume(ex), 0);
  for (int i = 0; i < 1000 && g_end == 0; ++i) usleep(10000);
  EXPECT_EQ(g_end.load(), MV_EVENT_COMPLETE);
  // Exactly 1000 / 40 frames: the pause neither loses nor repeats one.
  EXPECT_EQ(g_pausedFrames.load(), 25);
  EXPECT_EQ(mv_export_free(ex), 0);
  // Probed after the export is freed, when the library is done with the file.
  EXPECT_EQ(probeStream(out, "v:0", "nb_read_frames"), "25");
  mv_timeline_free(tl);
}

}  // namespace

namespace {

TEST(Export, SourceFramesMeetOutputFramesAtEveryRate) {
  // From 25 to 50 fps each source frame lasts for two output frames, and from 30 to 15 every
  // second one is skipped. At 30 fps a frame lasts 33.3 ms, no whole number of milliseconds, so
  // choosing by truncated times would show a frame twice; the first case guards against that.
  struct Case {
    int sourceRate, outputRate;
    int frames;
    std::vector<int> want;  // source frame of output frames 0, 1, 2, ...
  } cases[] = {
      {30, 30, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {25, 50, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
      {30, 15, 6, {0, 2, 4, 6, 8, 10}},
  };
  for (const Case& c : cases) {
    // The rate is part of the name, so the sources of different rates do not overwrite each other.
    const std::string a =
        numberedClip("num" + std::to_string(c.sourceRate) + "fps.mp4", 1, 64, 36, c.sourceRate);
    void* tl = makeTimeline(64, 36, c.outputRate, workDir() + "/rates.mp4");
    ASSERT_EQ(addTrack(tl, 0), 0);
    // The clip is just long enough for the wanted frames: 8 frames at 50 fps need 8 * 1000 / 50 =
    // 160 ms.
    ASSERT_EQ(addClip(tl, 0, 1, a, 0, c.frames * 1000 / c.outputRate), 0);
    Seen seen;
    ExportResult r = runExport(tl, record, &seen);
    ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
    EXPECT_EQ(seen.sourceFrames, c.want) << c.sourceRate << " -> " << c.outputRate;
    mv_timeline_free(tl);
  }
}

}  // namespace

namespace {

TEST(Export, SpeedAndLoopsPickTheSourceFrames) {
  // The length is counted before the speed applies: 480 ms at speed 2 last 240 ms, or 6 frames,
  // and 120 ms at speed 0.5 also last 240 ms. In the loop cases the range of 120 ms holds three
  // source frames; repeating starts again at frame 0, holding stays on frame 2.
  struct Case {
    float speed;
    int32_t loop;
    int64_t in, out, length;
    std::vector<int> want;
  } cases[] = {
      {2.f, MV_LOOP_NONE, 0, 480, 480, {0, 2, 4, 6, 8, 10}},
      {0.5f, MV_LOOP_NONE, 400, 520, 120, {10, 10, 11, 11, 12, 12}},
      {1.f, MV_LOOP_REPEAT, 0, 120, 320, {0, 1, 2, 0, 1, 2, 0, 1}},
      {1.f, MV_LOOP_HOLD, 0, 120, 240, {0, 1, 2, 2, 2, 2}},
  };
  const std::string a = numberedClip("num1.mp4", 1);
  for (const Case& c : cases) {
    void* tl = makeTimeline(64, 36, 25, workDir() + "/speed.mp4");
    ASSERT_EQ(addTrack(tl, 0), 0);
    mv_clip_config cfg;
    cfg.track_id = 0;
    cfg.clip_id = 1;
    cfg.path = a;
    cfg.in = c.in;
    cfg.out = c.out;
    cfg.length = c.length;
    cfg.loop_mode = c.loop;
    cfg.speed = c.speed;
    ASSERT_EQ(mv_clip_insert(tl, &cfg, -1), 0);
    Seen seen;
    ExportResult r = runExport(tl, record, &seen);
    ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
    EXPECT_EQ(seen.sourceFrames, c.want) << "speed " << c.speed << " loop " << c.loop;
    mv_timeline_free(tl);
  }
}

}  // namespace

namespace {

// What three tracks showed at each frame: the picture's address and the
// frame number it carries.
struct ThreeLayers {
  std::vector<std::array<const uint8_t*, 3>> pixels;
  std::vector<std::array<int, 3>> numbers;
};

bool recordThree(void* ex, mv_frame* f, void* user, std::vector<uint8_t>* rgba) {
  auto* s = static_cast<ThreeLayers*>(user);
  std::array<const uint8_t*, 3> p{};
  // -1 and a null address stand for a track that showed no video picture in this frame.
  std::array<int, 3> k{-1, -1, -1};
  for (int i = 0; i < f->track_count; ++i) {
    const mv_clip_slot& a = f->tracks[i].slots[0];
    const int track = f->tracks[i].track_id;
    if (track < 0 || track > 2 || a.picture_kind != MV_PICTURE_YUV420) continue;
    // Stored by track id and not by position, so the order in which the frame lists its tracks
    // does not matter.
    p[static_cast<size_t>(track)] = a.pixels;
    k[static_cast<size_t>(track)] = frameNumberOf(a.pixels, a.width, a.height);
  }
  s->pixels.push_back(p);
  s->numbers.push_back(k);
  return greyByIndex(ex, f, user, rgba);
}

}  // namespace

// Two layers of one file at the same times are decoded once: both slots
// carry the one picture. A layer of the file at other times decodes its own.
TEST(Export, LayersOfOneFileAtTheSameTimesShareOneDecode) {
  const std::string a = numberedClip("num2a.mp4", 2);
  const std::string out = workDir() + "/shared-decode.mp4";
  void* tl = makeTimeline(64, 36, 25, out);
  for (int track = 0; track < 3; ++track) ASSERT_EQ(addTrack(tl, track, track > 0), 0);
  ASSERT_EQ(addClip(tl, 0, 1, a, 0, 1000), 0);
  ASSERT_EQ(addClip(tl, 1, 2, a, 0, 1000, -1, MV_SOURCE_VIDEO, 0), 0);
  // Starts 200 ms into the file, which is 200 / 40 = 5 source frames ahead of the other two
  // layers.
  ASSERT_EQ(addClip(tl, 2, 3, a, 200, 1200, -1, MV_SOURCE_VIDEO, 0), 0);
  ThreeLayers seen;
  ExportResult r = runExport(tl, recordThree, &seen);
  ASSERT_EQ(r.events.back(), MV_EVENT_COMPLETE);
  ASSERT_EQ(r.frames, 25);
  ASSERT_EQ(seen.pixels.size(), 25u);
  for (size_t n = 0; n < seen.pixels.size(); ++n) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    ASSERT_NE(seen.pixels[n][0], nullptr);
    // Both pictures belong to the same frame and exist at the same time, so equal addresses mean
    // one shared picture and differing ones mean separate pictures.
    EXPECT_EQ(seen.pixels[n][1], seen.pixels[n][0]) << "one decode for both";
    EXPECT_NE(seen.pixels[n][2], seen.pixels[n][0]);
    EXPECT_EQ(seen.numbers[n][0], static_cast<int>(n));
    EXPECT_EQ(seen.numbers[n][1], static_cast<int>(n));
    // Checks that the third layer, besides having a picture of its own, shows the right one:
    // output frame 0 carries source frame 5.
    EXPECT_EQ(seen.numbers[n][2], static_cast<int>(n) + 5);
  }
  mv_timeline_free(tl);
}
