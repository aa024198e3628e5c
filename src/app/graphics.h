// Graphics start-up and the process-wide GL objects and assets that the sequences draw with.
#pragma once

#include <GL/glew.h>

struct Mesh;
struct GLFWwindow;

struct RenderTarget {
  GLuint framebuffer;
  GLuint colour_texture;
  GLuint depth_renderbuffer;
};

struct FullscreenQuad {
  GLuint vertex_array;
  GLuint buffer;
};

constexpr int render_width = 1280;
constexpr int render_height = 720;

extern GLuint scene_program;
extern GLuint composite_program;
extern Mesh* mesh_hexagon;
extern Mesh* mesh_hexagon2;
extern Mesh* mesh_slats;
extern Mesh* mesh_crossroad;
extern Mesh* mesh_ring1;
extern Mesh* mesh_ring2;
extern Mesh* mesh_ring3;
extern Mesh* mesh_ring4;
extern Mesh* mesh_ring5;
extern Mesh* mesh_floor;
extern Mesh* mesh_columns;
extern GLuint tex_greys;
extern GLuint tex_cube;
extern GLuint tex_credits;
extern GLuint tex_texts;
extern GLuint tex_logo;
extern GLuint tex_zero;
extern float projection_matrix[16];
extern RenderTarget render_targets[3];
extern FullscreenQuad fullscreen_quad;

// Needs the window's context current. Loads every asset and builds every GL object of the show.
// Ends the process with status 1, after one line on standard error, when the driver lacks an entry
// point that the show calls.
void init_graphics();
// The name of the first GL entry point above OpenGL 1.1 that the show calls and the loader did not
// find, or null when there is none.
const char* missing_gl_entry_point();

// Binds the quad's vertex array and buffer and draws it as a triangle fan of 4 vertices.
void draw_fullscreen_quad();

// The show's one perspective matrix (35 degrees vertical, aspect 1.777777, near 0.1, far 1500).
void build_projection_matrix(float m[16]);

// The window's picture is drawn into the largest 16:9 rectangle centred in the window's framebuffer.
struct Viewport {
  int x, y, width, height;
};
Viewport letterbox_viewport(int framebuffer_width, int framebuffer_height);
// Follows the window's framebuffer size (GLFW's framebuffer-size callback) for window_viewport().
void watch_window_framebuffer(GLFWwindow* window);
// The viewport of the window's pass: (0, 0, 1280, 720) on a 1280x720 framebuffer.
Viewport window_viewport();
