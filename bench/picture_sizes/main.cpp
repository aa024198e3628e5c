// Picture sizes: frames per second of each sequence drawn at 1280x720, 1920x1080 and 3840x2160 (the
// show draws at the size of the picture it is shown at), with the processor time a frame and a
// million pixels. Each frame is drawn into a framebuffer of that size and finished (glFinish), as the
// window pass would draw it, without the buffer swap.
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bench/picture_sizes/bench_picture_sizes [SAMPLES]
//   (from the repository root; 40 samples a sequence and size unless told; taskset -c 0-1 for a
//   2-core machine's figures)
// Processor time counts llvmpipe's threads too.
#include <cstdio>
#include <cstdlib>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "app/frame_loop.h"
#include "app/start_up.h"
#include "gpu/graphics.h"
#include "show/first_sequence.h"
#include "show/show_times.h"
#include "../bench_clock.h"

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 40;
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(1280, 720, "bench_picture_sizes", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  watch_window_framebuffer(window);
  start_graphics_or_exit();

  const struct { int width, height; } sizes[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};
  std::printf("%-16s %10s %8s %14s %12s %16s\n", "sequence", "size", "fps", "ms a frame", "cpu ms", "cpu ms / Mpixel");
  for (const auto& size : sizes) {
    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.width, size.height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    set_picture_framebuffer(framebuffer, size.width, size.height);
    const double megapixels = size.width * static_cast<double>(size.height) / 1e6;
    const struct {
      const char* name;
      double from, to;
    } sequences[] = {{"first sequence", 0.0, second_sequence_start},
                     {"second sequence", second_sequence_start, show_end}};
    for (const auto& sequence : sequences) {
      // One frame first, so that the targets have this size before the clock starts.
      if (sequence.from > 0) carry_over_first_sequence_state();
      draw_frame(sequence.from + 0.5);
      glFinish();
      const double wall0 = monotonic_ms(), cpu0 = process_cpu_ms();
      for (int i = 0; i < samples; ++i) {
        draw_frame(sequence.from + (sequence.to - sequence.from) * (i + 0.5) / samples);
        glFinish();
      }
      const double wall = (monotonic_ms() - wall0) / samples, cpu = (process_cpu_ms() - cpu0) / samples;
      char size_text[32];
      std::snprintf(size_text, sizeof size_text, "%dx%d", size.width, size.height);
      std::printf("%-16s %10s %8.1f %14.1f %12.1f %16.1f\n", sequence.name, size_text, 1000.0 / wall, wall, cpu,
                  cpu / megapixels);
      std::fflush(stdout);
    }
    set_picture_framebuffer(0, 1280, 720);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
  }
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
