/*
 * Feeds small JSON texts to the project reader and checks the clip fields, log lines and font
 * records that come out. Most tests go through readDetail(), which parses the text, reads it as
 * one clip kind from 0 to 4 and hands back the filled clip with the captured log. The same key can
 * be read differently by kind, so many checks repeat one input under two kinds. Files come from
 * temporary folders or a local test server, and the last tests call the name, URL and frame-effect
 * helpers directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "test_http_server.h"
#include "project_test_util.h"
#include "tyxProjectjson/frame_effect.h"
#include "tyxProjectjson/json_value.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

ProjectClip readDetail(TyxProjectJson& project, const std::string& json, uint32_t kind,
                       std::string* log = nullptr) {
  ProjectClip detail;
  // A marker set before the read, so that a test can tell whether readClipDetail leaves the
  // caller's kind alone.
  detail.kind = "given";
  LogCapture capture;
  // The cast lets tests pass a number outside the five kinds, such as 5.
  project.readClipDetail(parseJson(json), static_cast<ClipDetailKind>(kind), detail);
  if (log) *log = capture.text();
  return detail;
}

TEST(ClipDetail, KindAboveFourOnlyResets) {
  TyxProjectJson project("", "");
  std::string log;
  const ProjectClip d = readDetail(project, R"({"video_volume":5,"speed":3})", 5, &log);
  EXPECT_EQ(d.kind, "given");
  // Neither value of the JSON is taken: volume stays 0 rather than 5 and speed is 1 rather than 3.
  EXPECT_EQ(d.volume, 0);
  EXPECT_EQ(d.speed, 1.0);
  EXPECT_EQ(d.animInType, -1);
  EXPECT_EQ(log, "");
}

TEST(ClipDetail, InformationLinePerKind) {
  TyxProjectJson project("", "");
  const char* lines[] = {"clip", "filterT", "audioT", "pipT", "textT"};
  for (uint32_t kind = 0; kind < 5; ++kind) {
    std::string log;
    readDetail(project, "{}", kind, &log);
    EXPECT_NE(log.find(std::string("] ") + lines[kind]), std::string::npos) << log;
  }
}

TEST(ClipDetail, NumberAndBooleanFlags) {
  TyxProjectJson project("", "");
  EXPECT_TRUE(readDetail(project, R"({"speedOriginTone":1})", 0).keepTone);
  // The number 1 sets the flag for kind 0 but not for kind 2, which needs a real boolean. The
  // watermark flag of kind 3 does take numbers, with 0 as false.
  EXPECT_FALSE(readDetail(project, R"({"speedOriginTone":1})", 2).keepTone);
  EXPECT_TRUE(readDetail(project, R"({"speedOriginTone":true})", 2).keepTone);
  EXPECT_TRUE(readDetail(project, R"({"watermark":2})", 3).watermark);
  EXPECT_FALSE(readDetail(project, R"({"watermark":0})", 3).watermark);
  // The angle comes back rounded to eight decimals, not merely narrowed to float, which would fail
  // this comparison.
  EXPECT_DOUBLE_EQ(readDetail(project, R"({"mAngle":0.123456789})", 0).angle, 0.12345679);
  // When both keys are present, kind 3 takes Volume and kind 0 takes video_volume.
  EXPECT_EQ(readDetail(project, R"({"Volume":30,"video_volume":70})", 3).volume, 30);
  EXPECT_EQ(readDetail(project, R"({"Volume":30,"video_volume":70})", 0).volume, 70);
  const ProjectClip filter = readDetail(project, R"({"clipWidth":0.5,"video_volume":70})", 1);
  EXPECT_DOUBLE_EQ(filter.clipWidth, 0.5);
  EXPECT_EQ(filter.volume, 0);
}

TEST(ClipDetail, FrameAdjustment) {
  auto adjust = TyxProjectJson::readFrameAdjust(R"({"CONTRAST":0,"HUE":3,"HIGHLIGHT":9})");
  ASSERT_TRUE(adjust);
  EXPECT_EQ(adjust->hue, 3.0);
  EXPECT_EQ(adjust->contrast, 0.0);
  EXPECT_EQ(adjust->highlight, 0.0);
  EXPECT_FALSE(TyxProjectJson::readFrameAdjust(R"({"BRIGHTNESS":5})"));
  // A lone zero yields no adjustment at all, though the same zero is accepted above beside a HUE
  // of 3. Callers must therefore expect an empty result even from valid JSON.
  EXPECT_FALSE(TyxProjectJson::readFrameAdjust(R"({"CONTRAST":0})"));
  EXPECT_FALSE(TyxProjectJson::readFrameAdjust(""));
  EXPECT_FALSE(TyxProjectJson::readFrameAdjust("[1]"));

  TyxProjectJson project("", "");
  const ProjectClip exists = readDetail(project, R"({"frame_adjust_exist":true})", 0);
  // The flag can be true while no adjustment object exists, so code must test the pointer before
  // using it.
  EXPECT_TRUE(exists.frameAdjustExist);
  EXPECT_FALSE(exists.frameAdjust);
  const ProjectClip adjusted =
      readDetail(project, R"({"frame_adjust1":"{\"CONTRAST\":1.5,\"SHADOW\":-2}"})", 0);
  EXPECT_TRUE(adjusted.frameAdjustExist);
  ASSERT_TRUE(adjusted.frameAdjust);
  EXPECT_EQ(adjusted.frameAdjust->contrast, 1.5);
  EXPECT_EQ(adjusted.frameAdjust->shadow, -2.0);
  const ProjectClip copy = adjusted;
  // Copying a clip shares the adjustment object instead of duplicating it, so a change made
  // through one copy shows in the other.
  EXPECT_EQ(copy.frameAdjust.get(), adjusted.frameAdjust.get());
}

TEST(ClipDetail, AnimationDescriptor) {
  TempDir dir;
  const std::string blur = dir.write("blur.json", R"({"filter":{"name":"movit.Blur"}})");
  const std::string other = dir.write("other.json", R"({"filter":{"name":"MOVIT.Wave"}})");
  const std::string noName = dir.write("noname.json", R"({"filter":{"type":1}})");
  const std::string empty = dir.write("empty.json", "");
  TyxProjectJson project("", "");
  auto anim = [&](const std::string& src, uint32_t kind, std::string* log) {
    Json::Value descriptor(Json::objectValue);
    descriptor["jsonSrc"] = src;
    descriptor["type"] = "in";
    descriptor["time"] = 1.25;
    Json::StreamWriterBuilder writer;
    Json::Value element(Json::objectValue);
    // The descriptor is JSON text stored in a string, so it is serialised once here and again with
    // the element around it.
    element["video_anim"] = Json::writeString(writer, descriptor);
    return readDetail(project, Json::writeString(writer, element), kind, log);
  };
  std::string log;
  ProjectClip d = anim(blur, 0, &log);
  EXPECT_EQ(d.animJsonSrc, blur);
  EXPECT_EQ(d.animType, "in");
  EXPECT_EQ(d.animFilterName, "blur");
  EXPECT_DOUBLE_EQ(d.animTime, 1.25);
  EXPECT_EQ(anim(other, 3, &log).animFilterName, "movit.wave");
  EXPECT_EQ(anim(noName, 0, &log).animFilterName, "");

  d = anim(dir.path() + "/missing.json", 0, &log);
  EXPECT_NE(log.find("video_anim json string open failed=<" + dir.path() + "/missing.json>"),
            std::string::npos)
      << log;
  // The source path and type are kept although the file could not be opened; only the filter name
  // stays empty. Kind 0 logs the failure and kind 3 does not.
  EXPECT_EQ(d.animJsonSrc, dir.path() + "/missing.json");
  EXPECT_EQ(d.animType, "in");
  EXPECT_EQ(d.animFilterName, "");
  anim(dir.path() + "/missing.json", 3, &log);
  EXPECT_EQ(log.find("open failed"), std::string::npos);

  anim(empty, 0, &log);
  // An empty file opens but cannot be read as JSON, which has a log line of its own.
  EXPECT_NE(log.find("video_anim json string read failed=<" + empty + ">"), std::string::npos);

  d = readDetail(project, R"({"video_anim":"{\"time\":1.5}"})", 0, &log);
  EXPECT_DOUBLE_EQ(d.animTime, 1.5);
  EXPECT_EQ(d.animJsonSrc, "");
  d = readDetail(project, R"({"video_anim":"[]"})", 0, &log);
  // An array is valid JSON and is passed over without an error line, unlike the broken text below.
  EXPECT_EQ(log.find("video_anim json error."), std::string::npos);
  readDetail(project, R"({"video_anim":"{broken"})", 3, &log);
  EXPECT_NE(log.find("video_anim json error."), std::string::npos);
}

TEST(ClipDetail, AnimationDescriptorFromTheWeb) {
  TestHttpServer server;
  server.setFile("anim.json", R"({"filter":{"name":"movit.Zoom"}})");
  TyxProjectJson project("", "");
  const std::string url = server.url("/files/anim.json?key=secret");
  const ProjectClip d =
      readDetail(project, R"({"video_anim":"{\"jsonSrc\":\")" + url + R"(\"}"})", 0);
  EXPECT_EQ(d.animFilterName, "zoom");
  std::string log;
  readDetail(
      project,
      R"({"video_anim":"{\"jsonSrc\":\")" + server.url("/status/404?key=secret") + R"(\"}"})", 0,
      &log);
  // The logged address stops before the query, so what the query carries does not reach the log.
  EXPECT_NE(log.find("open failed=<" + server.url("/status/404") + ">"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST(TextDetail, FontLookup) {
  TempDir fonts;
  fonts.write("present.ttf", "font");
  TyxProjectJson project("", fonts.path() + "/");
  auto font = [&](const std::string& path) {
    Json::Value element(Json::objectValue);
    element["fontFamily"] = "Fam";
    element["fontTypefacePath"] = path;
    Json::StreamWriterBuilder writer;
    return readDetail(project, Json::writeString(writer, element), 4);
  };
  EXPECT_EQ(font("/remote/dir/present.ttf").fontLocalPath, fonts.path() + "/present.ttf");
  // The lookup uses just the file name within the font folder, so different remote folders lead to
  // the same local file.
  EXPECT_EQ(font("/other/present.ttf").fontLocalPath, fonts.path() + "/present.ttf");
  EXPECT_TRUE(project.fonts.empty());
  EXPECT_EQ(font("present.ttf").fontLocalPath, fonts.path() + "/present.ttf");

  EXPECT_EQ(font("/x/missing.ttf").fontLocalPath, "");
  font("/x/missing.ttf");
  // Two further reads of the same absent font leave a single record. It holds the path where the
  // file would belong, while the clip's own local path stays empty.
  ASSERT_EQ(project.fonts.size(), 1u);
  const TyxFontRecord& record = project.fonts.front();
  EXPECT_EQ(record.family, "Fam");
  EXPECT_EQ(record.subFamily, "");
  EXPECT_EQ(record.typefacePath, "/x/missing.ttf");
  EXPECT_EQ(record.localPath, fonts.path() + "/missing.ttf");
  EXPECT_EQ(record.state, 0);

  // Only names ending in lower-case .ttf count as fonts to fetch; these neither resolve nor add a
  // record.
  for (const char* notTtf : {"/x/a.TTF", "/x/a.otf", "ttf", ""}) {
    EXPECT_EQ(font(notTtf).fontLocalPath, "") << notTtf;
  }
  EXPECT_EQ(project.fonts.size(), 1u);

  const std::string encoded = "https://file/?L3gvZW5jb2RlZC50dGY=";  // "/x/encoded.ttf"
  EXPECT_EQ(font(encoded).fontTypefacePath, "/x/encoded.ttf");
  // The record holds the decoded path, not the URL form.
  EXPECT_EQ(project.fonts.back().typefacePath, "/x/encoded.ttf");
}

TEST(TextDetail, AnimationPresets) {
  TyxProjectJson project("", "");
  const std::string rest =
      R"(,"clip_anmia_time":0.5,"clip_anmia_type_out":7,"clip_anmia_type_loop":8,"clip_anmia_time_out":9})";
  // Codes 1 to 5 are presets that expand to a fixed in and out pair, with loop 0 and the in time
  // reused as out time: 2 gives 15 and 16 with 0.5. The other codes tested, 0, 6 and 100, pass
  // through, and the out, loop and out-time keys of the JSON apply.
  struct Case {
    int in;
    int32_t expectIn, expectOut, expectLoop;
    double expectOutTime;
  } cases[] = {{1, 11, 12, 0, 0.5}, {2, 15, 16, 0, 0.5}, {3, 17, 18, 0, 0.5},   {4, 21, 22, 0, 0.5},
               {5, 25, 26, 0, 0.5}, {6, 6, 7, 8, 9.0},   {100, 100, 7, 8, 9.0}, {0, 0, 7, 8, 9.0}};
  for (const Case& c : cases) {
    const ProjectClip d =
        readDetail(project, R"({"clip_anmia_time_type":)" + std::to_string(c.in) + rest, 4);
    EXPECT_EQ(d.animInType, c.expectIn) << c.in;
    EXPECT_EQ(d.animOutType, c.expectOut) << c.in;
    EXPECT_EQ(d.animLoopType, c.expectLoop) << c.in;
    EXPECT_DOUBLE_EQ(d.animOutTime, c.expectOutTime) << c.in;
  }
}

TEST(TextDetail, WordEffectAndStyle) {
  TyxProjectJson project("", "");
  const ProjectClip d = readDetail(project, R"({
      "wordEffect":{"row":[1,2.7,true,null],"size":[3,"x"],"data":[{},{"x":1,"y":2,"w":3,"h":4},5]},
      "text":"hello","textAlign":"center","textBold":true,"textItalic":1,"fontSize":"24",
      "fontColor":"#fff","letterSpacing":1.5,"textJsonPropertyPath":"https://file/?L3Avai5qc29u",
      "rotateDeg":45,"scaleFactor":"2","backgroundRadius":3})",
                                   4);
  // Numbers are cut to integers, true counts as 1 and null as 0, so 2.7 becomes 2. The text in
  // size and the 5 in data are left out, while an empty object still makes a box of zeros.
  EXPECT_EQ(d.wordRows, (std::vector<int32_t>{1, 2, 1, 0}));
  EXPECT_EQ(d.wordSizes, (std::vector<int32_t>{3}));
  ASSERT_EQ(d.wordBoxes.size(), 2u);
  EXPECT_EQ(d.wordBoxes[0].x, 0.0f);
  EXPECT_EQ(d.wordBoxes[1].h, 4.0f);
  EXPECT_EQ(d.text, "hello");
  EXPECT_EQ(d.textContent, "hello");
  EXPECT_EQ(d.textAlign, "center");
  EXPECT_TRUE(d.textBold);
  // The style flags need a real boolean, so 1 leaves italic off, yet the numeric fields accept
  // numbers written as text, such as "24".
  EXPECT_FALSE(d.textItalic);
  EXPECT_EQ(d.fontSize, 24);
  EXPECT_EQ(d.fontColor, "#fff");
  EXPECT_DOUBLE_EQ(d.letterSpacing, 1.5);
  EXPECT_EQ(d.textJsonPropertyPath, "/p/j.json");
  EXPECT_EQ(d.rotateDeg, 45.0);
  EXPECT_EQ(d.scaleFactor, 2.0);
  EXPECT_EQ(d.backgroundRadius, 3);
  EXPECT_TRUE(d.isText);

  for (const char* word : {R"({"wordEffect":[1]})", R"({"wordEffect":"x"})"}) {
    const ProjectClip none = readDetail(project, word, 4);
    EXPECT_TRUE(none.wordRows.empty());
    EXPECT_TRUE(none.wordBoxes.empty());
  }
}

TEST(EffectNames, Normalised) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"movit.BLUR", "blur"},
               {"MOVIT.Blur", "movit.blur"},
               {"a.movit.B", "a.movit.b"},
               {"Glow", "glow"},
               {"", ""},
               {"movit.", ""}};
  // The prefix is matched at the start and in lower case before the name is lowered: "movit.BLUR"
  // loses it, while "MOVIT.Blur" becomes "movit.blur" and keeps it.
  for (const Case& c : cases) EXPECT_EQ(normaliseEffectName(c.in), c.out) << c.in;
  EXPECT_TRUE(isNonEmptyText("x"));
  EXPECT_FALSE(isNonEmptyText(""));
}

TEST(LocalFileUrl, Decoding) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"https://file/?L20vYS5tcDQ=", "/m/a.mp4"},
               {"https://file/?", "https://file/?"},
               {"http://file/?L20vYS5tcDQ=", "http://file/?L20vYS5tcDQ="},
               {"/plain/path", "/plain/path"},
               {"https://file/?!!", "!!"}};
  // Only the https form is decoded. With nothing after the question mark the URL comes back whole,
  // and text that is not Base64 comes back as it stands without the prefix.
  for (const Case& c : cases) EXPECT_EQ(TyxProjectJson::localPathFromUrl(c.in), c.out) << c.in;
}

TEST(FrameEffect, NonObjectsGiveNone) {
  TyxProjectJson project("", "");
  EXPECT_FALSE(project.readFrameEffect(parseJson(R"("glow")")));
  EXPECT_FALSE(project.readFrameEffect(parseJson("[1]")));
  const auto bare = project.readFrameEffect(parseJson(R"({"effectProjectBean":3})"));
  // An object with an unusable effectProjectBean still gives an effect, only with no play items
  // and intensity 0; a string or an array gives none.
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->playItems.empty());
  EXPECT_EQ(bare->intensity, 0.0);
}

}  // namespace
