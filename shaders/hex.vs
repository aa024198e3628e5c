// Scene vertex shader: places a mesh vertex with model, view ("cam") and projection ("pm"), and hands
// the world position, normal and texture coordinate on for lighting.
#version 150
#extension GL_ARB_explicit_attrib_location : require

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 colour;  // part of every mesh; the texture gives the colour
layout(location = 3) in vec2 texcoord;

uniform mat4 pm;
uniform mat4 cam;
uniform mat4 model;

out vec3 world_position;
out vec3 world_normal;
out vec2 uv;
flat out vec3 eye_position;

void main() {
  vec4 world = model * vec4(position, 1.0);
  vec4 view = cam * world;
  world_position = world.xyz;
  // Models are moved, turned and scaled evenly, so the model's upper 3x3 carries normals too.
  world_normal = mat3(model) * normal;
  uv = texcoord;
  // The eye in world space, from the view matrix (a rotation and a translation). It is the same for
  // every vertex and fragment, so it is worked out once a vertex rather than once a fragment.
  eye_position = -transpose(mat3(cam)) * cam[3].xyz;
  gl_Position = pm * view;
}
