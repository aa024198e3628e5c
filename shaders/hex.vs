// Scene vertex shader: places a mesh vertex with model, view ("cam") and projection ("pm"), hands the
// world position, normal and texture coordinate on for lighting, and works out once a vertex what is
// the same over a whole triangle: the movement's light and palette, and the material.
//
// Which movement it draws it tells from "lightpos": the hall's light (camera 2's eye) always stands at
// z = -12.21, while the flight's light (its record as stored, in the path's frame) has the eye's height
// as z, far above that. The hall is warm stone under late light with cool shadows and an amber haze,
// every 4 x 4 panel of its floor and ceiling in a stone of its own with its inlaid cube in another.
// The city is night: moonlight, a lamp carried by the eye, lit windows, sodium street lamps along the
// avenue, neon gates and a blue-violet fog.
//
// The material is the texture coordinate v in steps of 256 (tools/meshgen/show_meshes.h); the texture
// repeats, so the offset samples the same texels. A scene texture is an atlas of square repeats in
// rows, each with its average on the right; each material reads its own row.
#version 150
#extension GL_ARB_explicit_attrib_location : require

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 colour;  // part of every mesh; the texture and the material give the colour
layout(location = 3) in vec2 texcoord;

uniform mat4 pm;
uniform mat4 cam;
uniform mat4 model;
uniform vec3 lightpos;
uniform sampler2D tex;

out vec3 world_position;
out vec3 world_normal;
out vec2 uv;
out float clip_y;  // the position's clip-space y: the fragment shader finds the picture's height from it
out vec3 lamp_light;  // the avenue's street lamps on this vertex
flat out vec3 eye_position;
flat out vec3 base_tint;    // the material's colour where the texture's alpha is 1
flat out vec3 inlay_tint;   // ... and where it is 0 (the inlays, the windows, the streets)
flat out vec4 inlay_glow;   // light of its own where the alpha is 0; the highlight's strength
flat out vec4 glow;         // light of its own everywhere; how much more of it along the edges
flat out vec4 atlas;        // the row's first v and height in the atlas; texels of one repeat across and up
flat out vec4 far_colour;   // the row's average
flat out vec2 detail_fade;  // texels a pixel (720-line) at which the detail starts to fade; 1 / the span it fades over
flat out vec3 light_position;
flat out vec3 light_colour;
flat out vec3 shade_colour;
flat out vec4 light_terms;  // the light's reach squared, the share of it at any distance, ambient, fill
flat out vec3 fog_colour;

const float material_step = 256.0;

