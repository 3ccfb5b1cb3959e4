// The seventy transition types, one entry per type.
//
// A published entry adapts transitions/<source>.glsl of the gl-transitions
// package: `params` fixes its uniforms (the package's defaults fill the rest),
// `constants` rewrites its const or #define values, `edits` are text changes
// applied to the shader with comments removed (runs of white space match any
// white space; every edit must match), `orientation: 'published'` evaluates it
// on (u, 1 - v) so that it looks as published, `ratio` fixes the aspect in
// place of width / height, `prefix` names its globals (default "PREFIX_"),
// `prelude` and `fetch` add code and a filter on every picture sample,
// `halfProgress: true` runs the type on half the progress. Whether a snippet
// reads the pictures in place and whether it is the plain cross-fade are
// derived from its text by the generator.
// An own entry is built from the files under snippets/, with ${NAME} replaced
// by `vars`.
'use strict';

const blurSlide = (before, after, axis, step) => ({
  own: ['blur_common.glsl', 'blur_slide.glsl'],
  vars: { BEFORE: before, AFTER: after, AXIS: axis, STEP: step },
});
const stepW = 'min(100.0 / PREFIX_width, 0.2)';
const stepH = 'min(100.0 / PREFIX_height, 0.2)';
const stepWH = 'min(min(100.0 / PREFIX_width, 100.0 / PREFIX_height), 0.2)';

