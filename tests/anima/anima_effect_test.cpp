// The animation effects drawn over small pictures against a CPU reference
// of their placement, blurs and background.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "anima_test_util.h"
#include "effect_test_util.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "render_test_util.h"

namespace {

using effect_test::Colour;
using effect_test::Picture;
using effect_test::Rgba;
using ZrFileAnimaStream::animation_base;

struct V2 {
  float x, y;
};

// The uniforms of one draw, taken from the effect's record.
struct Frame {
  // Output size in pixels. The placement works in pixels, so the aspect ratio enters through these
  // two.
  float w, h;
  V2 offset, scale;
  // In radians, as it goes straight into std::cos and std::sin.
  float rot;
  V2 dir;
  // Two meanings: directionBlur takes it as the step between taps in pixels, zoomBlur as the share
  // of the way along its line.
  float blur;
  V2 centre;
  float alpha;
  float isZoom, angle, radius, shade;
};

// Slots 8, 9, 13 and 17 of the record are not read. The braces fill Frame by position, so a field
// added or moved there must be matched here, or floats land silently in the wrong uniform.
Frame frameOf(const animation_base& effect, int w, int h) {
  const auto& v = effect.properties().v;
  return {static_cast<float>(w),
          static_cast<float>(h),
          {v[0], v[1]},
          {v[2], v[3]},
          v[4],
          {v[5], v[6]},
          v[7],
          {v[10], v[11]},
          v[12],
          v[14],
          v[15],
          v[16],
          v[18]};
}

const Colour kClear = {0, 0, 0, 0};

// Positions exactly on 0 or 1 still count as inside.
bool outside(V2 q) { return q.x < 0.0f || q.x > 1.0f || q.y < 0.0f || q.y > 1.0f; }
// Mirrors a position back at the edges: -0.2 becomes 0.2 and 1.3 becomes 0.7. This holds up to a
// distance of 2 from zero; 2.5 gives -0.5, which src() then gets as it is.
V2 fold(V2 v) {
  return {1.0f - std::fabs(std::fabs(v.x) - 1.0f), 1.0f - std::fabs(std::fabs(v.y) - 1.0f)};
}
// Alpha is added like the other channels, as the colours are premultiplied. `a` is a copy, so the
// caller's colour stays unchanged.
Colour add(Colour a, Colour b, float k = 1.0f) {
  for (int i = 0; i < 4; ++i) a[i] += b[i] * k;
  return a;
}
Colour scaled(Colour a, float k) {
  for (float& c : a) c *= k;
  return a;
}

// The shader's reading of the clip (y flipped) and its placement.
class Reference {
 public:
  Reference(const Picture& in, const Frame& f) : in_(in), f_(f) {}

  Colour src(V2 q) const { return in_.input(q.x, 1.0f - q.y); }

  // Runs backwards, from an output position to the clip position seen there, so the scale divides
  // and a positive offset moves the picture towards lower x. With w 4, uv.x 0.125, offset 0.25,
  // centre 0.5 and scale 1, px is 2 + (0.5 + 1 - 2) = 1.5, which is 0.375, one column further on.
  // The turn is done in pixels around the middle, so a clip that is not square keeps its shape.
  V2 place(V2 uv, V2 offset, V2 s) const {
    // Avoids dividing by a vanishing scale. The value -4 is outside the clip and also beyond the
    // -1 to 2 band of zoomBlur, so both kinds of blur give clear for it.
    if (std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f) return {-4.0f, -4.0f};
    const float px = 0.5f * f_.w + (f_.w * uv.x + offset.x * f_.w - f_.w * f_.centre.x) / s.x;
    const float py = 0.5f * f_.h + (f_.h * uv.y + offset.y * f_.h - f_.h * f_.centre.y) / s.y;
    const float c = std::cos(f_.rot);
    const float n = std::sin(f_.rot);
    const float dx = px - 0.5f * f_.w;
    const float dy = py - 0.5f * f_.h;
    return {(c * dx + n * dy + 0.5f * f_.w) / f_.w, (-n * dx + c * dy + 0.5f * f_.h) / f_.h};
  }
  // Widens x by the aspect ratio; a square output is unaffected. On a 4 by 2 picture an x of 0.125
  // becomes 0.25 of the width, which is one column.
  V2 adjusted() const { return {f_.offset.x * f_.w / f_.h, f_.offset.y}; }
  V2 placed(V2 uv) const { return place(uv, adjusted(), f_.scale); }

