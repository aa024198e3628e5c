// Scene fragment shader: the material that the vertex shader chose, from its row of the texture on unit
// 0, lit by a point light with a soft falloff (the hall's light at "lightpos", at night a lamp on the
// eye), a little ambient and sky light so nothing drops to black, two-sided so that a tile reads as
// well from below as from above, and fog in the movement's colour.
//
// Calm distance without mipmaps: where a texel becomes smaller than a pixel (screen-space derivatives
// of the texture coordinate, counted in pixels of the 720-line picture so that larger pictures show
// the same) the texture's detail fades into its average, which the vertex shader
// reads from the row's low-passed copy; the pictures keep their fine lines a few texels wide, so that
// they hold still until then.
//
// It runs for most pixels three times a frame in a software rasteriser, which works through every
// branch for every pixel: so it keeps to products, inverse square roots and one exp, and whatever is
// the same over a triangle comes from the vertex shader.
#version 150

uniform sampler2D tex;

in vec3 world_position;
in vec3 world_normal;
in vec2 uv;
in float clip_y;
in vec3 lamp_light;
flat in vec3 eye_position;
flat in vec3 base_tint;
flat in vec3 inlay_tint;
flat in vec4 inlay_glow;
flat in vec4 glow;
flat in vec4 atlas;
flat in vec4 far_colour;
flat in vec2 detail_fade;
flat in vec3 light_position;
flat in vec3 light_colour;
flat in vec3 shade_colour;
flat in vec4 light_terms;  // the light's reach squared, the share of it at any distance, ambient, fill
flat in vec3 fog_colour;

out vec4 frag_colour;

const float fog_distance = 220.0;  // distance at which the fog has taken about two thirds

void main() {
  // The material's repeat in its row, kept half a texel inside it so that filtering stays in the row.
  vec2 inset = 0.5 / atlas.zw;
  vec2 repeat = clamp(fract(uv), inset, 1.0 - inset);
  vec2 p = vec2(0.5 * repeat.x, atlas.x + atlas.y * repeat.y);
  // Texels to a pixel of the 720-line picture, so that the detail fades where it does at 1280x720 at
  // every size: the height in normalised device coordinates, clip y / w (and gl_FragCoord.w is 1 / w),
  // changes by 2 / (the picture's height) a pixel.
  float lines_over_720 = 2.0 / (720.0 * abs(dFdy(clip_y * gl_FragCoord.w)) + 1e-12);
  vec2 texels = fwidth(uv) * atlas.zw * lines_over_720;
  // smoothstep(reach, 7.5 reach, texels), with the division done once a vertex.
  float fade = clamp((max(texels.x, texels.y) - detail_fade.x) * detail_fade.y, 0.0, 1.0);
  vec4 s = mix(texture(tex, p), far_colour, fade * fade * (3.0 - 2.0 * fade));
  float inlay = 1.0 - s.a;
  vec3 albedo = s.rgb * mix(base_tint, inlay_tint, inlay);

  vec3 eye_offset = eye_position - world_position;
  float eye_distance_squared = dot(eye_offset, eye_offset);
  vec3 to_eye = eye_offset * inversesqrt(max(eye_distance_squared, 1e-8));
  // A mesh without normals still gets lit, as if it faced the viewer.
  float normal_squared = dot(world_normal, world_normal);
  vec3 n = normal_squared > 1e-12 ? world_normal * inversesqrt(normal_squared) : to_eye;
  float n_dot_eye = dot(n, to_eye);
  if (n_dot_eye < 0.0) {
    n = -n;
    n_dot_eye = -n_dot_eye;
  }

  vec3 to_light = light_position - world_position;
  float light_distance_squared = dot(to_light, to_light);
  vec3 l = to_light * inversesqrt(max(light_distance_squared, 1e-8));
  float near = 1.0 / (1.0 + light_distance_squared / light_terms.x);
  // Partly wrapped round the shape, so that faces turned a little away from the light still model.
  float facing = dot(n, l);
  float half_facing = facing * 0.5 + 0.5;
  float wrapped = mix(max(facing, 0.0), half_facing * half_facing, 0.4);
  float diffuse = wrapped * (light_terms.y + (1.0 - light_terms.y) * near);
  // The highlight's cosine, n . normalize(l + to_eye), from the two cosines already known: l and
  // to_eye are unit vectors, so |l + to_eye|^2 = 2 + 2 l . to_eye. Then its 40th power, by squaring:
  // 40 = 32 + 8.
  float sp = max((facing + n_dot_eye) * inversesqrt(max(2.0 + 2.0 * dot(l, to_eye), 1e-8)), 0.0);
  sp *= sp;
  sp *= sp;
  float s8 = sp * sp;
  sp = s8 * s8;
  sp *= sp;
  float specular = sp * s8 * (0.1 + 0.9 * near) * 0.4 * inlay_glow.w;

  // A soft light from the viewer's side keeps faces turned away from the light readable; sky above,
  // dimmer below, so that the two layers of a floor read differently.
  float fill = light_terms.w * n_dot_eye;
  float sky = 0.08 * (0.5 + 0.5 * n.y);
  // A cool rim on edges that turn away from the viewer sets shapes off against the dark.
  float edge = 1.0 - n_dot_eye;
  float edge2 = edge * edge;
  float rim = edge2 * edge * 0.35;

  vec3 lit = albedo * (shade_colour * (light_terms.z + sky + fill + rim) + light_colour * 1.2 * diffuse + lamp_light) +
             light_colour * specular + s.rgb * inlay * inlay_glow.rgb + glow.rgb * (1.0 + glow.w * edge2);
  // A soft shoulder instead of a hard clip where the light is close.
  lit = lit / (1.0 + 0.2 * lit);

  // exp(-(d / fog_distance)^2), from the squared distance to the eye.
  float fog = 1.0 - exp(-eye_distance_squared / (fog_distance * fog_distance));
  frag_colour = vec4(mix(lit, fog_colour, fog), 1.0);
}
