// Scene fragment shader: the texture on unit 0 lit by a point light at "lightpos" with a soft falloff,
// a little ambient and sky light so nothing drops to black, two-sided so that a tile reads as well from
// below as from above, and fog that fades the distance into the black clear colour.
#version 150

uniform sampler2D tex;
uniform vec3 lightpos;

in vec3 world_position;
in vec3 world_normal;
in vec3 view_position;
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

  vec3 to_eye = normalize(eye_position - world_position);
  // A mesh without normals still gets lit, as if it faced the viewer.
  vec3 n = dot(world_normal, world_normal) > 1e-12 ? normalize(world_normal) : to_eye;
  if (dot(n, to_eye) < 0.0) n = -n;

  vec3 to_light = lightpos - world_position;
  float light_distance = length(to_light);
  vec3 l = to_light / max(light_distance, 1e-4);
  float near = 1.0 / (1.0 + (light_distance * light_distance) / (light_reach * light_reach));
  // Partly wrapped round the shape, so that faces turned a little away from the light still model.
  float facing = dot(n, l);
  float wrapped = mix(max(facing, 0.0), pow(facing * 0.5 + 0.5, 2.0), 0.4);
  float diffuse = wrapped * (far_light + (1.0 - far_light) * near);
  vec3 h = normalize(l + to_eye);
  float specular = pow(max(dot(n, h), 0.0), 40.0) * (0.1 + 0.9 * near) * 0.4;

  // A soft light from the viewer's side keeps faces turned away from the point light readable.
  float fill = 0.18 * max(dot(n, to_eye), 0.0);
  // Sky above, dimmer below: the two layers of a floor read differently.
  float sky = 0.08 * (0.5 + 0.5 * n.y);

  // A cool rim on edges that turn away from the viewer sets shapes off against the dark.
  float rim = pow(1.0 - max(dot(n, to_eye), 0.0), 3.0) * 0.35;

  vec3 lit = albedo * (shade_colour * (ambient + sky + fill + rim) + light_colour * 1.2 * diffuse) +
             light_colour * specular;
  // A soft shoulder instead of a hard clip where the light is close.
  lit = lit / (1.0 + 0.2 * lit);

  // exp(-(d / fog_distance)^2), from the squared distance: no root and no power per fragment.
  float fog = 1.0 - exp(-dot(view_position, view_position) / (fog_distance * fog_distance));
  frag_colour = vec4(mix(lit, vec3(0.0), fog), 1.0);
}
