// Composite fragment shader: cross-fades the "cam1" picture into the "cam2" picture by "t", gives it
// the look that "selector" names, and lays the "layer" image over it by the image's alpha.
//   selector 0: the plain picture
//   selector 1: a graded look: warm highlights, cool shadows, a soft glow, fine scanlines, vignette
//   selector 3: the beat accent: a bright flash with the colour channels split apart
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

vec3 graded(vec3 base) {
  vec2 texel = 1.0 / vec2(textureSize(cam1, 0));
  // A cheap glow: bright neighbours bleed into the pixel.
  vec3 glow = vec3(0.0);
  for (int i = 0; i < 8; ++i) {
    float a = float(i) * 0.785398;
    vec2 offset = vec2(cos(a), sin(a)) * texel * 6.0;
    vec3 s = picture(uv + offset);
    glow += max(s - vec3(0.45), vec3(0.0));
  }
  glow /= 8.0;
  float y = luma(base);
  vec3 shadows = vec3(0.05, 0.10, 0.18);
  vec3 highlights = vec3(1.08, 0.92, 0.72);
  vec3 toned = mix(shadows, highlights, smoothstep(0.0, 0.9, y)) * (0.35 + 0.9 * y);
  vec3 c = mix(base, toned, 0.7) + glow * vec3(1.2, 0.9, 0.6);
  float scanline = 0.9 + 0.1 * sin(gl_FragCoord.y * 3.14159);
  vec2 centre = uv - 0.5;
  float vignette = 1.0 - 0.8 * dot(centre, centre);
  return c * scanline * vignette;
}

vec3 accent() {
  // The channels drift apart towards the edges; the picture is pushed brighter, keeping its contrast.
  // Each channel is a slightly different zoom towards the centre, so no sample leaves the picture.
  vec2 centred = uv - 0.5;
  vec3 c = vec3(picture(0.5 + centred * 0.975).r, picture(0.5 + centred * 0.9875).g, picture(uv).b);
  return c * 1.5 + vec3(0.06, 0.07, 0.09);
}

void main() {
  vec3 c = picture(uv);
  if (selector == 1) c = graded(c);
  else if (selector == 3) c = accent();
  vec4 overlay = texture(layer, uv);
  frag_colour = vec4(mix(c, overlay.rgb, overlay.a), 1.0);
}