  // The plain mean of 15 taps, seven on each side of q. With no blur or no direction the taps
  // coincide and the result is src(q).
  Colour directionBlur(V2 q) const {
    // Tested on q before any tap is folded. Without it the folding would paint mirrored copies of
    // the clip around its frame.
    if (outside(q)) return kClear;
    const float len = std::hypot(f_.dir.x, f_.dir.y);
    V2 stride{0, 0};
    // A zero direction has no length to divide by and keeps the zero stride.
    if (len > 0) stride = {f_.blur / f_.w * f_.dir.x / len, f_.blur / f_.h * f_.dir.y / len};
    Colour sum = kClear;
    for (int i = -7; i <= 7; ++i)
      sum = add(sum, src(fold({q.x + stride.x * i, q.y + stride.y * i})));
    return scaled(sum, 1.0f / 15.0f);
  }

  // Takes 26 taps from q along the offset of the middle from the centre, weighted by a parabola
  // that is 0 at both ends and 1 half way. With the centre at 0.5 or no blur the taps all fall on
  // q.
  Colour zoomBlur(V2 q, bool clipOutside) const {
    const V2 to{0.5f - f_.centre.x, 0.5f - f_.centre.y};
    // A pseudo-random shift in the range 0 to 1, fixed for each position, that moves the taps by
    // up to one step. The constants decide the pattern and so the expected pixels.
    const float s = std::sin(q.x * 12.9898f + q.y * 78.233f) * 43758.5453f;
    const float j = s - std::floor(s);
    Colour sum = kClear;
    float total = 0;
    for (int t = 0; t <= 25; ++t) {
      // With a shift, the last tap goes past 1: for j = 0.5 it is 1.02 and its weight is about
      // -0.08. The total includes that weight too, so the division below still normalises the sum.
      const float p = (t + j) / 25.0f;
      const float w = 4.0f * (p - p * p);
      const V2 tap{q.x + to.x * p * f_.blur, q.y + to.y * p * f_.blur};
      // One tap outside clears the whole pixel, not just that tap's share.
      if (clipOutside && outside(tap)) return kClear;
      sum = add(sum, src(tap), w);
      total += w;
    }
    // Without clipOutside a position may lie up to one clip size beyond the frame and still be
    // drawn; farther out the sum is multiplied by zero.
    const bool inside = q.x <= 2.0f && q.y <= 2.0f && q.x >= -1.0f && q.y >= -1.0f;
    return scaled(sum, inside ? 1.0f / total : 0.0f);
  }

  // Turns the clip around its middle, most near the centre and less towards the radius. With
  // radius 0.5, a point at distance 0.25 has f = 0.5 and turns by 0.8 times the angle. Points
  // beyond the radius stay put, and turned points that leave the frame are folded back.
  Colour swirl(V2 q) const {
    const float aspect = f_.w / f_.h;
    // Measured in clip heights on both axes, so that the swirl is a circle on wide pictures too;
    // the aspect is divided out again at the end.
    V2 v{(q.x - 0.5f) * aspect, q.y - 0.5f};
    // A zero radius means no swirl and must not reach the division.
    if (f_.radius != 0.0f) {
      const float f = (f_.radius - std::hypot(v.x, v.y)) / f_.radius;
      if (f >= 0.0f && f < 1.0f) {
        const float theta = f * f_.angle * 1.6f;
        v = {v.x * std::cos(theta) - v.y * std::sin(theta),
             v.x * std::sin(theta) + v.y * std::cos(theta)};
      }
    }
    return src(fold({v.x / aspect + 0.5f, v.y + 0.5f}));
  }

  const Frame& frame() const { return f_; }