module.exports = [
  { type: 0, source: 'windowslice', params: { count: 20, smoothness: 0.5 } },
  { type: 1, source: 'BowTieVertical' },
  { type: 2, source: 'BowTieHorizontal' },
  { type: 3, source: 'wipeRight' },
  { type: 4, source: 'wipeLeft' },
  { type: 5, source: 'wipeUp' },
  { type: 6, source: 'wipeDown' },
  {
    type: 7, source: 'Radial', params: { smoothness: 1.0 }, constants: { PI: '3.14' },
    // The angle runs as published while the pictures are read at (u, v).
    edits: [['atan(rp.y,rp.x)', 'atan(-rp.y,rp.x)']],
  },
  {
    type: 8, source: 'DoomScreenTransition', orientation: 'published', halfProgress: true,
    params: { bars: 30, amplitude: 2, noise: 0.1, frequency: 0.5, dripScale: 0.5 },
  },
  {
    type: 9, source: 'directionalwipe', orientation: 'published',
    params: { direction: [1, -1], smoothness: 0.5 },
  },
  {
    type: 10, source: 'squareswire',
    params: { squares: [18, 10], direction: [1, -0.5], smoothness: 1.6 },
  },
  { type: 11, source: 'wind', params: { size: 0.2 } },
  { type: 12, source: 'fade' },
  { type: 13, source: 'fadecolor', params: { color: [0, 0, 0], colorPhase: 0.4 } },
  { type: 14, name: 'rotating zoom flash', own: ['rotating_zoom_flash.glsl'] },
  { type: 15, source: 'fadegrayscale', params: { intensity: 0.3 } },
  { type: 16, source: 'multiply_blend' },
  { type: 17, source: 'burn', params: { color: [0.9, 0.4, 0.2] } },
  { type: 18, source: 'SimpleZoom', params: { zoom_quickness: 0.8 } },
  { type: 19, source: 'morph', params: { strength: 0.1 } },
  { type: 20, source: 'ColourDistance', params: { power: 5 } },
  { type: 21, source: 'Dreamy' },
  { type: 22, source: 'windowblinds' },
  { type: 23, source: 'GlitchDisplace', orientation: 'published' },
  {
    type: 24, source: 'colorphase',
    params: { fromStep: [0, 0.2, 0.4, 0], toStep: [0.6, 0.8, 1, 1] },
  },
  {
    type: 25, source: 'WaterDrop', params: { amplitude: 30, speed: 30 },
    // The ripple reaches every distance.
    edits: [[
      `if (dist > progress) {
         return mix(getFromColor( p), getToColor( p), progress);
       } else {`,
      '{',
    ]],
  },
  {
    type: 26, source: 'InvertedPageCurl',
    // The progress-dependent globals become expressions, so that no compiler
    // sees them read before they are set.
    edits: [
      ['float amount; float cylinderCenter; float cylinderAngle;',
        '\n#define amount (progress * (MAX_AMOUNT - MIN_AMOUNT) + MIN_AMOUNT)\n' +
        '#define cylinderCenter amount\n#define cylinderAngle (2.0 * PI * amount)\n'],
      [`amount = progress * (MAX_AMOUNT - MIN_AMOUNT) + MIN_AMOUNT;
        cylinderCenter = amount;
        cylinderAngle = 2.0 * PI * amount;`, ''],
    ],
  },
  {
    type: 27, source: 'StereoViewer', orientation: 'published', ratio: '1.0',
    params: { zoom: 0.88, corner_radius: 0.22 },
  },
  {
    type: 28, source: 'luminance_melt', orientation: 'published',
    params: { direction: true, l_threshold: 0.8, above: false },
  },
  { type: 29, source: 'perlin', params: { scale: 4, smoothness: 0.01, seed: 12.9898 } },
  { type: 30, source: 'CircleCrop', params: { bgcolor: [0, 0, 0, 1] } },
  {
    type: 31, source: 'Swirl', orientation: 'published',
    edits: [
      ['UV -= vec2( 0.5, 0.5 );', 'UV -= vec2( 0.5, 0.5 ); UV.y /= ratio;'],
      ['UV += vec2( 0.5, 0.5 );', 'UV.y *= ratio; UV += vec2( 0.5, 0.5 );'],
    ],
  },
  {
    type: 32, source: 'GridFlip',
    params: { size: [4, 4], pause: 0.1, dividerWidth: 0.05, bgcolor: [0, 0, 0, 1], randomness: 0.1 },
  },
  {
    type: 33, source: 'polar_function', params: { segments: 5 }, constants: { PI: '3.1415' },
    edits: [
      ['float angle = atan(uv.y - 0.5, uv.x - 0.5) - 0.5 * PI;',
        'float angle = atan(uv.y - 0.5, (uv.x - 0.5) * ratio) - 0.5 * PI;'],
      ['float radius = (cos(float(segments) * angle) + 4.0) / 4.0;',
        'float radius = (cos(float(segments) * angle) + 4.0) / 4.0 * 1.3;'],
      ['float difference = length(uv - vec2(0.5, 0.5));',
        'float difference = length((uv - vec2(0.5, 0.5)) * vec2(ratio, 1.0));'],
    ],
  },
  {
    type: 34, source: 'pinwheel', params: { speed: 2 },
    edits: [
      ['atan(p.y - 0.5, p.x - 0.5)', 'atan(p.y - 0.5, (p.x - 0.5) * ratio)'],
      ['sign(progress - modPos)', 'sign(progress * 3.1415 / 4. - modPos)'],
    ],
  },
  {
    type: 35, source: 'luma',
    // The before picture's first channel is the map.
    edits: [
      ['uniform sampler2D luma;', ''],
      ['texture2D(luma, uv).r', 'getFromColor(uv).r'],
    ],
  },
  {
    type: 36, source: 'heart', orientation: 'published',
    edits: [['vec2 o = (p-center)/(1.6*size);',
      'vec2 o = (p-center)*vec2(ratio, 1.0)*0.7/(1.6*size);']],
  },
  {
    type: 37, source: 'randomsquares', params: { smoothness: 0.5 },
    edits: [['floor(vec2(size) * p)', 'floor(vec2(10.0 * ratio, 10.0) * p)']],
  },
  {
    type: 38, source: 'circleopen', params: { smoothness: 0.2, opening: true },
    edits: [['SQRT_2*distance(center, uv)',
      'SQRT_2*length((uv - center) * vec2(ratio, 1.0))*0.7']],
  },
  {
    type: 39, source: 'LinearBlur', params: { intensity: 0.1 }, constants: { passes: '12' },
    edits: [['vec2 v = vec2(x,y);', 'vec2 v = vec2(x, y * ratio);']],
  },
  { type: 40, source: 'GlitchMemories' },
  {
    type: 41, source: 'CrossZoom',
    // 21 samples; centre, dissolve and strength come eased from the CPU.
    edits: [
      ['vec2 center = vec2(Linear_ease(0.25, 0.5, 1.0, progress), 0.5);',
        'vec2 center = vec2(PREFIX_centerx, 0.5);'],
      ['float dissolve = Exponential_easeInOut(0.0, 1.0, 1.0, progress);',
        'float dissolve = PREFIX_dissolve;'],
      ['float strength = Sinusoidal_easeInOut(0.0, strength, 0.5, progress);',
        'float strength = PREFIX_strength;'],
      ['for (float t = 0.0; t <= 40.0; t++) {', 'for (float t = 0.0; t <= 20.0; t++) {'],
      ['float percent = (t + offset) / 40.0;', 'float percent = (t + offset) / 20.0;'],
    ],
  },
  { type: 42, source: 'hexagonalize', params: { steps: 50, horizontalHexagons: 20 } },
  {
    type: 43, source: 'flyeye', params: { size: 0.04, zoom: 50, colorSeparation: 0.3 },
    edits: [['cos(zoom*p.x)', 'cos(zoom*p.x*ratio)']],
  },
  {
    type: 44, source: 'pixelize', params: { squaresMin: [20, 20], steps: 50 },
    edits: [['vec2 squareSize = 2.0 * dist / vec2(squaresMin);',
      'vec2 squareSize = 2.0 * dist / vec2(squaresMin) * vec2(1.0, ratio);']],
  },
  { type: 45, name: 'vertical push', own: ['vertical_push.glsl'] },
  {
    type: 46, source: 'Bounce', orientation: 'published',
    params: { shadow_colour: [0, 0, 0, 0.6], shadow_height: 0.075, bounces: 3 },
  },
  {
    type: 47, source: 'directionalwarp', params: { direction: [-1, 1], smoothness: 0.5 },
    // The mask runs as published while the pictures are read at (u, v).
    edits: [['v.x * uv.x + v.y * uv.y', 'v.x * uv.x + v.y * (1.0 - uv.y)']],
  },
  {
    type: 48, source: 'ZoomInCircles',
    // No aspect, no innermost ring, no rings once past 0.8.
    edits: [
      ['vec2 r = 2.0 * ((vec2(uv.xy) - 0.5) * ratio2);', 'vec2 r = 2.0 * (vec2(uv.xy) - 0.5);'],
      [`if (length(r) < 0.5+z) {
       }
       else if (length(r) < 0.8+z*1.5) {
         uv = zoom(uv, 1.0 - 0.15 * pro);
         t = t * 0.5;
       }
       else if (length(r) < 1.2+z*2.5) {
         uv = zoom(uv, 1.0 - 0.2 * pro);
         t = t * 0.2;
       }
       else {
         uv = zoom(uv, 1.0 - 0.25 * pro);
       }`,
      `if (pro <= 1.0) {
         if (length(r) < 0.8+z*1.5) uv = zoom(uv, 1.0 - 0.15 * pro);
         else if (length(r) < 1.2+z*2.5) uv = zoom(uv, 1.0 - 0.2 * pro);
         else uv = zoom(uv, 1.0 - 0.25 * pro);
       }`],
    ],
  },
  { type: 49, source: 'Mosaic', params: { endx: 2, endy: -1 } },
  {
    type: 50, source: 'ButterflyWaveScrawler', constants: { PI: '3.1415' },
    params: { amplitude: 1, waves: 30, colorSeparation: 0.3 },
  },
  {
    type: 51, source: 'kaleidoscope', prefix: 'PREFI_',
    params: { speed: 1, angle: 1, power: 1.5 },
  },
  {
    type: 52, source: 'doorway', orientation: 'published',
    params: { reflection: 0.4, perspective: 0.4, depth: 3 },
  },
  {
    type: 53, source: 'rotate_scale_fade', constants: { PI: '3.1415' },
    params: { center: [0.5, 0.5], rotations: 1, scale: 8, backColor: [0.15, 0.15, 0.15, 1] },
    edits: [
      ['vec2 difference = uv - center;', 'vec2 difference = (uv - center) * vec2(ratio, 1.0);'],
      ['vec2 rotatedUv = center + rotatedDir * dist / currentScale;',
        'vec2 rotatedUv = center + rotatedDir * dist / currentScale / vec2(ratio, 1.0);'],
    ],
  },
  {
    type: 54, source: 'swap', orientation: 'published', prefix: '',
    params: { reflection: 0.94, perspective: 0.2, depth: 3 },
    // Soft top and bottom rows; the floor reflections fade from the sample's alpha.
    prelude: ['swap_edge.glsl'], fetch: 'softEdge',
    edits: [
      ['c += mix(black, getFromColor(pfr), reflection * mix(1.0, 0.0, pfr.y));',
        'vec4 cfr = getFromColor(pfr); c += mix(black, cfr, reflection * mix(cfr.a, 0.0, pfr.y));'],
      ['c += mix(black, getToColor(pto), reflection * mix(1.0, 0.0, pto.y));',
        'vec4 cto = getToColor(pto); c += mix(black, cto, reflection * mix(cto.a, 0.0, pto.y));'],
    ],
  },
  { type: 55, source: 'crosswarp' },
  {
    type: 56, source: 'cube', orientation: 'published',
    params: { persp: 0.7, unzoom: 0.3, reflection: 0.4, floating: 3 },
  },
  { type: 57, source: 'fadecolor', params: { color: [1, 1, 1], colorPhase: 0.4 } },
  {
    type: 58, name: 'zoom in with blur', own: ['blur_common.glsl', 'blur_zoom.glsl'],
    vars: { S1: '1.0 - 0.5 * f', S2: '1.2 - 0.2 * f' },
  },
  {
    type: 59, name: 'zoom out with blur', own: ['blur_common.glsl', 'blur_zoom.glsl'],
    vars: { S1: '1.0 + f', S2: '0.8 + 0.2 * f' },
  },
  {
    type: 60, name: 'spin left with blur', own: ['blur_common.glsl', 'blur_spin.glsl'],
    vars: { THETA: '-6.2831853071796 * PREFIX_uProgress' },
  },
  {
    type: 61, name: 'spin right with blur', own: ['blur_common.glsl', 'blur_spin.glsl'],
    vars: { THETA: '6.2831853071796 * PREFIX_uProgress' },
  },
  Object.assign({ type: 62, name: 'slide left with blur' }, blurSlide(
    'vec2(PREFIX_fold(t.x + f), t.y)', 'vec2(abs(t.x + f - 1.0), t.y)', 'vec2(1.0, 0.0)', stepW)),
  Object.assign({ type: 63, name: 'slide right with blur' }, blurSlide(
    'vec2(abs(t.x - f), t.y)', 'vec2(PREFIX_fold(t.x - f + 1.0), t.y)', 'vec2(1.0, 0.0)', stepW)),
  Object.assign({ type: 64, name: 'slide down with blur' }, blurSlide(
    'vec2(t.x, abs(t.y - f))', 'vec2(t.x, PREFIX_fold(t.y - f + 1.0))', 'vec2(0.0, 1.0)', stepH)),
  Object.assign({ type: 65, name: 'slide up with blur' }, blurSlide(
    'vec2(t.x, PREFIX_fold(t.y + f))', 'vec2(t.x, abs(t.y + f - 1.0))', 'vec2(0.0, 1.0)', stepH)),
  Object.assign({ type: 66, name: 'slide up left with blur' }, blurSlide(
    'vec2(PREFIX_fold(t.x + f), PREFIX_fold(t.y + f))', 'abs(t + f - 1.0)', 'vec2(1.0, 1.0)', stepWH)),
  Object.assign({ type: 67, name: 'slide down left with blur' }, blurSlide(
    'vec2(PREFIX_fold(t.x + f), abs(t.y - f))', 'vec2(abs(t.x + f - 1.0), PREFIX_fold(t.y - f + 1.0))',
    'vec2(1.0, 1.0)', stepWH)),
  Object.assign({ type: 68, name: 'slide up right with blur' }, blurSlide(
    'vec2(abs(t.x - f), PREFIX_fold(t.y + f))', 'vec2(PREFIX_fold(t.x - f + 1.0), abs(t.y + f - 1.0))',
    'vec2(1.0, 1.0)', stepWH)),
  Object.assign({ type: 69, name: 'slide down right with blur' }, blurSlide(
    'abs(t - f)', 'vec2(PREFIX_fold(t.x - f + 1.0), PREFIX_fold(t.y - f + 1.0))',
    'vec2(1.0, 1.0)', stepWH)),
];
