// Composite fragment shader: carries the "cam1" picture over into the "cam2" picture by "t", gives it
// the look that "selector" names, and lays the "layer" image over it by the image's alpha.
//   "t": a soft wipe: "cam2" comes in from the left edge, its front crossing the middle at t = 0.5, so
//        that a cross-fade reads as one picture giving way to the next rather than two laid over each
//        other
//   selector 0: the show's own grade: a filmic curve with a soft shoulder, a glow round the lights,
//        night sky where the scene left the clear colour
//   selector 1: the same grade pushed further: warmer highlights, cooler shadows, fine scanlines and a
//        vignette
//   selector 3: the beat accent: the picture lifted towards a warm white that it never reaches, with a
//        slight red and blue split
// A software rasteriser works through every branch of a shader for every pixel, even where the
// condition is the same for the whole screen, so each mode's cost is paid by all three. The samples
// are therefore shared: the pixel and its neighbours left and right, which the glow and the accent's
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

// How far "cam2" has come in at a point of the picture: a feathered front moving from left to right,
// with "cam2" behind it.
float wipe(vec2 p) {
  float front = t * 1.7 - 0.35;  // -0.35 .. 1.35: the feather is off the picture at either end
  float position = p.x + 0.12 * (p.y - 0.5);  // a slight slant
  return smoothstep(position - 0.25, position + 0.25, front);
}

// The pixel's neighbours share its share of the wipe: they lie a few pixels away.
vec3 picture(vec2 p, float share) {
  // The camera pictures repeat outside 0..1; offset samples must not pick up the opposite edge.
  p = clamp(p, vec2(0.0), vec2(1.0));
  return mix(texture(cam1, p).rgb, texture(cam2, p).rgb, share);
}

float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// Bright neighbours bleed into the pixel.
vec3 glow_of(vec3 s) { return max(s - vec3(0.55), vec3(0.0)); }

// Where the scene drew nothing (the clear colour, black), the night sky: deep blue, darker overhead.
vec3 with_sky(vec3 c, vec2 p) {
  vec3 sky = mix(vec3(0.1, 0.09, 0.19), vec3(0.055, 0.06, 0.13), smoothstep(0.35, 1.0, p.y));
  return luma(c) < 0.002 ? sky : c;
}

// The shared grade: a gentle S-curve with a soft shoulder, so that highlights roll off below white.
vec3 filmic(vec3 c) {
  c = max(c, vec3(0.0));
  vec3 curved = c * (1.0 + 0.25 * c) / (1.0 + 0.55 * c);
  return curved * 1.18;
}

// Each look is worked out before the shared curve (filmic, once for all three) and finished after it.
vec3 plain_look(vec3 base, vec3 glow) { return base + glow * vec3(1.1, 0.95, 0.85); }

// How bright the scanlines leave the pixel at height y (pixels from the picture's bottom) when a line
// of the 720-line picture is `line` pixels high: every other line darker, and a pixel that a line's
// edge crosses takes the share of dark line it covers, so that no beat pattern appears at 1080 lines.
// No branch: a software rasteriser would pay for both. At 720 lines the pixel's edges are whole
// numbers and it is 1 or 0.86 exactly.
float scanline_at(float y, float line) {
  float bottom = floor(y);
  float a = bottom / line;
  float b = (bottom + 1.0) / line;
  float dark_a = floor(a * 0.5) + clamp(mod(a, 2.0) - 1.0, 0.0, 1.0);
  float dark_b = floor(b * 0.5) + clamp(mod(b, 2.0) - 1.0, 0.0, 1.0);
  return 1.0 - 0.14 * (dark_b - dark_a) / (b - a);
}

vec3 graded_look(vec3 base, vec3 glow) {
  float y = luma(base);
  vec3 shadows = vec3(0.06, 0.11, 0.2);
  vec3 highlights = vec3(1.08, 0.93, 0.74);
  vec3 toned = mix(shadows, highlights, smoothstep(0.0, 0.9, y)) * (0.35 + 0.9 * y);
  return mix(base, toned, 0.55) + glow * vec3(1.3, 0.95, 0.65);
}

// The scanlines and a vignette.
vec3 graded_finish(vec3 c, float scanline) {
  vec2 centre = uv - 0.5;
  float vignette = 1.0 - 0.9 * dot(centre, centre);
  return c * scanline * vignette;
}

// The picture lifted towards a warm white that it never reaches, with red and blue drawn a little
// apart: a third of the way towards the neighbours' channels.
vec3 accent(vec3 left, vec3 base, vec3 right, vec3 glow) {
  vec3 split = vec3(mix(base.r, left.r, 0.35), base.g, mix(base.b, right.b, 0.35));
  return split * 1.45 + glow + vec3(0.05, 0.045, 0.04);
}

vec3 accent_finish(vec3 c) { return min(c, vec3(0.94, 0.92, 0.88)); }

void main() {
  vec2 size = vec2(textureSize(cam1, 0));
  vec2 texel = 1.0 / size;
  // Pixels of this picture to one of the 720-line picture: 1 at 1280x720, 1.5 at 1920x1080.
  float line = size.y / 720.0;
  float reach = 6.0 * line;
  float share = wipe(uv);
  vec3 base = picture(uv, share);
  vec3 left = picture(uv - vec2(reach, 0.0) * texel, share);
  vec3 right = picture(uv + vec2(reach, 0.0) * texel, share);
  // A horizontal glow, as a lens's streak: two neighbours cost a software rasteriser a tenth less
  // than four.
  vec3 glow = (glow_of(left) + glow_of(right)) * 0.5;
  base = with_sky(base, uv);

  vec3 c = plain_look(base, glow);
  if (selector == 1) c = graded_look(base, glow);
  else if (selector == 3) c = accent(left, base, right, glow);
  c = filmic(c);
  if (selector == 1) c = graded_finish(c, scanline_at(uv.y * size.y, line));
  else if (selector == 3) c = accent_finish(c);
  // The 1280x720 overlays meet a 1280x720 picture texel for texel; the 3840x2160 ones, on larger
  // pictures, have mipmaps of their own to be filtered down with.
  vec4 overlay = texture(layer, uv);
  frag_colour = vec4(mix(c, overlay.rgb, overlay.a), 1.0);
}
