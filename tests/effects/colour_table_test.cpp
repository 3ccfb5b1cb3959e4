// The colour adjustment's table holds, for every sampled colour of a YUV
// picture, the bytes the adjustment draws for the colour the CPU conversion
// makes of it, and exists only where a pixel's colour alone decides its
// result.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "effect_test_util.h"
#include "module/render/filters/effects/tyx_layer_adjust_effect.h"
#include "module/render/filters/tyx_cpu_sampling.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/tyx_render_shortcuts.h"
#include "render_test_util.h"

namespace {

using ZrImageQualityStream::layer_adjust;

constexpr int kW = 64;
constexpr int kH = 48;

// The adjustment drawn as a frame draws it: over a pooled picture of the
// output's size, the conversion's colours of random sampled colours
// (`sampled`: y, u, v a pixel); the result, row 0 first.
void drawOverNoise(layer_adjust* effect, std::vector<uint8_t>* sampled, std::vector<uint8_t>* out) {
  std::mt19937 random(3);
  sampled->resize(static_cast<size_t>(kW) * kH * 3);
  std::vector<uint8_t> input(static_cast<size_t>(kW) * kH * 4);
  for (size_t i = 0; i < sampled->size(); i += 3) {
    for (size_t c = 0; c < 3; ++c) (*sampled)[i + c] = static_cast<uint8_t>(random() % 256);
    const TYXCpuSampling::Rgb rgb =
        TYXCpuSampling::colour((*sampled)[i], (*sampled)[i + 1], (*sampled)[i + 2]);
    uint8_t* pixel = &input[i / 3 * 4];
    pixel[0] = static_cast<uint8_t>(TYXCpuSampling::toUnorm8(rgb.red));
    pixel[1] = static_cast<uint8_t>(TYXCpuSampling::toUnorm8(rgb.green));
    pixel[2] = static_cast<uint8_t>(TYXCpuSampling::toUnorm8(rgb.blue));
    pixel[3] = 255;
  }
  const GLuint texture = TYXFilterUtils::pooledPicture(input.data(), kW, kH);
  effect->setOutputSize(kW, kH, 1.0f, 1.0f);
  effect->activeProgram();
  effect->setAttributesValue();
  const GLuint drawn = effect->draw(texture);
  ASSERT_NE(drawn, 0u);
  *out = render_test::readTextureThroughFramebuffer(drawn, kW, kH);
  TYXFilterUtils::freeFboRecords();
}

TEST(ColourTable, HoldsTheAdjustmentsBytesForEverySampledColour) {
  TYXRenderShortcuts::setEnabled(true);
  const effect_test::Keys cases[] = {
      {},
      {{"contrast", "20"}, {"saturation", "-30"}},
      {{"contrast", "-10"}, {"saturation", "40"}},
      {{"hue", "45"}, {"temperature", "30"}, {"tint", "-20"}},
      {{"brightness", "25"}, {"exposure", "-30"}, {"offset", "40"}, {"vibrance", "50"}},
      {{"shadow", "60"}, {"highlight", "20"}, {"fade", "30"}},
  };
  for (const auto& keys : cases) {
    std::string name;
    for (const auto& kv : keys) name += kv.first + "=" + kv.second + " ";
    SCOPED_TRACE(name);
    layer_adjust effect;
    const auto set = effect_test::params(keys);
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    ASSERT_TRUE(effect.colourOnly());
    const TYXColourTable::Table* table = effect.colourTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->size(), TYXColourTable::kTableBytes);
    // The values stay for the frame's own draw.
    std::vector<uint8_t> sampled, drawn;
    drawOverNoise(&effect, &sampled, &drawn);
    size_t wrong = 0;
    for (size_t i = 0; i < sampled.size(); i += 3) {
      const size_t at = TYXColourTable::entry(sampled[i], sampled[i + 1], sampled[i + 2]);
      const size_t pixel = i / 3 * 4;
      for (size_t c = 0; c < 3; ++c) wrong += (*table)[4 * at + c] != drawn[pixel + c] ? 1 : 0;
      EXPECT_EQ(drawn[pixel + 3], 255);
    }
    EXPECT_EQ(wrong, 0u);
    // The same values find the kept table.
    layer_adjust again;
    again.processParams(set.get(), nullptr, 1.0f, 0);
    EXPECT_EQ(again.colourTable(), table);
    effect.cleanup();
    again.cleanup();
  }
}

TEST(ColourTable, PrismAndVignetteOrShortcutsOffHaveNone) {
  const effect_test::Keys cases[] = {{{"prism", "30"}}, {{"vignette", "40"}, {"contrast", "10"}}};
  for (const auto& keys : cases) {
    layer_adjust effect;
    const auto set = effect_test::params(keys);
    effect.processParams(set.get(), nullptr, 1.0f, 0);
    EXPECT_FALSE(effect.colourOnly());
    EXPECT_EQ(effect.colourTable(), nullptr);
  }
  layer_adjust plain;
  TYXRenderShortcuts::setEnabled(false);
  EXPECT_FALSE(plain.colourOnly());
  TYXRenderShortcuts::setEnabled(true);
  EXPECT_TRUE(plain.colourOnly());
}

}  // namespace