 private:
  // Held by reference, so the picture must outlive this object; the frame is copied.
  const Picture& in_;
  Frame f_;
};

using Second = std::function<Colour(const Reference&, V2 uv)>;

Colour throwIn(const Reference& r, V2 uv) {
  const V2 q = r.placed(uv);
  return outside(q) ? kClear : r.directionBlur(q);
}

// Passes a zero offset in place of the recorded one, so only the scale, turn and centre place the
// clip.
Colour zoomIn(const Reference& r, V2 uv) {
  return r.zoomBlur(r.place(uv, {0, 0}, r.frame().scale), true);
}

// The fade scales all four channels, which keeps the colour premultiplied.
Colour exitOut(const Reference& r, V2 uv) {
  const Colour c = throwIn(r, uv);
  return c[3] <= 0.0f ? kClear : scaled(c, r.frame().alpha);
}

Colour swirlOut(const Reference& r, V2 uv) {
  const V2 q = r.placed(uv);
  return outside(q) ? kClear : r.swirl(q);
}

// Places the clip at unit scale and divides by the scale only after the turn. The stretch
// therefore follows the clip's own axes, whereas place() would stretch along those of the output;
// the difference shows when x and y scales differ and the clip is turned.
Colour mirrorRotate(const Reference& r, V2 uv) {
  const V2 s = r.frame().scale;
  const V2 q = r.place(uv, r.adjusted(), {1, 1});
  return r.directionBlur({0.5f + (q.x - 0.5f) / s.x, 0.5f + (q.y - 0.5f) / s.y});
}

// Four blinds, each a quarter of the clip high. The black strip lies just under each multiple of
// 0.25: with a shade of 0.1 the first covers 0.15 to 0.25. It keeps the clip's alpha, so a
// translucent pixel becomes translucent black.
Colour windowsShade(const Reference& r, V2 uv) {
  const V2 q = r.placed(uv);
  if (outside(q)) return kClear;
  const Colour c = r.directionBlur(q);
  const float w = r.frame().shade;
  for (int k = 1; k <= 4; ++k) {
    if (q.y > 0.25f * k - w && q.y < 0.25f * k) return {0, 0, 0, c[3]};
  }
  return c;
}

// The flag in the record chooses the half, so this one function serves both throw_in_zoom_out and
// zoom_in_throw_out. The zoom half honours the offset and does not clip its taps, unlike zoomIn.
Colour throwInZoomOut(const Reference& r, V2 uv) {
  if (r.frame().isZoom < 0.5f) return throwIn(r, uv);
  return r.zoomBlur(r.placed(uv), false);
}

// The class's picture over a background colour.
Rgba reference(const Picture& in, const Frame& f, const Second& second, Colour bg) {
  const Reference r(in, f);
  return effect_test::expected(in, [&](int x, int y) {
    const float tx = effect_test::centre(x, in.width);
    const float ty = effect_test::centre(y, in.height);
    // The placement counts y the other way from the picture's rows, and src() flips it back. For
    // an unmoved clip the two flips cancel.
    const Colour front = second(r, {tx, 1.0f - ty});
    // At or below this alpha there is no background, and the front is returned without blending or
    // clamping.
    if (bg[3] <= 0.0001f) return front;
    // Premultiplied "over": the background is weighted by what the front leaves free and not by
    // its own alpha again.
    Colour out = add(front, bg, 1.0f - front[3]);
    for (float& c : out) c = std::clamp(c, 0.0f, 1.0f);
    return out;
  });
}

// Sixteen distinct colours, one of them half transparent (premultiplied).
Picture squarePicture() {
  return effect_test::makePicture(4, 4, [](int x, int y) -> Colour {
    if (x == 1 && y == 2) return {0.2f, 0.1f, 0.3f, 0.5f};
    return {0.1f + 0.25f * x, 0.1f + 0.25f * y, 0.9f - 0.1f * (x + y), 1.0f};
  });
}

// Twice as wide as high, so a wrong or forgotten aspect ratio changes the result.
Picture widePicture() {
  return effect_test::makePicture(4, 2, [](int x, int y) -> Colour {
    return {0.2f * (x + 1), 0.5f * y + 0.2f, 0.3f, 1.0f};
  });
}

// One item written as JSON; `props` is the text inside the item's braces.
std::string oneItem(const std::string& props) {
  return R"({"filter": {"name": "case", "items": [{)" + props + "}]}}";
}

struct Rect {
  float tx = 0.5f, ty = 0.5f, sx = 1.0f, sy = 1.0f, rot = 0.0f;
};

// One row of the table. The members are filled by position, and elapsed and duration have the same
// type, so swapping them would still compile.
struct DrawCase {
  const char* what;
  const char* name;
  std::string json;
  // Counted from the clip's start, which prepared() sets at 1000.
  int32_t elapsed;
  int32_t duration;
  Rect rect;
  Colour bg;
  // Null for tests that state their expected picture themselves; such a case must not be given to
  // reference(), which calls it.
  Second second;
  bool wide;
};

// Holds the scale at 1 from start to end. It has no outer braces, so that a case can append
// further properties after a comma.
const std::string kUnit = R"("scale": {"easyin": {"x": 1, "y": 1}, "easyout": {"x": 1, "y": 1}})";

// The file has to be written before this call; a missing one leaves the effect not able, as the
// failed load test relies on. The caller owns the effect and calls cleanup() before letting it go.
std::unique_ptr<animation_base> prepared(const DrawCase& c, const std::string& file) {
  std::unique_ptr<animation_base> effect(
      static_cast<animation_base*>(ZrFileAnimaStream::createAnimaEffect(c.name)));
  auto set = effect_test::params({{"json_path", file}, {"update", "true"}});
  // An elapsed time of 50 with a duration of 101 becomes 1050 between 1000 and 1101.
  effect->setPlayTimeData(1000 + c.elapsed, 1000, 1000 + c.duration);
  effect->setRenderRectInfo(c.rect.tx, c.rect.ty, c.rect.sx, c.rect.sy, c.rect.rot);
  effect->setBgColor(c.bg[0], c.bg[1], c.bg[2], c.bg[3]);
  effect->processParams(set.get(), nullptr, 1.0f, 0);
  return effect;
}

// Where easyin and easyout are equal the property stays constant, so the elapsed time does not
// matter for it. The cases with two items write their JSON in full, as oneItem() makes just one,
// and leave the half that is not drawn empty.
std::vector<DrawCase> drawCases() {
  const Colour none = kClear;
  const Colour blue = {0, 0, 1, 1};
  return {
      {"throw_in offset moves the clip",
       "animation_throw_in",
       oneItem(kUnit +
               R"(, "offset": {"easyin": {"x": 0.25, "y": 0.5}, "easyout": {"x": 0.25, "y": 0}})"),
       50,
       101,
       {},
       none,
       throwIn,
       false},
      {"throw_in scale enlarges around the centre",
       "animation_throw_in",
       oneItem(R"("scale": {"easyin": {"x": 1, "y": 1}, "easyout": {"x": 2, "y": 3}})"),
       100,
       101,
       {},
       none,
       throwIn,
       false},
      {"throw_in rotation turns the clip",
       "animation_throw_in",
       oneItem(kUnit + R"(, "rotate": {"easyin": {"x": 0}, "easyout": {"x": 90}, "easyfun": 8})"),
       100,
       101,
       {},
       none,
       throwIn,
       false},
      {"throw_in rectangle moves, zooms and turns",
       "animation_throw_in",
       oneItem(kUnit),
       0,
       101,
       {0.625f, 0.375f, 1.25f, 0.5f, 30.0f},
       none,
       throwIn,
       false},
      {"throw_in direction blur folds its taps",
       "animation_throw_in",
       oneItem(kUnit + R"(, "blurIntensity": {"easyin": {"x": 0}, "easyout": {"x": 0.5}},
               "blurDirection": {"easyin": {"x": 3, "y": 1}})"),
       19,
       20,
       {},
       none,
       throwIn,
       false},
      {"throw_in over a background colour",
       "animation_throw_in",
       oneItem(
           kUnit +
           R"(, "offset": {"easyin": {"x": 0.25, "y": 0.25}, "easyout": {"x": 0.25, "y": 0.25}})"),
       0,
       101,
       {},
       blue,
       throwIn,
       false},
      {"throw_in offset x counts in output heights",
       "animation_throw_in",
       oneItem(kUnit +
               R"(, "offset": {"easyin": {"x": 0.125, "y": 0}, "easyout": {"x": 0.125, "y": 0}})"),
       0,
       101,
       {},
       none,
       throwIn,
       true},
      {"zoom_in ignores the offset and blurs to the middle",
       "animation_zoom_in",
       oneItem(R"("scale": {"easyin": {"x": 0.5, "y": 0.5}, "easyout": {"x": 1, "y": 1}},
               "offset": {"easyin": {"x": 0.5, "y": 0.5}, "easyout": {"x": 0.5, "y": 0.5}},
               "blurIntensity": {"easyin": {"x": 0.3}, "easyout": {"x": 0.3}})"),
       50,
       101,
       {0.375f, 0.375f, 1, 1, 0},
       none,
       zoomIn,
       false},
      {"exit_out fades over the last fifth",
       "animation_exit_out",
       oneItem(kUnit + R"(, "alpha": {"easyin": {"x": 1}, "easyout": {"x": 0}},
               "blurIntensity": {"easyin": {"x": 0.5}, "easyout": {"x": 0.5}},
               "blurDirection": {"easyin": {"x": 0, "y": 1}})"),
       90,
       101,
       {},
       none,
       exitOut,
       false},
      {"swirl_out turns the middle",
       "animation_swirl_out",
       oneItem(kUnit + R"(, "rotate": {"easyin": {"x": 0}, "easyout": {"x": 0}})"),
       100,
       101,
       {},
       none,
       swirlOut,
       false},
      {"swirl_out half way",
       "animation_swirl_out",
       oneItem(kUnit + R"(, "rotate": {"easyfun": 8})"),
       40,
       101,
       {},
       none,
       swirlOut,
       true},
      {"mirror_rotate shrinks and folds",
       "animation_mirror_rotate",
       oneItem(R"("scale": {"easyin": {"x": 0.5, "y": 0.75}, "easyout": {"x": 0.5, "y": 0.75}},
               "rotate": {"easyin": {"x": 45}, "easyout": {"x": 45}},
               "blurIntensity": {"easyin": {"x": 0.4}, "easyout": {"x": 0.4}},
               "blurDirection": {"easyin": {"x": 1, "y": 1}})"),
       0,
       101,
       {},
       none,
       mirrorRotate,
       false},
      {"windows_shade closes its blinds",
       "animation_windows_shade",
       oneItem(R"("scale": {"easyin": {"x": 1, "y": 1.25}, "easyout": {"x": 1, "y": 1.25}})"),
       45,
       101,
       {},
       none,
       windowsShade,
       false},
      {"throw_in_zoom_out zooms in its second half",
       "animation_throw_in_zoom_out",
       R"({"filter": {"name": "two", "items": [{}, {)" + kUnit +
           R"(, "blurIntensity": {"easyin": {"x": 0.4}, "easyout": {"x": 0.4}}}]}})",
       80,
       101,
       {0.25f, 0.5f, 1, 1, 0},
       none,
       throwInZoomOut,
       false},
      {"zoom_in_throw_out zooms in its first half",
       "animation_zoom_in_throw_out",
       R"({"filter": {"name": "two", "items": [{)" + kUnit +
           R"(, "blurIntensity": {"easyin": {"x": 0.4}, "easyout": {"x": 0.4}}}, {}]}})",
       20,
       101,
       {0.75f, 0.25f, 1, 1, 0},
       blue,
       throwInZoomOut,
       false},
  };
}

TEST(AnimaEffects, DrawLikeTheCpuReference) {
  int index = 0;
  for (const DrawCase& c : drawCases()) {
    const std::string file =
        anima_test::writeTemp("draw_" + std::to_string(index++) + ".json", c.json);
    std::unique_ptr<animation_base> effect = prepared(c, file);
    // Stops the whole test, because an effect that failed to load passes the clip through and the
    // comparison would mean nothing.
    ASSERT_TRUE(effect->isAble()) << c.what;
    const Picture in = c.wide ? widePicture() : squarePicture();
    const Rgba got = effect_test::drawEffect(*effect, in);
    // Read after the draw, so the reference works with the values left in the record. Both sides
    // share those values: this checks placement, blur and blending, but a wrong easing would go
    // unnoticed here.
    const Rgba want = reference(in, frameOf(*effect, in.width, in.height), c.second, c.bg);
    const render_test::PixelDiff diff = render_test::compareRgba(got, want);
    // Linear filtering weighs texels in steps of 1/256 on the GPU.
    EXPECT_LE(diff.worst, 2.0) << c.what << ": worst pixel " << diff.worstIndex;
    // Tighter than the limit on the worst pixel: being one step off in every byte gives an rms of
    // 1 and fails, though the worst pixel would pass.
    EXPECT_LE(diff.rms, 0.6) << c.what;
    effect->cleanup();
  }
}

// Every property moving at once, with its own easing.
const char* const kMoving = R"({"filter": {"name": "moving", "items": [{
  "offset": {"easyin": {"x": -0.25, "y": 0.1}, "easyout": {"x": 0.1, "y": -0.05},
             "easyfun": 0, "controls": [0.42, 0, 0.58, 1]},
  "scale": {"easyin": {"x": 0.6, "y": 0.8}, "easyout": {"x": 1.3, "y": 1.1}, "easyfun": 8},
  "rotate": {"easyin": {"x": 0}, "easyout": {"x": 40}},
  "blurIntensity": {"easyin": {"x": 0}, "easyout": {"x": 2}, "easyfun": 8},
  "blurDirection": {"easyin": {"x": 1, "y": 0.5}},
  "alpha": {"easyin": {"x": 1, "y": 1}, "easyout": {"x": 0.3, "y": 0.3}}
}]}})";

