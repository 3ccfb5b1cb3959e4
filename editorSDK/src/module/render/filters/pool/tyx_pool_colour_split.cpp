/*
 * Supplies a table of effects that read red, green and blue from different places, or shift bands
 * and blocks of the picture. A row pairs shader text with the sources of the PREFIX_ values it
 * reads: stored keys, size, progress, constants, a texture or a derived slot. All rows but
 * effect_convex are data alone. That one also names a class, whose deriveValues() rewrites the
 * stored intensity and fills the slot that its snippet compares with exact numbers, so the C++
 * steps and the shader text have to change together.
 */
#include "module/render/filters/pool/tyx_pool_colour_split.h"

#include <vector>

namespace EffectPoolStream {

// Sorts the intensity into three steps: above 0.7 becomes 1, below 0.37 becomes 0.37, and the rest
// becomes 0.5. The step overwrites the stored value, so the next run starts from it and not from
// the number that was set. 1 and 0.5 map to themselves, while a stored 0.37 counts as the middle
// step on the next run unless the key is set again.
void Convex_Effect::deriveValues() {
  // Compared in double: a stored 0.37f is not below 0.37.
  const double c = value(0);
  // Preset for the middle step, whose branch then sets only the intensity. The snippet makes
  // int(2.0 * 10.5) = 21 taps of it. 20, 10.5 and 7 are exact in binary floating point, which the
  // snippet's == tests rely on.
  float iterations = 10.5f;
  // A key of 0.7f widens to about 0.69999999 and stays in the middle step. NaN fails both tests
  // and ends there too.
  if (c > 0.7) {
    // At intensity 1 the lens factor starts at -20 * 0.045 + 0.5 = -0.4, or -0.6 for blue after
    // its separation of 0.2. In a corner dot(c, c) is 0.5, so the root is taken of 1 - 0.3 = 0.7.
    // More taps bring that nearer to zero, where the division breaks down.
    value(0) = 1.0f;
    // Gives 40 taps, divided by 2 * 20. The snippet tests for 20 and 10.5 and otherwise takes n =
    // 7, yet divides by the uniform: a count of 15 set here alone would sum 14 taps, divide by 30
    // and darken the picture to under half.
    iterations = 20.0f;
  } else if (c < 0.37) {
    // The lowest step is not zero, so even intensity 0 shows a split: the separation is 0.02 +
    // 0.18 * 0.37, about 0.087.
    value(0) = 0.37f;
    iterations = 7.0f;
  } else {
    value(0) = 0.5f;
  }
  // Slot 0 is the one the row reads through fromDerived("iterations", 0). It must come from the
  // same run as the intensity, which sets the spacing of the taps while this sets their number and
  // divisor.
  derived()[0] = iterations;
}

// A PREFIX_ value used in a snippet needs a source of the same name in its row:
// fromKey("intensity") serves PREFIX_intensity, fromProgress() serves PREFIX_progress. The bool is
// true just for effect_glitch, the one row here with a texture source.
const std::vector<PoolSpec>& colourSplitMembers() {
  // Built on the first call and kept until the program ends. Two snippets with less obvious
  // numbers: effect_rgb restarts its shift above 0.33, so 0.33 moves blue alone by about 0.023,
  // while 0.5 leaves 0.17 and moves green and blue by about 0.012. In
  // waviness_chromatic_aberration the weights run from a = -1.5 (red alone) through 0 (green) to
  // 1.2 (blue alone), so no channel of wsum is zero at the division; p.x adds up over the loop, to
  // 4.5 * ofs if the clamp does not act.
  static const std::vector<PoolSpec> rows = {
      // Rgb_Effect: Blue, or green and blue, read a little to the right; two levels by
      // "intensity".
      {"effect_rgb",
       400,
       {{"intensity", 0.1f}},
       {fromKey("intensity")},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  float e = PREFIX_intensity;
  bool level1 = e > 0.33;
  if (level1) e = e - 0.33;
  float xOff = 0.023 * e * 3.0;
  vec4 left = INPUT(uv);
  vec4 right = INPUT(uv + vec2(xOff, 0.0));
  vec3 colour = level1 ? vec3(left.r, right.g, right.b) : vec3(left.r, left.g, right.b);
  return vec4(clamp(colour, 0.0, 1.0), 1.0);
}
)"},
      // Rgb2_Effect: Red left and green/blue right, opening and closing once a period.
      // No start value in the parameter table: 0 (no split) until a key arrives.
      {"effect_rgb2",
       400,
       {{"intensity", 0.0f}},
       {fromKey("intensity"), fromProgress()},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  float xOff = 0.12 * PREFIX_intensity * sin(PREFIX_progress * 3.14159265);
  vec4 left = INPUT(uv - vec2(xOff, 0.0));
  vec4 right = INPUT(uv + vec2(xOff, 0.0));
  return vec4(clamp(vec3(left.r, right.g, right.b), 0.0, 1.0), 1.0);
}
)"},
      // VHS_Effect: A displaced band sweeping down with a fixed diagonal colour split.
      {"color_diff_vhs",
       5000,
       {},
       {fromWidth(), fromHeight(), fromProgress()},
       false,
       R"(
vec4 PREFIX_band(vec2 v, float time) {
  float amount = sin(time) * 0.03;
  float split = 1.0 - fract(time / 8.0);
  float y = 1.0 - v.y;
  if (y > split && y < split + 0.015) {
    return INPUT(vec2(v.x + amount + 0.01, v.y + 0.01 * sin(time / 2.0)));
  }
  return INPUT(v);
}
vec4 FUNCNAME(vec2 uv) {
  float time = (1.0 - PREFIX_progress) * 8.0;
  vec2 o = 0.005 * vec2(cos(0.5), sin(0.5));
  vec4 middle = PREFIX_band(uv, time);
  return vec4(PREFIX_band(uv + o, time).r, middle.g, PREFIX_band(uv - o, time).b, middle.a);
}
)"},
      // Film_Effect: The outer strips of the long side rolled round, with colour fringes.
      {"film",
       1,
       {},
       {fromConstant("fringing", 0.2f), fromWidth(), fromHeight()},
       false,
       R"(
vec4 FUNCNAME(vec2 uv) {
  vec2 t = uv;
  if (PREFIX_height >= PREFIX_width) {
    if (uv.y > 0.82) {
      t.y = uv.y - 0.82;
    } else if (uv.y < 0.18) {
      t.y = uv.y + 0.82;
    }
  } else {
    if (uv.x > 0.82) {
      t.x = uv.x - 0.82;
    } else if (uv.x < 0.18) {
      t.x = uv.x + 0.82;
    }
  }
  float red = INPUT(vec2((1.0 - PREFIX_fringing * 0.05) * t.x, t.y)).r;
  float green = INPUT(t).g;
  float blue = INPUT(vec2(t.x, (1.0 + PREFIX_fringing * 0.05) * t.y)).b;
  return vec4(red, green, blue, 1.0);
}
)"},
      // Sechaguzhang_Effect: Twin jitter bands, an edge wobble and a split growing to the sides.
      {"sechaguzhang",
       100,
       {},
       {fromWidth(), fromHeight(), fromProgress()},
       false,
       R"(
float PREFIX_rand(float x) {
  return fract(sin(x) * 43758.5453);
}
vec4 FUNCNAME(vec2 uv) {
  float t = PREFIX_progress * 100.0;
  vec2 p = uv;
  float rp = PREFIX_rand(mod(t, 100.0));
  float s = (1.0 / PREFIX_width) * (1.0 + 4.5 * step(0.3, sin(t + 4.0 * cos(4.0 * t))));
  if (p.y > rp - 0.005 && p.y < rp + 0.105) {
    if (p.y < rp + 0.005) {
      p.x += s * (cos(abs(p.y - rp) * 314.0) + 1.0) * 0.5;
    } else if (p.y > rp + 0.095) {
      p.x += s * (cos(abs(p.y - (rp + 0.1)) * 314.0) + 1.0) * 0.5;
    }
  }
  bool zone = PREFIX_rand(t) < 0.5 ? (p.y > 0.0 && p.y < 0.2) : (p.y > 0.8 && p.y < 1.0);
  float tick = mod(t, 99.99);
  if (zone && mod(tick, 0.10) >= 0.065) {
    p.x += sin(p.y * 10.0 + tick) * (1.0 + cos(tick * 80.0)) * 0.005;
  }
  float k = 2.0 * abs(p.x - 0.5);
  float red = INPUT(vec2(p.x + 0.0236111 * k, p.y)).r;
  float blue = INPUT(vec2(p.x - 0.0236111 * k, p.y)).b;
  return vec4(red, INPUT(p).g, blue, 1.0);
}
)"},
      // Waviness_chromatic_aberration_Effect: A spectrum smear along a pseudo-random horizontal
      // shift.
      {"waviness_chromatic_aberration",
       1000,
       {},
       {fromProgress(), fromConstant("glitch", 0.0599f), fromConstant("swing", 5.0f),
        fromConstant("yStep", 40.0f)},
       false,
       R"(
float PREFIX_rand(vec2 n) {
  return fract(sin(dot(n, vec2(12.9898, 78.233))) * 43758.5453);
}
float PREFIX_q(float x, float l) {
  return floor(x * l) / l;
}
vec4 FUNCNAME(vec2 uv) {
  float t = mod(PREFIX_progress * 32.0, 32.0);
  float rnd0 = PREFIX_rand(floor(vec2(t, t) * PREFIX_swing) / PREFIX_swing);
  float r0 = clamp((1.0 - PREFIX_glitch) * 0.7 + rnd0, 0.0, 1.0);
  float rnd1 = PREFIX_rand(vec2(PREFIX_q(uv.x, 10.0 * r0), t));
  float r1 = 0.5 - 0.5 * PREFIX_glitch + rnd1;
  r1 = r1 < 1.0 ? 1.0 - max(0.0, r1) : 1.0 - 0.9999999;
  float r2 = clamp(PREFIX_rand(vec2(PREFIX_q(uv.y, PREFIX_yStep * r1), t)), 0.0, 1.0);
  float rnd3 = PREFIX_rand(vec2(PREFIX_q(uv.y, 10.0 * r0), t));
  float r3 = (1.0 - clamp(rnd3 + 0.8, 0.0, 1.0)) - 0.1;
  float pxrnd = PREFIX_rand(uv + t);
  float ofs = 0.05 * r2 * PREFIX_glitch * (rnd0 > 0.5 ? 1.0 : -1.0);
  ofs = ofs + 0.5 * pxrnd * ofs;
  vec2 p = uv;
  p.y += 0.1 * r3 * PREFIX_glitch;
  vec3 sum = vec3(0.0);
  vec3 wsum = vec3(0.0);
  for (int i = 0; i < 10; ++i) {
    float tt = 0.1 * float(i);
    p.x = clamp(p.x + ofs * tt, 0.0, 1.0);
    vec4 c = INPUT(p);
    float a = 3.0 * tt - 1.5;
    vec3 w = clamp(vec3(-a, 1.0 - abs(a), a), 0.0, 1.0);
    sum += c.rgb * w;
    wsum += w;
  }
  return vec4(sum / wsum, 1.0);
}
)"},
      // Glitch_Effect: Blocks with channel offsets, grey, green and scan-line masks chosen by a
      // noise picture ("lut_map").
      {"effect_glitch",
       1500,
       {{"intensity", 0.1f}},
       {fromWidth(), fromHeight(), fromProgress(), fromKey("intensity"), fromTexture("noise_tex")},
       true,
       R"(
vec4 FUNCNAME(vec2 uv) {
  float e = PREFIX_intensity;
  float stepTime = mix(0.1, 0.03, e);
  float part = mix(5.0, 10.0, e);
  float value2 = mix(1.0, 10.0, e);
  float tq = floor(PREFIX_progress / stepTime) * stepTime;
  // Blocks at least one pixel wide, also on pictures narrower than part.
  float blockSize = max(1.0, floor(PREFIX_width / part));
  vec2 block = floor(uv * vec2(PREFIX_width, PREFIX_height) / blockSize);
  vec2 un = fract(block / 64.0 + floor(tq * vec2(1234.5, 3543.0)) / 64.0);
  vec4 n1 = texture2D(PREFIX_noise_tex, un);
  vec4 n2 = texture2D(PREFIX_noise_tex, vec2(un.y, 0.0));
  vec2 rc = uv;
  vec2 gc = uv;
  vec2 bc = uv;
  if (n1.r < 0.3 || n2.g < 0.5) {
    vec2 d = (fract(un) - 0.5) * 0.3;
    rc = uv + 0.1 * d;
    gc = uv + 0.2 * d;
    bc = uv + 0.125 * d;
  }
  vec3 colour = vec3(INPUT(clamp(rc, 0.0, 1.0)).r, INPUT(clamp(gc, 0.0, 1.0)).g,
                     INPUT(clamp(bc, 0.0, 1.0)).b);
  if (n1.g < 0.3) colour = vec3(colour.g);
  if (n2.b * value2 < 0.5) colour = vec3(0.0, colour.r + colour.g + colour.b, 0.0);
  if (n1.g * 1.5 < 0.3 || n2.g * 30.5 < 0.5) {
    float line = fract((1.0 - uv.y) * 300.0 / 3.0);
    vec3 mask = vec3(3.0, 0.0, 0.0);
    if (line > 0.333) mask = vec3(0.0, 3.0, 0.0);
    if (line > 0.666) mask = vec3(0.0, 0.0, 3.0);
    colour *= mask;
  }
  return vec4(colour, 1.0);
}
)"},
      // Convex_Effect: A barrel lens with a colour split; "intensity" is quantised to three
      // steps, each with its number of taps.
      {"effect_convex",
       400,
       {{"intensity", 1.0f}},
       {fromDerived("iterations", 0), fromKey("intensity")},
       false,
       R"(
vec4 PREFIX_barrel(vec2 c, float a) {
  return INPUT(0.5 + c / sqrt(1.0 + a * dot(c, c)));
}
vec4 FUNCNAME(vec2 uv) {
  float e = PREFIX_intensity;
  vec2 c = uv - 0.5;
  float separation = mix(0.02, 0.2, e);
  float strength = mix(0.0, 0.045, e);
  float distortion = mix(0.001, 0.5, e);
  float n = 7.0;
  if (PREFIX_iterations == 20.0) {
    n = 20.0;
  } else if (PREFIX_iterations == 10.5) {
    n = 10.5;
  }
  int taps = int(2.0 * n);
  vec3 sum = vec3(0.0);
  for (int i = 0; i < taps; ++i) {
    float a = (float(i) - n) * strength + distortion;
    sum.r += PREFIX_barrel(c, a + separation).r;
    sum.g += PREFIX_barrel(c, a).g;
    sum.b += PREFIX_barrel(c, a - separation).b;
  }
  return vec4(sum / (2.0 * PREFIX_iterations), 1.0);
}
)",
       &makeMember<Convex_Effect>},
  };
  // The reference stays valid because the table is static. Of these rows only effect_convex reads
  // a derived slot, hence its factory entry: without Convex_Effect nothing here would set the tap
  // count.
  return rows;
}

}  // namespace EffectPoolStream
