// What every pool member shares: creation by name, keys, period, the
// "lut_map" picture, and that each member builds and draws on Mesa.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "module/render/filters/pool/tyx_effect_pool.h"
#include "pool_test_util.h"

namespace {

using pool_test::MemberRun;
using pool_test::Params;
using pool_test::Picture;

// Ends with a slash because the tests append bare file names to it. TYX_FIXTURES_DIR has to come
// from the build as something std::string accepts.
const std::string kFixtures = std::string(TYX_FIXTURES_DIR) + "/pool/";

class PoolMachineryTest : public pool_test::PoolTest {};

// Walks the member table itself, so a new row is covered without touching this test. The count
// check keeps an empty table from passing with no iteration run.
TEST_F(PoolMachineryTest, EveryMemberCompilesLinksAndDraws) {
  size_t count = 0;
  const EffectPoolStream::PoolSpec* members = EffectPoolStream::poolMembers(&count);
  ASSERT_GT(count, 0u);
  const Picture in = pool_test::gradient(4, 4);
  const Params params = {{"intensity", "0.5"}, {"lut_map", kFixtures + "noise_offset.png"}};
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(members[i].factoryName);
    // Declared before the run, so messages logged while the member is being built fall inside the
    // capture as well as those of the draw.
    render_test::LogCapture log;
    MemberRun run(members[i].factoryName);
    ASSERT_NE(run.effect(), nullptr);
    // The dynamic_cast proves the real type of what the factory returns; the static_casts in the
    // other tests rely on that.
    auto* member = dynamic_cast<EffectPoolStream::PoolEffect*>(run.effect());
    ASSERT_NE(member, nullptr);
    EXPECT_STREQ(member->spec().factoryName, members[i].factoryName);
    const std::vector<uint8_t> out = run.draw(in, 123, &params);
    EXPECT_NE(run.effect()->getProgram(), 0u);
    EXPECT_EQ(out.size(), in.rgba.size());
    EXPECT_FALSE(log.contains("Failed to compile"));
    EXPECT_FALSE(log.contains("Shader compile log"));
    EXPECT_FALSE(log.contains("log_error"));
    EXPECT_FALSE(log.contains("Invalid shader program"));
    // glGetError clears the flag it returns, so reading it inside the loop ties an error to the
    // member named by the trace.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (member->spec().lutMap) {
      EXPECT_TRUE(member->lutLoaded());
    }
  }
}

// A linked program gives location -1 for a uniform its code does not use. The test compares that
// with the list in both directions: an unlisted uniform must be found, and a listed one must not.
// A snippet that starts reading a listed uniform therefore needs its entry removed here.
TEST_F(PoolMachineryTest, EveryUniformOfASpecIsReadByItsSnippet) {
  // Uploaded but not read by the snippet, as their members define them.
  const std::set<std::string> unread = {
      "color_diff_vhs/width",      "color_diff_vhs/height", "sechaguzhang/height",
      "qiangruihua/progress",      "effect_noise/width",    "effect_noise/height",
      "effect_tv/width",           "effect_tv/height",      "effect_tv/noise_tex",
      "effect_firework/intensity", "brightedge/global_time"};
  size_t count = 0;
  const EffectPoolStream::PoolSpec* members = EffectPoolStream::poolMembers(&count);
  const Picture in = pool_test::gradient(4, 4);
  for (size_t i = 0; i < count; ++i) {
    MemberRun run(members[i].factoryName);
    // The draw comes first because the lookup below needs a linked program.
    run.draw(in, 0, nullptr);
    auto* member = static_cast<EffectPoolStream::PoolEffect*>(run.effect());
    for (const EffectPoolStream::PoolUniform& u : member->spec().uniforms) {
      const std::string label = std::string(members[i].factoryName) + "/" + u.name;
      const GLint location = TYXFilterUtils::getUniformLocation(member->getProgram(),
                                                                TYXBaseEffect::getPrefix(), u.name);
      EXPECT_EQ(location < 0, unread.count(label) == 1) << label;
    }
  }
}