struct ClassReference {
  const char* name;
  Second second;
};

TEST(AnimaEffects, EveryClassFollowsTheReferenceThroughTheClip) {
  const ClassReference classes[] = {
      {"animation_throw_in", throwIn},
      {"animation_zoom_in", zoomIn},
      {"animation_exit_out", exitOut},
      {"animation_swirl_out", swirlOut},
      {"animation_mirror_rotate", mirrorRotate},
      {"animation_windows_shade", windowsShade},
      {"animation_throw_in_zoom_out", throwInZoomOut},
      {"animation_zoom_in_throw_out", throwInZoomOut},
  };
  const std::string file = anima_test::writeTemp("moving.json", kMoving);
  const Colour bg = {0.2f, 0.1f, 0.0f, 1.0f};
  const Picture in = squarePicture();
  for (const ClassReference& c : classes) {
    // The file is already written and shared by the classes, and the elapsed 0 is replaced before
    // each draw.
    DrawCase setup{c.name, c.name,   kMoving, 0, 101, {0.45f, 0.55f, 1.1f, 0.9f, 15.0f},
                   bg,     c.second, false};
    std::unique_ptr<animation_base> effect = prepared(setup, file);
    const Rgba plain = effect_test::expected(in, [&](int, int) { return bg; });
    // Counts the times at which the picture differs clearly from the bare background. If effect
    // and reference both lost the clip they would agree, and the comparisons alone would pass.
    int shown = 0;
    // The same effect is drawn at rising times, so state wrongly kept from an earlier draw would
    // show up as well.
    for (int32_t e : {0, 30, 65, 85, 100}) {
      effect->setPlayTimeData(1000 + e, 1000, 1101);
      const Rgba got = effect_test::drawEffect(*effect, in);
      const Rgba want = reference(in, frameOf(*effect, in.width, in.height), c.second, bg);
      const render_test::PixelDiff diff = render_test::compareRgba(got, want);
      EXPECT_LE(diff.worst, 2.0) << c.name << " at " << e << ": worst pixel " << diff.worstIndex;
      EXPECT_LE(diff.rms, 0.6) << c.name << " at " << e;
      shown += render_test::compareRgba(got, plain).worst > 8.0 ? 1 : 0;
    }
    // The clip shows at most times, not only the background.
    EXPECT_GE(shown, 3) << c.name;
    effect->cleanup();
  }
}

