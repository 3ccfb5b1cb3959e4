/*
 * Runs a table of factory names through creation, class check, parameter reading and one small
 * draw. Each row gets an empty parameter set, so what is drawn comes from the effects' defaults. A
 * row passes when the draw leaves a program, a picture of the input's size, no shader messages in
 * the log and no GL error. Pixel values are not compared here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effect_test_util.h"
#include "module/render/filters/effects/tyx_imagequality_filter.h"
#include "module/render/filters/effects/tyx_ken_burns_filter.h"
#include "module/render/filters/effects/tyx_mask_filter.h"
#include "module/render/filters/effects/tyx_pixelation_filter.h"
#include "module/render/filters/tyx_base_effect.h"
#include "module/render/tyx_effect_factory.h"
#include "render_test_util.h"

namespace {

template <class Effect>
bool isA(TYXBaseFilter* f) {
  // The cast gives null for another class, so a name wired to the wrong effect returns false here;
  // a class derived from Effect would also pass.
  return dynamic_cast<Effect*>(f) != nullptr;
}

// The factory names whose effects live in filters/effects, with the class
// each must make.
const struct {
  const char* name;
  // A plain function pointer lets rows for unrelated classes share one table.
  bool (*made)(TYXBaseFilter*);
} kRows[] = {
    {"test_xx", isA<ZrMaskStream::MaskEffect>},
    {"color_filter_small", isA<ZrImageQualityStream::color_filter_small>},
    {"mask_effect", isA<ZrMaskStream::MaskEffect>},
    {"pic_shadow_mask_effect", isA<ZrMaskStream::PicShadowMaskEffect>},
    {"ken_burns", isA<ZrKenBurnsStream::KenBurnsEffect>},
    {"pixelation", isA<ZrPixelationStream::pixelation>},
    {"layer_adjust", isA<ZrImageQualityStream::layer_adjust>},
    {"film_grain", isA<ZrImageQualityStream::film_grain>},
    {"sharpen", isA<ZrImageQualityStream::sharpen>},
};

TEST(EffectFactoryRows, EveryEffectNameBuildsCompilesAndDraws) {
  const effect_test::Picture in = effect_test::makePicture(4, 4, [](int x, int y) {
    return effect_test::Colour{0.2f * x, 0.2f * y, 0.5f, 1.0f};
  });
  for (const auto& row : kRows) {
    const char* name = row.name;
    SCOPED_TRACE(name);
    render_test::LogCapture log;
    TYXBaseFilter* filter = createFilterWithName(name);
    // Fatal, because the lines below dereference the filter; the remaining rows are then not run.
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(row.made(filter));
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
