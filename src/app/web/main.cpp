// Entry in the browser: the page calls main when the viewer presses Play (browsers start sound only
// after a click), or with "--still T" to draw one frame and hold it; "--from S" starts the show at S
// seconds of music. The canvas's drawing buffer follows its size in device pixels (page_fit_canvas), and
// the show is drawn at it. The frame function is the
// desktop loop's body under emscripten_set_main_loop; at the end of the show the page offers Play again.
#include <cstdio>
#include <cstring>
#include <vector>

#include <emscripten.h>
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "app/frame_loop.h"
#include "app/start_up.h"
#include "gpu/graphics.h"
#include "audio/music_start.h"

// The page's side (web/page/show.js).
EM_JS(void, page_show_ended, (), {
  if (Module.onShowEnded) Module.onShowEnded();
});
EM_JS(void, page_frame_drawn, (double music_time), {
  if (Module.onFrameDrawn) Module.onFrameDrawn(music_time);
});
// emscripten's GLFW listens for gamepads from glfwInit on, and a listener sets the browser polling them
// (Chromium: a thread of its own at about 1 % of a core, all through the show); the show reads no
// joystick.
EM_JS(void, page_ignore_gamepads, (), {
  window.removeEventListener("gamepadconnected", GLFW.onGamepadConnected, true);
  window.removeEventListener("gamepaddisconnected", GLFW.onGamepadDisconnected, true);
});
// Nor does it read a key in the browser: the page has them (F, Escape, and Tab, Enter and Space for its
// buttons). emscripten's GLFW listens for keys on the whole window and cancels Tab (and Backspace), so
// that the keyboard could not leave the canvas for the page's buttons.
EM_JS(void, page_keeps_the_keys, (), {
  window.removeEventListener("keydown", GLFW.onKeydown, true);
  window.removeEventListener("keypress", GLFW.onKeyPress, true);
  window.removeEventListener("keyup", GLFW.onKeyup, true);
});
EM_JS(void, page_still_ready, (const unsigned char* rgba, int width, int height), {
  if (Module.onStillReady) Module.onStillReady(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
});
// The canvas's drawing buffer follows its size on the page in device pixels (CSS size times
// devicePixelRatio: a phone's 3, a 4K monitor's 2), at most 3840x2160 with the shape kept, through
// resizes, rotation and full screen. Returns width * 65536 + height of the buffer.
EM_JS(int, page_fit_canvas, (), {
  const canvas = Module.canvas;
  const box = canvas.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  let width = Math.round(box.width * ratio);
  let height = Math.round(box.height * ratio);
  const shrink = Math.min(1, 3840 / Math.max(width, 1), 2160 / Math.max(height, 1));
  if (shrink < 1) {
    width = Math.min(3840, Math.round(width * shrink));
    height = Math.min(2160, Math.round(height * shrink));
  }
  // Hidden or not laid out yet: the buffer keeps its size.
  if (width < 1 || height < 1) return canvas.width * 65536 + canvas.height;
  if (canvas.width != width) canvas.width = width;
  if (canvas.height != height) canvas.height = height;
  return width * 65536 + height;
});

namespace {

// Everything the show keeps between animation frames.
struct WebShow {
  GLFWwindow* window = nullptr;
  MusicPlayback music;
  uint32_t position = 0;
} show;

void start_music() {
  show.music = audio_start_music("data/whathappened.mp3");
  show.position = 0;
}

void stop_music() {
  audio_stop_music(&show.music);
  show = WebShow{show.window};
}

// The buffer at the canvas's device pixels, and the show drawn at them; true when the size changed.
int canvas_width = 0, canvas_height = 0;

bool fit_canvas() {
  const int packed = page_fit_canvas();
  const bool changed = packed / 65536 != canvas_width || packed % 65536 != canvas_height;
  canvas_width = packed / 65536;
  canvas_height = packed % 65536;
  set_window_framebuffer_size(canvas_width, canvas_height);
  return changed;
}

void run_frame() {
  fit_canvas();
  audio_system_update(show.music.system);
  audio_channel_get_position(show.music.channel, &show.position, AUDIO_TIMEUNIT_MS);
  const double music_time = music_time_from_position(show.position);
  // Told before drawing, so that the page's clock reading goes with the moment the position was read.
  if (choose_frame(music_time).kind != FrameKind::close) page_frame_drawn(music_time);
  if (draw_frame(music_time) == FrameKind::close) glfwSetWindowShouldClose(show.window, 1);
  glfwSwapBuffers(show.window);
  glfwPollEvents();
  if (glfwWindowShouldClose(show.window)) {
    emscripten_cancel_main_loop();
    stop_music();
    glfwSetWindowShouldClose(show.window, 0);
    page_show_ended();
  }
}

// From start_ms of music: 0 for the show; a later start is for trying out its end.
void play(uint32_t start_ms) {
  start_music();
  if (start_ms > 0) {
    audio_channel_set_position(show.music.channel, start_ms, AUDIO_TIMEUNIT_MS);
    start_drawing_at(music_time_from_position(start_ms));
  }
  emscripten_set_main_loop(run_frame, 0, 0);
}

// The still's music time, in the whole milliseconds of the show's clock.
double still_time = 0;

// The still at the canvas's size, drawn again whenever that changes; the page gets each one.
void draw_still_frame() {
  if (!fit_canvas()) return;
  start_drawing_at(still_time);
  draw_frame(still_time);
  std::vector<unsigned char> rgba(static_cast<size_t>(canvas_width) * canvas_height * 4);
  glReadPixels(0, 0, canvas_width, canvas_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  page_still_ready(rgba.data(), canvas_width, canvas_height);
}

void draw_still(uint32_t ms) {
  still_time = music_time_from_position(ms);
  draw_still_frame();
  emscripten_set_main_loop(draw_still_frame, 0, 0);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void marrowick_play_again() { play(0); }

int main(int argc, char** argv) {
  if (!glfwInit()) {
    std::fprintf(stderr, "marrowick: cannot initialise GLFW\n");
    return 1;
  }
  page_ignore_gamepads();
  page_keeps_the_keys();
  // The page behind the canvas is black; the picture has no use for an alpha channel.
  glfwWindowHint(GLFW_ALPHA_BITS, 0);
  show.window = glfwCreateWindow(render_width, render_height, "Marrowick", nullptr, nullptr);
  if (!show.window) {
    std::fprintf(stderr, "marrowick: this browser gives no WebGL 2 context\n");
    return 1;
  }
  glfwMakeContextCurrent(show.window);
  start_graphics_or_exit();
  // A shader that does not build stops the show as on the desktop: the page shows its line on the
  // failure card instead of a blank canvas.
  require_show_programs_or_exit();

  // The page checks the time before it calls; a time that gets past it still stops here, named.
  const bool still = argc == 3 && std::strcmp(argv[1], "--still") == 0;
  const bool from = argc == 3 && std::strcmp(argv[1], "--from") == 0;
  uint32_t ms = 0;
  if (still || from) {
    if (const char* problem = parse_music_ms(argv[2], show_last_ms, &ms)) {
      std::fprintf(stderr, "marrowick: %s '%s' is not a music time: %s (seconds from 0 up to but not including %.3f)\n",
                   argv[1], argv[2], problem, show_end);
      return 2;
    }
  }
  if (still)
    draw_still(ms);
  else
    play(ms);
  return 0;
}