// Cases whose picture is plain from the definition, without the reference.
std::unique_ptr<animation_base> simple(const char* name, const std::string& props, int32_t e,
                                       Colour bg = kClear) {
  // Lives across the tests of the run, so no two calls share a file name.
  static int counter = 0;
  DrawCase c{"", name, oneItem(props), e, 101, {}, bg, nullptr, false};
  return prepared(c,
                  anima_test::writeTemp("simple_" + std::to_string(counter++) + ".json", c.json));
}

TEST(AnimaEffects, UnitScaleAtTheCentreGivesTheClipBack) {
  const Picture in = squarePicture();
  // The alpha runs from 1 to 0 but is still 1 at time 0, so exit_out shows the full clip. The
  // windows_shade class is not in this list and has its own test below.
  for (const char* name :
       {"animation_throw_in", "animation_zoom_in", "animation_exit_out", "animation_mirror_rotate",
        "animation_throw_in_zoom_out", "animation_zoom_in_throw_out", "animation_swirl_out"}) {
    // At the start the swirl has no radius yet.
    std::unique_ptr<animation_base> effect =
        simple(name, kUnit + R"(, "alpha": {"easyin": {"x": 1}, "easyout": {"x": 0}})", 0);
    const Rgba got = effect_test::drawEffect(*effect, in);
    EXPECT_PICTURE_NEAR(got, in.bytes());
    effect->cleanup();
  }
}