// The snippets hold only functions: each uniform is declared once, from its
// row, with the type its source uploads.
TEST_F(PoolMachineryTest, UniformLinesComeFromTheRows) {
  size_t count = 0;
  const EffectPoolStream::PoolSpec* members = EffectPoolStream::poolMembers(&count);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(members[i].factoryName);
    EXPECT_EQ(members[i].snippet.find("uniform "), std::string::npos);
    // Takes ownership of the raw pointer. No draw is needed, as the shader text is available from
    // a freshly built member.
    std::unique_ptr<TYXBaseEffect> effect(
        EffectPoolStream::createPoolEffect(members[i].factoryName));
    const std::string text = effect->getEffectShader();
    // The expected header is rebuilt here: a bare comment line, then one line per row in table
    // order. A texture row named noise_tex gives "uniform sampler2D PREFIX_noise_tex;", and a
    // source that is neither texture nor derived vec3 gives float.
    std::string want = "//\n";
    for (const EffectPoolStream::PoolUniform& u : members[i].uniforms) {
      const char* type = u.source == EffectPoolStream::Source::kTexture       ? "sampler2D"
                         : u.source == EffectPoolStream::Source::kDerivedVec3 ? "vec3"
                                                                              : "float";
      want += std::string("uniform ") + type + " PREFIX_" + u.name + ";\n";
    }
    // substr stops at the end of the string, so a shader that is too short shows up here as a
    // mismatch.
    EXPECT_EQ(text.substr(0, want.size()), want);
    // What follows the header must be the snippet exactly, with nothing in between or after it.
    EXPECT_EQ(text.substr(want.size()), members[i].snippet);
  }
  // Two declarations spelled out by hand, independent of the type mapping in the loop above.
  std::unique_ptr<TYXBaseEffect> firework(EffectPoolStream::createPoolEffect("effect_firework"));
  EXPECT_NE(firework->getEffectShader().find("uniform vec3 PREFIX_color;\n"), std::string::npos);
  std::unique_ptr<TYXBaseEffect> glitch(EffectPoolStream::createPoolEffect("effect_glitch"));
  EXPECT_NE(glitch->getEffectShader().find("uniform sampler2D PREFIX_noise_tex;\n"),
            std::string::npos);
}

// The third name differs from the existing "effect_rgb" in case alone, so the lookup must be
// case-sensitive.
TEST_F(PoolMachineryTest, UnknownOrNullNameBuildsNothing) {
  EXPECT_EQ(EffectPoolStream::createPoolEffect(nullptr), nullptr);
  EXPECT_EQ(EffectPoolStream::createPoolEffect("no_such_effect"), nullptr);
  EXPECT_EQ(EffectPoolStream::createPoolEffect("EFFECT_RGB"), nullptr);
}

