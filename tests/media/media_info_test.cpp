// The media description of files made with ffmpeg's lavfi sources.
#include <gtest/gtest.h>
#include <json/json.h>

#include "MediaInfoHelper.h"
#include "MediaInfoLoader.h"
#include "media_test_support.h"
#include "temp_folder.h"

namespace {

// A parse error is reported with the parser's message but does not end the test; the caller goes
// on with whatever value was filled in.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string err;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &err)) << err;
  return v;
}

// The three flags say which of the "video", "audio" and "image" members the description must have,
// and format is the expected general "Format" value.
struct MediaCase {
  const char* name;
  std::vector<std::string> ffmpegArgs;  // the output file name last
  bool video, audio, image;
  const char* format;
};

TEST(MediaInfoHelper, DescribesGeneratedFilesByTheirStreams) {
  ASSERT_EQ(MediaInfoLoader::Load(), 1);
  TempFolder dir;
  const MediaCase cases[] = {
      {"video with sound",
       {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
        "sine=frequency=440:duration=1", "-c:v", "libx264", "-c:a", "aac", "-shortest", "clip.mp4"},
       true,
       true,
       false,
       "MPEG-4"},
      {"audio only",
       {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame", "tone.mp3"},
       false,
       true,
       false,
       "MPEG Audio"},
      {"still image",
       {"-f", "lavfi", "-i", "color=c=red:size=64x48", "-frames:v", "1", "still.png"},
       false,
       false,
       true,
       "PNG"},
  };
  for (const MediaCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.ffmpegArgs;
    // The case keeps the bare file name; only this copy of the arguments gets the path inside the
    // temporary folder.
    const std::string file = dir.Path() + "/" + args.back();
    args.back() = file;
    ASSERT_EQ(mediatest::Ffmpeg(args), 0);

    const std::string text = MediaInfoHelper::GetMediaInfoJson(dir.Wide(c.ffmpegArgs.back()));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The first newline is also the last character, so the whole description is one line.
    EXPECT_EQ(text.find("\n"), text.size() - 1);
    Json::Value v = Parse(text);
    // Presence is checked before any lookup, because operator[] on a non-const Json::Value adds a
    // missing member as null. The lookups further down stay behind the case's flags for the same
    // reason.
    EXPECT_EQ(v.isMember("video"), c.video);
    EXPECT_EQ(v.isMember("audio"), c.audio);
    EXPECT_EQ(v.isMember("image"), c.image);
    for (const char* k : {"FileSize", "Format", "Duration", "FrameRate", "BitRate"}) {
      ASSERT_TRUE(v[k].isString()) << k;
    }
    EXPECT_EQ(v["Format"].asString(), c.format);
    EXPECT_FALSE(v["FileSize"].asString().empty());
    if (c.video) {
      EXPECT_EQ(v["video"]["Width"].asString(), "320");
      EXPECT_EQ(v["video"]["Height"].asString(), "240");
      EXPECT_EQ(v["video"]["Format"].asString(), "AVC");
      // size() counts the members, so one added to or dropped from the description fails here even
      // though only three are compared by value.
      EXPECT_EQ(v["video"].size(), 6u);
    }
    if (c.audio) {
      EXPECT_EQ(v["audio"].size(), 2u);
    }
    if (c.image) {
      EXPECT_EQ(v["image"]["Width"].asString(), "64");
      EXPECT_EQ(v["image"]["Height"].asString(), "48");
      EXPECT_EQ(v["image"].size(), 3u);
    }
  }
}

TEST(MediaInfoHelper, FileThatCannotBeOpenedGivesEmptyGeneralMembersOnly) {
  Json::Value v = Parse(MediaInfoHelper::GetMediaInfoJson(u"/nowhere/missing file.mp4"));
  // Counted before the loop, whose lookups would add missing members and so change the size.
  ASSERT_EQ(v.size(), 5u);
  for (const char* k : {"FileSize", "Format", "Duration", "FrameRate", "BitRate"})
    EXPECT_EQ(v[k].asString(), "") << k;
}

TEST(MediaInfoLoader, MissingLibraryOrExportsFailTheLoad) {
  // A fresh process, where nothing is loaded yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The checks run left to right in the child: two loads that must fail, by a missing path and by
  // a library without the needed exports, then the normal load, which must still work after them.
  // The exit code carries the result back to the parent.
  EXPECT_EXIT(
      {
        bool ok = MediaInfoLoader::LoadFrom(u"/nowhere/NoSuchLibrary.dll") == -1 &&
                  MediaInfoLoader::LoadFrom(u"libz.so.1") == -1 && MediaInfoLoader::Load() == 1;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
