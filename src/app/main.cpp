// Process entry: the window, graphics start-up, the music, and the frame loop clocked by the music.
// For trying the show out, like the web page's: "--from S" starts the music at S seconds (to see the
// end without waiting for it), "--still T" draws the frame at music time T, without music, until Escape;
// "--version" says which release this is.
// Escape, the end of the music or (on Linux) SIGINT, SIGTERM or SIGHUP close the window; then the desktop
// has its mode back, the sound is released and the process ends.
// Before them, "--window" opens a resizable window instead of full screen, and "--native" goes full
// screen at the monitor's current mode (app/window_mode.h); F11 or Alt+Enter toggles full screen.
#include <cstdio>
#include <cstring>
#include <string>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "app/entry_platform.h"
#include "app/frame_loop.h"
#include "app/start_up.h"
#include "app/window_mode.h"
#include "gpu/asset_prefetch.h"
#include "gpu/graphics.h"
#include "audio/music_start.h"

namespace {

// GLFW reports why a call failed through this callback; the entry prints it when a failure ends the run.
char last_glfw_error[512] = "no description";

void keep_glfw_error(int /*code*/, const char* description) {
  std::snprintf(last_glfw_error, sizeof last_glfw_error, "%s", description ? description : "no description");
}

// A request to end from outside the window (a signal) closes it as Escape does: from the loop, not
// from the signal's handler.
void close_on_end_request(GLFWwindow* window) {
  if (end_requested()) glfwSetWindowShouldClose(window, 1);
}

// Escape ends it; the frame is drawn anew each pass, as the frame renderer draws it.
void hold_still(GLFWwindow* window, uint32_t ms) {
  const double music_time = music_time_from_position(ms);
  start_drawing_at(music_time);
  close_on_end_request(window);
  while (!glfwWindowShouldClose(window)) {
    draw_frame(music_time);
    glfwSwapBuffers(window);
    glfwPollEvents();
    close_on_end_request(window);
  }
}

const char* const music_path = "data/whathappened.mp3";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("marrowick %s\n", MARROWICK_VERSION);
    return 0;
  }
  enter_show_folder();
  uint32_t from_ms = 0, still_ms = 0;
  WindowMode window_mode = WindowMode::full_screen;
  if (argc > 1 && parse_window_mode(argv[1], &window_mode)) {
    --argc;
    ++argv;
  }
  const bool still = argc == 3 && std::strcmp(argv[1], "--still") == 0;
  const char* problem = nullptr;
  if (argc == 3 && (still || std::strcmp(argv[1], "--from") == 0))
    problem = parse_music_ms(argv[2], show_last_ms, still ? &still_ms : &from_ms);
  else if (argc > 1)
    problem = "";
  if (problem) {
    // One line: the usage, and what is wrong with the time when that was it.
    const std::string why = *problem ? std::string(" (") + argv[1] + " '" + argv[2] + "': " + problem + ")" : "";
    std::fprintf(stderr,
                 "usage: marrowick [--window | --native] [--from SECONDS | --still SECONDS] | --version, seconds of "
                 "music below %.3f%s\n",
                 show_end, why.c_str());
    return 2;
  }
  watch_end_requests();
  check_music_before_show(music_path);
  // The meshes and textures are read and decoded while GLFW and the window come up.
  start_asset_prefetch();
  glfwSetErrorCallback(keep_glfw_error);
  char line[640];
  if (!glfwInit()) {
    std::snprintf(line, sizeof line, "marrowick: cannot initialise GLFW: %s", last_glfw_error);
    report_stopping_error(line);
    return 1;
  }
  const char* what = "";
  GLFWwindow* window = open_show_window(window_mode, &what);
  if (!window) {
    std::snprintf(line, sizeof line, "marrowick: cannot create %s: %s", what, last_glfw_error);
    report_stopping_error(line);
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSetKeyCallback(window, on_show_key);
  watch_window_framebuffer(window);

  start_graphics_or_exit();
  require_show_programs_or_exit();
  if (still) {
    hold_still(window, still_ms);
    glfwDestroyWindow(window);
    glfwTerminate();
    return end_request_status();
  }

  MusicPlayback music = audio_start_music(music_path);
  if (from_ms > 0) {
    audio_channel_set_position(music.channel, from_ms, AUDIO_TIMEUNIT_MS);
    start_drawing_at(music_time_from_position(from_ms));
  }

  uint32_t position = 0;
  close_on_end_request(window);
  while (!glfwWindowShouldClose(window)) {
    audio_system_update(music.system);
    audio_channel_get_position(music.channel, &position, AUDIO_TIMEUNIT_MS);
    if (draw_frame(music_time_from_position(position)) == FrameKind::close) glfwSetWindowShouldClose(window, 1);
    glfwSwapBuffers(window);
    glfwPollEvents();
    close_on_end_request(window);
  }

  // The full-screen window goes first: GLFW gives the desktop its mode back as it does.
  glfwDestroyWindow(window);
  audio_stop_music(&music);
  glfwTerminate();
  return end_request_status();
}
