// Process entry: the window, graphics start-up, the music, and the frame loop clocked by the music.
#include <cstdio>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "app/frame_loop.h"
#include "app/start_up.h"
#include "gpu/asset_prefetch.h"
#include "gpu/graphics.h"
#include "audio/music_start.h"

namespace {

// GLFW reports why a call failed through this callback; the entry prints it when a failure ends the run.
char last_glfw_error[512] = "no description";

void keep_glfw_error(int /*code*/, const char* description) {
  std::snprintf(last_glfw_error, sizeof last_glfw_error, "%s", description ? description : "no description");
}

}  // namespace

int main() {
  // The meshes and textures are read and decoded while GLFW and the window come up.
  start_asset_prefetch();
  glfwSetErrorCallback(keep_glfw_error);
  if (!glfwInit()) {
    std::fprintf(stderr, "marrowick: cannot initialise GLFW: %s\n", last_glfw_error);
    return 1;
  }
  GLFWwindow* window = glfwCreateWindow(1280, 720, "Marrowick", glfwGetPrimaryMonitor(), nullptr);
  if (!window) {
    std::fprintf(stderr, "marrowick: cannot create the 1280x720 full-screen window: %s\n", last_glfw_error);
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSetKeyCallback(window, on_key);
  watch_window_framebuffer(window);

  start_graphics_or_exit();

  MusicPlayback music = audio_start_music("data/whathappened.mp3");

  uint32_t position = 0;
  while (!glfwWindowShouldClose(window)) {
    audio_system_update(music.system);
    audio_channel_get_position(music.channel, &position, AUDIO_TIMEUNIT_MS);
    if (draw_frame(music_time_from_position(position)) == FrameKind::close) glfwSetWindowShouldClose(window, 1);
    glfwSwapBuffers(window);
    glfwPollEvents();
  }

  glfwDestroyWindow(window);
  audio_stop_music(&music);
  glfwTerminate();
  return 0;
}
