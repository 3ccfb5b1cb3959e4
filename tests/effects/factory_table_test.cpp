#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effect_test_util.h"
#include "module/render/filters/tyx_base_effect.h"
#include "module/render/tyx_effect_factory.h"
#include "render_test_util.h"

namespace {

// The factory names whose effects live in filters/effects.
const char* const kNames[] = {"layer_adjust", "film_grain", "color_filter_small",
                              "sharpen",      "ken_burns",  "pixelation"};

TEST(EffectFactoryRows, EveryEffectNameBuildsCompilesAndDraws) {
  const effect_test::Picture in = effect_test::makePicture(4, 4, [](int x, int y) {
    return effect_test::Colour{0.2f * x, 0.2f * y, 0.5f, 1.0f};
  });
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    render_test::LogCapture log;
    TYXBaseFilter* filter = createFilterWithName(name);
    ASSERT_NE(filter, nullptr);
    auto* effect = dynamic_cast<TYXBaseEffect*>(filter);
    ASSERT_NE(effect, nullptr);
    auto set = effect_test::params({});
    effect->setPlayTimeData(0, 0, 1000);
    effect->processParams(set.get(), nullptr, 1.0f, 0);
    const effect_test::Rgba out = effect_test::drawEffect(*effect, in);
    EXPECT_NE(effect->getProgram(), 0u);
    EXPECT_EQ(out.size(), in.bytes().size());
    EXPECT_FALSE(log.contains("Failed to compile")) << name;
    EXPECT_FALSE(log.contains("Shader compile log")) << name;
    EXPECT_FALSE(log.contains("program <= 0")) << name;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    filter->cleanup();
    delete filter;
  }
}

}  // namespace
