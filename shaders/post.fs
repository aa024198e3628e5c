// Composite fragment shader: cross-fades the "cam1" picture into the "cam2" picture by "t", gives it
// the look that "selector" names, and lays the "layer" image over it by the image's alpha.
//   selector 0: the plain picture
//   selector 1: a graded look: warm highlights, cool shadows, a soft glow, fine scanlines, vignette
//   selector 3: the beat accent: a bright flash with the colour channels split apart
// A software rasteriser works through every branch of a shader for every pixel, even where the
// condition is the same for the whole screen, so each mode's cost is paid by all three. The samples
// are therefore shared: the pixel and four neighbours, which the graded look's glow and the accent's
// channel split both use.
// The pictures are drawn at the size they are shown at; whatever of the look is counted in pixels (the
// neighbours' distance, the scanlines) is counted in pixels of the 720-line picture, so that the look
// is the same at every size.
#version 150

uniform sampler2D cam1;
uniform sampler2D cam2;
uniform sampler2D layer;
uniform float t;
uniform int selector;

in vec2 uv;

out vec4 frag_colour;

vec3 picture(vec2 p) {
  // The camera pictures repeat outside 0..1; offset samples must not pick up the opposite edge.
  p = clamp(p, vec2(0.0), vec2(1.0));
  return mix(texture(cam1, p).rgb, texture(cam2, p).rgb, t);
}

float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// Bright neighbours bleed into the pixel.
vec3 glow_of(vec3 s) { return max(s - vec3(0.45), vec3(0.0)); }

// How bright the scanlines leave the pixel at height y (pixels from the picture's bottom) when a line
// of the 720-line picture is `line` pixels high: every other line darker, and a pixel that a line's
// edge crosses takes the share of dark line it covers, so that no beat pattern appears at 1080 lines.
// No branch: a software rasteriser would pay for both. At 720 lines the pixel's edges are whole
// numbers and it is 1 or 0.8 exactly.
float scanline_at(float y, float line) {
  float bottom = floor(y);
  float a = bottom / line;
  float b = (bottom + 1.0) / line;
  float dark_a = floor(a * 0.5) + clamp(mod(a, 2.0) - 1.0, 0.0, 1.0);
  float dark_b = floor(b * 0.5) + clamp(mod(b, 2.0) - 1.0, 0.0, 1.0);
  return 1.0 - 0.2 * (dark_b - dark_a) / (b - a);
}

vec3 graded(vec3 base, vec3 glow, float scanline) {
  float y = luma(base);
  vec3 shadows = vec3(0.05, 0.10, 0.18);
  vec3 highlights = vec3(1.08, 0.92, 0.72);
  vec3 toned = mix(shadows, highlights, smoothstep(0.0, 0.9, y)) * (0.35 + 0.9 * y);
  vec3 c = mix(base, toned, 0.7) + glow * vec3(1.2, 0.9, 0.6);
  vec2 centre = uv - 0.5;
  float vignette = 1.0 - 0.8 * dot(centre, centre);
  return c * scanline * vignette;
}

// The picture pushed brighter, keeping its contrast, with red and blue pulled apart sideways.
vec3 accent(vec3 left, vec3 base, vec3 right) {
  return vec3(left.r, base.g, right.b) * 1.5 + vec3(0.06, 0.07, 0.09);
}

void main() {
  vec2 size = vec2(textureSize(cam1, 0));
  vec2 texel = 1.0 / size;
  // Pixels of this picture to one of the 720-line picture: 1 at 1280x720, 1.5 at 1920x1080.
  float line = size.y / 720.0;
  float reach = 6.0 * line;
  vec3 base = picture(uv);
  vec3 left = picture(uv - vec2(reach, 0.0) * texel);
  vec3 right = picture(uv + vec2(reach, 0.0) * texel);
  vec3 below = picture(uv - vec2(0.0, reach) * texel);
  vec3 above = picture(uv + vec2(0.0, reach) * texel);
  vec3 glow = (glow_of(left) + glow_of(right) + glow_of(below) + glow_of(above)) * 0.25;

  vec3 c = base;
  if (selector == 1) c = graded(base, glow, scanline_at(uv.y * size.y, line));
  else if (selector == 3) c = accent(left, base, right);
  // The 1280x720 overlays meet a 1280x720 picture texel for texel; the 3840x2160 ones, on larger
  // pictures, have mipmaps of their own to be filtered down with.
  vec4 overlay = texture(layer, uv);
  frag_colour = vec4(mix(c, overlay.rgb, overlay.a), 1.0);
}