TEST(AnimaEffects, OffsetOfAQuarterShiftsByOnePixel) {
  const Picture in = squarePicture();
  std::unique_ptr<animation_base> effect = simple(
      "animation_throw_in",
      kUnit + R"(, "offset": {"easyin": {"x": 0.25, "y": 0}, "easyout": {"x": 0.25, "y": 0}})", 0);
  const Rgba got = effect_test::drawEffect(*effect, in);
  // A quarter of four columns is one: output column x shows clip column x + 1, and the last column
  // has nothing left to show.
  EXPECT_PICTURE_NEAR(got, effect_test::expected(
                               in, [&](int x, int y) { return x < 3 ? in.at(x + 1, y) : kClear; }));
  effect->cleanup();
}

TEST(AnimaEffects, HalfTurnMirrorsThroughTheCentre) {
  const Picture in = squarePicture();
  std::unique_ptr<animation_base> effect =
      simple("animation_throw_in",
             kUnit + R"(, "rotate": {"easyin": {"x": 180}, "easyout": {"x": 180}})", 0);
  const Rgba got = effect_test::drawEffect(*effect, in);
  // The half transparent pixel at (1, 2) must appear at (2, 1).
  EXPECT_PICTURE_NEAR(got,
                      effect_test::expected(in, [&](int x, int y) { return in.at(3 - x, 3 - y); }));
  effect->cleanup();
}

