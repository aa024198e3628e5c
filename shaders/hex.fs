// Scene fragment shader: the texture on unit 0 lit by a point light at "lightpos" with a soft falloff,
// a little ambient and sky light so nothing drops to black, two-sided so that a tile reads as well from
// below as from above, and fog that fades the distance into the black clear colour.
// It runs for most pixels three times a frame in a software rasteriser, so it keeps to products and
// inverse square roots: no pow, one exp, no square root or length.
#version 150

uniform sampler2D tex;
uniform vec3 lightpos;

in vec3 world_position;
in vec3 world_normal;
in vec2 uv;
flat in vec3 eye_position;

out vec4 frag_colour;

const float ambient = 0.20;
const float light_reach = 20.0;   // distance at which the point light has fallen to half
const float far_light = 0.55;     // share of the light that reaches any distance, as from its direction
const float fog_distance = 210.0; // distance at which the fog has taken about two thirds
const vec3 light_colour = vec3(1.0, 0.93, 0.82);
const vec3 shade_colour = vec3(0.72, 0.82, 1.0);

void main() {
  vec3 albedo = texture(tex, uv).rgb;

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

  vec3 to_light = lightpos - world_position;
  float light_distance_squared = dot(to_light, to_light);
  vec3 l = to_light * inversesqrt(max(light_distance_squared, 1e-8));
  float near = 1.0 / (1.0 + light_distance_squared / (light_reach * light_reach));
  // Partly wrapped round the shape, so that faces turned a little away from the light still model.
  float facing = dot(n, l);
  float half_facing = facing * 0.5 + 0.5;
  float wrapped = mix(max(facing, 0.0), half_facing * half_facing, 0.4);
  float diffuse = wrapped * (far_light + (1.0 - far_light) * near);
  vec3 h = normalize(l + to_eye);
  // The 40th power of the highlight's cosine, by squaring: 40 = 32 + 8.
  float s = max(dot(n, h), 0.0);
  s *= s;
  s *= s;
  float s8 = s * s;
  s = s8 * s8;
  s *= s;
  float specular = s * s8 * (0.1 + 0.9 * near) * 0.4;

  // A soft light from the viewer's side keeps faces turned away from the point light readable.
  float fill = 0.18 * n_dot_eye;
  // Sky above, dimmer below: the two layers of a floor read differently.
  float sky = 0.08 * (0.5 + 0.5 * n.y);

  // A cool rim on edges that turn away from the viewer sets shapes off against the dark.
  float edge = 1.0 - n_dot_eye;
  float rim = edge * edge * edge * 0.35;

  vec3 lit = albedo * (shade_colour * (ambient + sky + fill + rim) + light_colour * 1.2 * diffuse) +
             light_colour * specular;
  // A soft shoulder instead of a hard clip where the light is close.
  lit = lit / (1.0 + 0.2 * lit);

  // exp(-(d / fog_distance)^2), from the squared distance to the eye.
  float fog = 1.0 - exp(-eye_distance_squared / (fog_distance * fog_distance));
  frag_colour = vec4(mix(lit, vec3(0.0), fog), 1.0);
}