// A hash in [0, 1) of a cell, without sines (the same on every GPU).
float hash(vec2 p) {
  vec3 p3 = fract(vec3(p.xyx) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}

// The hall's inlay stones: brass, lapis, oxblood, verdigris, ivory and slate.
const vec3 hall_inlay[6] = vec3[](vec3(1.25, 0.92, 0.5), vec3(0.5, 0.64, 1.15), vec3(1.05, 0.5, 0.42),
                                  vec3(0.55, 0.95, 0.8), vec3(1.2, 1.12, 1.0), vec3(0.62, 0.66, 0.78));

void main() {
  vec4 world = model * vec4(position, 1.0);
  vec4 view = cam * world;
  world_position = world.xyz;
  // Models are moved, turned and scaled evenly, so the model's upper 3x3 carries normals too.
  world_normal = mat3(model) * normal;
  uv = texcoord;
  // The eye in world space, from the view matrix (a rotation and a translation).
  eye_position = -transpose(mat3(cam)) * cam[3].xyz;
  gl_Position = pm * view;
  clip_y = gl_Position.y;

  bool night = lightpos.z > -11.0;
  int material = int(clamp(floor(texcoord.y / material_step + 0.5), 0.0, 11.0));

  // The atlas: the hall's stone in one row of 512 x 512 repeats, the city's four rows of 256.
  float rows = night ? 4.0 : 1.0;

  // The hall: a floor tile's model places it; its right-hand panel's u is 8 on from its left-hand
  // one's. Each panel's stone a little warmer or paler, its inlaid cube in a stone of its own.
  vec2 cell = floor(model[3].xz / vec2(8.0, -4.0) + 0.5);
  vec2 panel = vec2(2.0 * cell.x + step(4.0, texcoord.x), cell.y + 16.0 * step(5.0, world.y));
  float h1 = hash(panel);
  float h2 = fract(h1 * 7.31 + 0.5 * panel.y * 0.618);
  int pick = int(h1 * 5.999);
  vec3 stone = vec3(1.03, 0.97, 0.9) * (0.9 + 0.16 * h2) + vec3(0.03, 0.0, -0.03) * h1;

  // The city: the avenue's lamps, every 24 units on both sides, pool warm light on what stands near
  // the nearer row of them.
  // The city's models only move and turn, so the normal keeps its unit length.
  float lamp_z = 36.0 - 24.0 * floor((36.0 - world.z) / 24.0 + 0.5);
  vec3 to_lamp = vec3(world.x < -5.0 ? -16.2 : 6.2, 3.2, lamp_z) - world.xyz;
  float d2 = dot(to_lamp, to_lamp);
  float pool = max(dot(world_normal, to_lamp) * inversesqrt(d2), 0.0) / (1.0 + d2 * 0.03);
  bool on_avenue = night && world.z > -545.0 && world.z < 42.0 && world.x > -30.0 && world.x < 20.0;
  lamp_light = on_avenue ? vec3(1.0, 0.6, 0.28) * (pool * 1.5) : vec3(0.0);

  // The city's materials at night, by number (tools/meshgen/show_meshes.h), worked out with
  // selections: concrete (0), tower walls with lit windows (1), asphalt (2), the city floor with lit
  // streets (3), cyan strips (4), sodium lamp heads (5), red beacons (6), a magenta light (7), brass
  // rings (8), cyan and magenta neon gates (9, 10) and fences painted in a run of colours (11).
  float m = float(material);
  vec3 paint = 0.42 + 0.6 * abs(fract(texcoord.x * 0.035 + vec3(0.0, 0.33, 0.67)) - 0.5);
  vec3 neon = m == 9.0 ? vec3(0.25, 0.85, 1.15) : vec3(1.1, 0.28, 0.9);
  bool gate = m == 9.0 || m == 10.0;
  vec3 city = m == 1.0 ? vec3(0.42, 0.45, 0.55)
              : m == 2.0 ? vec3(0.85, 0.85, 0.9)
              : m == 3.0 ? vec3(0.4, 0.4, 0.46)
              : m == 8.0 ? vec3(1.1, 0.8, 0.42)
              : m == 11.0 ? paint
              : gate ? vec3(0.3, 0.32, 0.38)
                     : vec3(0.5, 0.52, 0.58);
  vec3 city_inlay = m == 1.0 ? vec3(0.1) : m == 3.0 ? vec3(0.2) : city;
  vec3 city_inlay_glow = m == 1.0 ? vec3(0.8) : m == 3.0 ? vec3(1.0) : gate ? neon * 0.35 : vec3(0.0);
  vec4 city_glow = m == 4.0 ? vec4(0.35, 1.2, 1.45, 0.0)
                   : m == 5.0 ? vec4(1.6, 1.05, 0.5, 0.0)
                   : m == 6.0 ? vec4(1.5, 0.22, 0.16, 0.0)
                   : m == 7.0 ? vec4(1.4, 0.3, 1.1, 0.0)
                   : m == 8.0 ? vec4(0.05, 0.035, 0.015, 3.0)
                   : gate ? vec4(neon * 0.1, 7.0)
                          : vec4(0.0);

  base_tint = night ? city : stone;
  inlay_tint = night ? city_inlay : hall_inlay[pick] * (0.85 + 0.3 * h2);
  inlay_glow = night ? vec4(city_inlay_glow, m == 8.0 ? 4.0 : 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
  glow = night ? city_glow : vec4(0.0);
  float row = night ? (m == 1.0 ? 1.0 : m == 2.0 ? 3.0 : m == 3.0 ? 2.0 : 0.0) : 0.0;
  // The movement's light: the hall's warm light at "lightpos" with cool shadows and an amber haze; at
  // night a cool lamp on the eye, moonlight, and a blue-violet fog.
  light_position = night ? eye_position + vec3(0.0, 1.5, 0.0) : lightpos;
  light_colour = night ? vec3(0.75, 0.82, 1.0) : vec3(1.0, 0.84, 0.64);
  shade_colour = night ? vec3(0.4, 0.5, 0.9) : vec3(0.56, 0.7, 1.0);
  light_terms = night ? vec4(484.0, 0.0, 0.16, 0.12) : vec4(400.0, 0.55, 0.2, 0.18);
  fog_colour = night ? vec3(0.1, 0.09, 0.2) : vec3(0.17, 0.11, 0.08);
  atlas = vec4(row / rows, 1.0 / rows, night ? vec2(256.0) : vec2(512.0));
  // The hall's pictures keep their lines at least six texels wide and its far pillars carry bands that
  // read; the city's lit windows flicker sooner, so its detail gives way sooner.
  float detail_reach = night ? 0.6 : 1.0;
  detail_fade = vec2(detail_reach, 1.0 / (6.5 * detail_reach));
  far_colour = textureLod(tex, vec2(0.75, (row + 0.5) / rows), 0.0);

  // The flight ends climbing out of the city, higher than it flies anywhere else: its light goes
  // out as it rises, down to a faint blue-black of its own that the composite does not take for sky.
  float dusk = night ? smoothstep(13.0, 31.0, eye_position.y) : 0.0;
  float lit_share = 1.0 - dusk;
  light_colour *= lit_share;
  shade_colour *= lit_share;
  lamp_light *= lit_share;
  inlay_glow.rgb *= lit_share;
  fog_colour = mix(fog_colour, vec3(0.0), dusk);
  glow = mix(glow, vec4(0.009, 0.009, 0.014, 0.0), dusk);
}