// Alpha is halved along with the colour, so the half transparent pixel ends at an alpha of 0.25.
TEST(AnimaEffects, ExitAlphaScalesTheClip) {
  const Picture in = squarePicture();
  std::unique_ptr<animation_base> effect =
      simple("animation_exit_out",
             kUnit + R"(, "alpha": {"easyin": {"x": 0.5}, "easyout": {"x": 0.5}})", 0);
  const Rgba got = effect_test::drawEffect(*effect, in);
  // Halves of odd bytes may round either way: within one step everywhere.
  const render_test::PixelDiff diff = render_test::compareRgba(
      got, effect_test::expected(in, [&](int x, int y) { return scaled(in.at(x, y), 0.5f); }));
  EXPECT_LE(diff.worst, 1.0) << "worst pixel " << diff.worstIndex;
  effect->cleanup();
}

TEST(AnimaEffects, WindowsShadeBlacksEveryRowWhileClosingAndNoneAtTheEnd) {
  const Picture in = squarePicture();
  // The four rows fall in the middle of one blind each, 0.125 from its edge. A shade wider than
  // 0.125 therefore blacks every row at once, and a narrower one blacks none.
  for (int32_t e : {40, 100}) {
    std::unique_ptr<animation_base> effect = simple("animation_windows_shade", kUnit, e);
    const Rgba got = effect_test::drawEffect(*effect, in);
    EXPECT_PICTURE_NEAR(got, effect_test::expected(in, [&](int x, int y) {
                          const Colour c = in.at(x, y);
                          return e == 40 ? Colour{0, 0, 0, c[3]} : c;
                        }));
    effect->cleanup();
  }
}