// A value set earlier survives a set without the key and a call with no sets at all. Text with no
// leading number counts as a value: "abc" replaces 0.6 with 0, while "  0.25xyz" reads as 0.25.
TEST_F(PoolMachineryTest, KeysKeepTheirValueWhenAbsentAndReadLettersAsZero) {
  const struct {
    const char* name;
    Params first;
    Params second;
    float want;
  } cases[] = {
      {"effect_rgb", {}, {}, 0.1f},
      {"effect_rgb", {{"intensity", "0.6"}}, {{"other", "1"}}, 0.6f},
      {"effect_rgb", {{"intensity", "0.6"}}, {{"intensity", "abc"}}, 0.0f},
      {"effect_neon", {{"intensity", "  0.25xyz"}}, {}, 0.25f},
      {"effect_glitch", {}, {}, 0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TYXBaseEffect> effect(EffectPoolStream::createPoolEffect(c.name));
    auto* member = static_cast<EffectPoolStream::PoolEffect*>(effect.get());
    // Held in locals because processParams receives bare pointers; the sets must outlive the calls
    // below.
    auto first = pool_test::makeParams(c.first);
    auto second = pool_test::makeParams(c.second);
    member->processParams(first.get(), nullptr, 1.0f, 0);
    member->processParams(nullptr, second.get(), 1.0f, 0);  // next when no current
    member->processParams(nullptr, nullptr, 1.0f, 0);
    EXPECT_FLOAT_EQ(member->keyValue("intensity"), c.want);
  }
}

// Both sets carry the key, so 0.3 rather than 0.8 shows which one is read.
TEST_F(PoolMachineryTest, CurrentSetWinsOverNext) {
  std::unique_ptr<TYXBaseEffect> effect(EffectPoolStream::createPoolEffect("effect_rgb"));
  auto* member = static_cast<EffectPoolStream::PoolEffect*>(effect.get());
  auto current = pool_test::makeParams({{"intensity", "0.3"}});
  auto next = pool_test::makeParams({{"intensity", "0.8"}});
  member->processParams(current.get(), next.get(), 1.0f, 0);
  EXPECT_FLOAT_EQ(member->keyValue("intensity"), 0.3f);
}

TEST_F(PoolMachineryTest, StillMemberDrawsTheSameAtEveryTime) {
  const Picture in = pool_test::gradient(4, 4, false);
  MemberRun run("splitscreen2x2");
  const std::vector<uint8_t> first = run.draw(in, 0, nullptr);
  // One member draws all the times, so state carried over from an earlier frame would show as well
  // as a dependence on time.
  for (int t : {17, 400, 12345, 599999}) {
    EXPECT_EQ(run.draw(in, t, nullptr), first) << t;
  }
}

TEST_F(PoolMachineryTest, MissingPictureDrawsTheInputAndIsTriedAgain) {
  const Picture in = pool_test::gradient(4, 4, false);
  MemberRun run("effect_glitch");
  auto* member = static_cast<EffectPoolStream::PoolEffect*>(run.effect());
  const Params missing = {{"lut_map", kFixtures + "no_such_noise.png"}};
  for (int frame = 0; frame < 2; ++frame) {
    // A new capture per frame: the message seen in frame 1 cannot be left over from frame 0, which
    // proves the load was tried again.
    render_test::LogCapture log;
    EXPECT_EQ(run.draw(in, 40 * frame, &missing), in.rgba) << "passes through, alpha kept";
    EXPECT_TRUE(log.contains("loadImageTexture-error-99")) << "frame " << frame;
    EXPECT_FALSE(member->lutLoaded());
    EXPECT_TRUE(member->isAble()) << "re-armed by the draw";
  }
  const Params empty = {{"lut_map", ""}};
  EXPECT_EQ(run.draw(in, 80, &empty), in.rgba);
  // The same member, after its failed loads, must still accept a picture that exists.
  const Params good = {{"lut_map", kFixtures + "noise_white.png"}};
  run.draw(in, 120, &good);
  EXPECT_TRUE(member->lutLoaded());
}

TEST_F(PoolMachineryTest, PictureIsReadOnceAndAChangedPathIsNotFollowed) {
  const Picture in = pool_test::gradient(12, 4);
  MemberRun first("effect_glitch");
  MemberRun other("effect_glitch");
  const Params white = {{"lut_map", kFixtures + "noise_white.png"}};
  const Params mask = {{"lut_map", kFixtures + "noise_mask.png"}};
  const std::vector<uint8_t> withWhite = first.draw(in, 300, &white);
  const std::vector<uint8_t> withMask = other.draw(in, 300, &mask);
  // Without this difference the equality below would hold even if the member had switched to the
  // new picture.
  ASSERT_NE(withWhite, withMask) << "the two pictures give different results";
  // Opened after the first load, so a decode message found here could come only from a second
  // read.
  render_test::LogCapture log;
  EXPECT_EQ(first.draw(in, 300, &mask), withWhite);
  EXPECT_FALSE(log.contains("mv_thumbnail_decode"));
}

TEST_F(PoolMachineryTest, CleanupDeletesThePictureAndARebuiltMemberReadsItAgain) {
  const Picture in = pool_test::gradient(12, 4);
  MemberRun run("effect_glitch");
  auto* member = static_cast<EffectPoolStream::PoolEffect*>(run.effect());
  const Params mask = {{"lut_map", kFixtures + "noise_mask.png"}};
  const std::vector<uint8_t> before = run.draw(in, 300, &mask);
  // Drops the program and the picture while keeping the object, so the next draw has to build both
  // again and reach the same bytes at the same time value.
  member->cleanup();
  EXPECT_EQ(member->getProgram(), 0u);
  EXPECT_FALSE(member->lutLoaded());
  EXPECT_EQ(run.draw(in, 300, &mask), before);
  EXPECT_TRUE(member->lutLoaded());
}

}  // namespace
