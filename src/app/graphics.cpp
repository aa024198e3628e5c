// Placeholder until graphics start-up lands.
#include "app/graphics.h"
#include <GLFW/glfw3.h>
GLuint scene_program, composite_program;
Mesh *mesh_hexagon, *mesh_hexagon2, *mesh_slats, *mesh_crossroad, *mesh_ring1, *mesh_ring2, *mesh_ring3,
    *mesh_ring4, *mesh_ring5, *mesh_floor, *mesh_columns;
GLuint tex_greys, tex_cube, tex_credits, tex_texts, tex_logo, tex_zero;
float projection_matrix[16];
RenderTarget render_targets[3];
FullscreenQuad fullscreen_quad;
void init_graphics() {}
void build_projection_matrix(float m[16]) { for (int i = 0; i < 16; ++i) m[i] = 0; }
Viewport letterbox_viewport(int, int) { return {0, 0, render_width, render_height}; }
void watch_window_framebuffer(GLFWwindow*) {}
Viewport window_viewport() { return {0, 0, render_width, render_height}; }