TEST(AnimaEffects, BackgroundColourGoesUnderTheClip) {
  const Picture in = squarePicture();
  const std::string shift =
      kUnit + R"(, "offset": {"easyin": {"x": 0.25, "y": 0}, "easyout": {"x": 0.25, "y": 0}})";
  std::unique_ptr<animation_base> effect =
      simple("animation_throw_in", shift, 0, {0.0f, 0.5f, 0.0f, 0.5f});
  const Rgba got = effect_test::drawEffect(*effect, in);
  // The half transparent pixel moves to (0, 2), where half of the background is added: (0.2, 0.1,
  // 0.3, 0.5) becomes (0.2, 0.35, 0.3, 0.75).
  EXPECT_PICTURE_NEAR(got, effect_test::expected(in, [&](int x, int y) {
                        const Colour front = x < 3 ? in.at(x + 1, y) : kClear;
                        return add(front, {0.0f, 0.5f, 0.0f, 0.5f}, 1.0f - front[3]);
                      }));
  effect->cleanup();
  // A nearly transparent colour is no background at all.
  effect = simple("animation_throw_in", shift, 0, {1.0f, 1.0f, 1.0f, 0.0001f});
  EXPECT_PICTURE_NEAR(
      effect_test::drawEffect(*effect, in),
      effect_test::expected(in, [&](int x, int y) { return x < 3 ? in.at(x + 1, y) : kClear; }));
  effect->cleanup();
}

TEST(AnimaEffects, BackgroundPictureReplacesTheColour) {
  const Picture in = squarePicture();
  const Picture bg = effect_test::makePicture(4, 4, [](int x, int y) -> Colour {
    return {0.0f, 0.2f * y, 0.2f * x, 1.0f};
  });
  const Rgba bgBytes = bg.bytes();
  GLuint bgTexture = TYXFilterUtils::loadImageTextureFromRgba(bgBytes.data(), 4, 4);
  // The red colour is set as well as the picture. The clip moves one column to the right, so red
  // would show in column 0 if the colour still counted.
  std::unique_ptr<animation_base> effect = simple(
      "animation_throw_in",
      kUnit + R"(, "offset": {"easyin": {"x": -0.25, "y": 0}, "easyout": {"x": -0.25, "y": 0}})", 0,
      {1.0f, 0.0f, 0.0f, 1.0f});
  effect->setAnimaBgInfo(bgTexture, 1.0f, 1.0f);
  const Rgba got = effect_test::drawEffect(*effect, in);
  // At (2, 2) the half transparent pixel lies over (0, 0.4, 0.4, 1) and gives (0.2, 0.3, 0.5, 1).
  EXPECT_PICTURE_NEAR(got, effect_test::expected(in, [&](int x, int y) {
                        const Colour front = x > 0 ? in.at(x - 1, y) : kClear;
                        return add(front, bg.at(x, y), 1.0f - front[3]);
                      }));
  effect->cleanup();
  // The texture belongs to the test and is deleted only after the effect has been cleaned up.
  glDeleteTextures(1, &bgTexture);
}

TEST(AnimaEffects, AFailedLoadPassesTheClipOnceThenDrawsNothing) {
  const Picture in = squarePicture();
  DrawCase c{"", "animation_throw_in", "", 0, 101, {}, kClear, nullptr, false};
  // No test here writes a file of this name, so the load has to fail.
  std::unique_ptr<animation_base> effect = prepared(c, ::testing::TempDir() + "anima_none.json");
  EXPECT_FALSE(effect->isAble());
  // The order of these checks matters: this first draw returns the clip unchanged and also turns
  // the effect able, which makes the next draw take the normal path.
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(*effect, in), in.bytes());
  EXPECT_TRUE(effect->isAble());
  // Nothing was ever evaluated: scale 0, the clip shrinks to nothing.
  const Rgba empty(in.bytes().size(), 0);
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(*effect, in), empty);
  effect->cleanup();
}

// Unlike a failed load, an empty list leaves the effect able at once, so already the first draw
// uses the zero record and comes out clear.
TEST(AnimaEffects, EmptyItemsKeepTheEffectOnWithAZeroRecord) {
  const Picture in = squarePicture();
  DrawCase c{"",
             "animation_exit_out",
             R"({"filter": {"name": "e", "items": []}})",
             0,
             101,
             {},
             kClear,
             nullptr,
             false};
  std::unique_ptr<animation_base> effect = prepared(c, anima_test::writeTemp("empty.json", c.json));
  EXPECT_TRUE(effect->isAble());
  const Rgba empty(in.bytes().size(), 0);
  EXPECT_PICTURE_NEAR(effect_test::drawEffect(*effect, in), empty);
  effect->cleanup();
}

}  // namespace
