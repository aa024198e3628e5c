// The process-wide GL objects that the sequences draw with, in one struct made once by graphics
// start-up: the two programs, the meshes, the textures, the projection, the render targets and the
// screen quad. Everything here needs the window's context current.
#pragma once

#include <string>

#include <GL/glew.h>

struct Mesh;

struct RenderTarget {
  GLuint framebuffer;
  GLuint colour_texture;
  GLuint depth_renderbuffer;
};

struct FullscreenQuad {
  GLuint vertex_array;
  GLuint buffer;
};

// The show's own size: the picture it was made at, and the 720 lines in which the composite counts
// whatever of its look is measured in pixels (glow, channel split, scanlines).
constexpr int render_width = 1280;
constexpr int render_height = 720;

struct GpuObjects {
  GLuint scene_program;
  GLuint composite_program;
  // Vertex shader first; kept beside each program for the life of the process.
  GLuint scene_shaders[2];
  GLuint composite_shaders[2];
  Mesh* mesh_hexagon;
  Mesh* mesh_hexagon2;
  Mesh* mesh_slats;
  Mesh* mesh_crossroad;
  Mesh* mesh_ring1;
  Mesh* mesh_ring2;
  Mesh* mesh_ring3;
  Mesh* mesh_ring4;
  Mesh* mesh_ring5;
  Mesh* mesh_floor;
  Mesh* mesh_columns;
  GLuint tex_greys;
  GLuint tex_cube;
  GLuint tex_credits;
  GLuint tex_texts;
  GLuint tex_logo;
  GLuint tex_zero;
  // The overlays drawn at 3840x2160, for pictures of more than 720 lines.
  GLuint tex_credits_2160;
  GLuint tex_texts_2160;
  GLuint tex_logo_2160;
  GLuint tex_zero_2160;
  // The show's perspective (show/matrix.h), filled by start_graphics_or_exit.
  float projection_matrix[16];
  RenderTarget render_targets[3];
  // The pixel size the render targets' storage has now: the picture's (see fit_render_targets).
  int target_width;
  int target_height;
  FullscreenQuad fullscreen_quad;
};

extern GpuObjects gpu;

// Needs the window's context current; runs once. Initialises the loader, sets the fixed GL state, loads
// every file of the asset manifest in its order (the camera path among them) and
// builds the render targets and the screen quad. A file that cannot be read or holds an error, or a
// driver that lacks an entry point the show calls, stops it: it returns false with error set to the
// one line to print, and the caller (an entry) ends the process.
bool init_graphics(std::string* error);
// After init_graphics: whether both of the show's programs were built from both of their shaders (a
// program links from its vertex shader alone, and draws white). Start-up goes on without a
// program (the preview keeps drawing and shows the error until a save builds one); the show stops
// instead. False with error set to one line about the first shader file that failed, in the
// manifest's order: what is wrong with it ("cannot open: ...", or "does not compile" and the first
// line of the driver's log), or the pair that does not link or validate. The line comes from
// rebuilding the failed program (build_program), which start-up's own steps have printed about on
// standard output already.
bool start_up_programs_built(std::string* error);
// The name of the first GL entry point above OpenGL 1.1 that the show calls and the loader did not
// find, or null when there is none.
const char* missing_gl_entry_point();

// Binds the quad's vertex array and buffer and draws it as a triangle fan of 4 vertices.
void draw_fullscreen_quad();

// The window's picture is drawn into the largest 16:9 rectangle centred in the window's framebuffer.
struct Viewport {
  int x, y, width, height;
};
Viewport letterbox_viewport(int framebuffer_width, int framebuffer_height);
// The window framebuffer's size in pixels, as the window reports it (1280x720 until told).
void set_window_framebuffer_size(int width, int height);
// The framebuffer that the window's pass (the composite) draws into, and its size: the window's (0)
// unless told; the video export names one of its own, at the size it encodes or a multiple of it.
void set_picture_framebuffer(GLuint framebuffer, int width, int height);
GLuint picture_framebuffer();
// The viewport of the window's pass: (0, 0, 1280, 720) on a 1280x720 framebuffer.
Viewport window_viewport();

// Gives the three render targets the pixel size of the letterboxed picture, so that the scene is drawn
// at the size it is shown at and the composite samples it texel for texel. The targets' storage is
// made again (same objects, new size) only when the size changes; an empty picture (a minimised
// window) keeps the size they have. Each sequence calls it first in every frame.
void fit_render_targets(const Viewport& picture);

// The overlays for the picture the targets hold now: the 1280x720 ones up to 720 lines, the
// 3840x2160 ones above, so that text stays sharp on large pictures; the composite filters whichever
// it takes down to the picture's pixels.
struct Overlays {
  GLuint credits, texts, logo, zero;
};
Overlays current_overlays();
