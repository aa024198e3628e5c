// Composite vertex shader: the screen quad over the whole viewport at depth 0, which passes the depth
// test against a freshly cleared depth buffer.
#version 150
#extension GL_ARB_explicit_attrib_location : require

layout(location = 0) in vec2 corner;

out vec2 uv;

void main() {
  uv = corner * 0.5 + 0.5;
  gl_Position = vec4(corner, 0.0, 1.0);
}
