// Start-up figures: the time from the start of a process to the first frame presented, going through the
// show's own start-up (window, graphics start-up, music, first pass of the loop), and the time each
// kind of asset takes to load (shaders, meshes, textures, camera path).
//   bench_startup [RUNS]     (run from the repository root, on a display; 7 runs unless told)
// Each run is a fresh process, started by this one: the clock starts just before the fork, so the
// figures include exec, the dynamic linker and the driver's own start-up. Medians, with the least and
// the most, are printed in milliseconds, with the median processor time of the process (all its
// threads): on a busy machine the wall-clock figures stretch, the processor time much less. A bare
// window that presents one cleared frame is measured in the same runs, for the ratio.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gpu/asset_prefetch.h"
#include "app/frame_loop.h"
#include "app/start_up.h"
#include "gpu/graphics.h"
#include "gpu/asset_manifest.h"
#include "audio/audio.h"
#include "audio/music_start.h"
#include "../bench_clock.h"

namespace {

std::string renderer = "unknown";

struct Samples {
  std::vector<double> wall;
  std::vector<double> cpu;
};
using Figures = std::map<std::string, Samples>;

// The measured runs print "name wall_ms cpu_ms" lines on standard output; the parent reads them.
struct Steps {
  double wall;
  double cpu;
  void step(const char* name) {
    const double wall_now = monotonic_ms(), cpu_now = process_cpu_ms();
    std::printf("%s %.3f %.3f\n", name, wall_now - wall, cpu_now - cpu);
    wall = wall_now;
    cpu = cpu_now;
  }
};

// The show's start-up, call for call as its entry makes it, up to the first buffer swap.
int run_show_startup(double process_start) {
  // Processor time before main (exec, the dynamic linker) is in the first step's figure.
  Steps steps{process_start, 0.0};
  steps.step("exec");
  start_asset_prefetch();
  if (!glfwInit()) return 1;
  steps.step("glfw_init");
  GLFWwindow* window = glfwCreateWindow(1280, 720, "Marrowick", glfwGetPrimaryMonitor(), nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  glfwSetKeyCallback(window, on_key);
  watch_window_framebuffer(window);
  steps.step("window");
  start_graphics_or_exit();
  steps.step("init_graphics");
  const MusicPlayback music = audio_start_music("data/whathappened.mp3");
  AudioSystem* const system = music.system;
  AudioVoice* const channel = music.voice;
  steps.step("audio");
  uint32_t position = 0;
  audio_system_update(system);
  audio_voice_get_position(channel, &position, AUDIO_TIMEUNIT_MS);
  draw_frame(music_time_from_position(position));
  glfwSwapBuffers(window);
  steps.step("first_frame");
  std::printf("total %.3f %.3f\n", steps.wall - process_start, steps.cpu);
  // The second frame, for comparison: what the first one cost over a steady frame.
  audio_system_update(system);
  audio_voice_get_position(channel, &position, AUDIO_TIMEUNIT_MS);
  draw_frame(music_time_from_position(position));
  glfwSwapBuffers(window);
  steps.step("second_frame");
  std::fflush(stdout);
  // The process ends here without the show's shutdown, which is not part of start-up.
  _exit(0);
}

// The least a program can do to show a first frame: GLFW, the same full-screen window, one cleared
// frame presented. The show's start-up is measured against it.
int run_bare_window(double process_start) {
  Steps steps{process_start, 0.0};
  steps.step("exec");
  if (!glfwInit()) return 1;
  steps.step("glfw_init");
  GLFWwindow* window = glfwCreateWindow(1280, 720, "Marrowick", glfwGetPrimaryMonitor(), nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  steps.step("window");
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glfwSwapBuffers(window);
  steps.step("first_frame");
  std::printf("bare_total %.3f %.3f\n", steps.wall - process_start, steps.cpu);
  std::fflush(stdout);
  _exit(0);
}

int fail(const std::string& error) {
  std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
  return 1;
}

// Each kind of asset loaded with the show's loaders, in the show's order, in a fresh context.
int run_asset_kinds() {
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(1280, 720, "Marrowick", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  glewInit();
  std::printf("renderer %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  Steps steps{monotonic_ms(), process_cpu_ms()};
  // The manifest's files in its order, timed by kind (the kinds come one after another).
  const struct {
    const char* step;
    bool (*is)(AssetKind);
  } kinds[] = {
      {"shaders", [](AssetKind k) { return k == AssetKind::scene_program || k == AssetKind::composite_program; }},
      {"meshes", [](AssetKind k) { return k == AssetKind::mesh; }},
      {"textures", [](AssetKind k) { return k == AssetKind::texture; }},
      {"camera_path", [](AssetKind k) { return k == AssetKind::camera_path; }},
  };
  std::string error;
  for (const auto& kind : kinds) {
    for (const AssetFile& file : asset_manifest) {
      if (kind.is(file.kind) && !load_asset(file, &error)) return fail(error);
    }
    glFinish();
    steps.step(kind.step);
  }
  std::fflush(stdout);
  _exit(0);
}

// Runs this program again as a child in the given mode and collects its "name value" lines.
bool run_child(const char* self, const char* mode, Figures* figures) {
  int out[2];
  if (pipe(out) != 0) return false;
  std::fflush(stdout);
  const double start = monotonic_ms();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    char start_text[64];
    std::snprintf(start_text, sizeof start_text, "%.6f", start);
    execl(self, self, mode, start_text, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char chunk[1024];
  ssize_t got;
  while ((got = read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind("renderer ", 0) == 0) renderer = line.substr(9);
    char name[64];
    double wall = 0, cpu = 0;
    // Lines of the show's own output (diagnostics) are not of this form and are skipped.
    if (std::sscanf(line.c_str(), "%63s %lf %lf", name, &wall, &cpu) == 3) {
      (*figures)[name].wall.push_back(wall);
      (*figures)[name].cpu.push_back(cpu);
    }
    at = end + 1;
  }
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print_figures(const Figures& figures, const std::vector<std::string>& order) {
  std::printf("  %-14s %10s %8s %8s %10s\n", "", "wall ms", "least", "most", "cpu ms");
  for (const std::string& name : order) {
    auto found = figures.find(name);
    if (found == figures.end()) continue;
    const Samples& s = found->second;
    std::printf("  %-14s %10.1f %8.1f %8.1f %10.1f\n", name.c_str(), median(s.wall),
                *std::min_element(s.wall.begin(), s.wall.end()), *std::max_element(s.wall.begin(), s.wall.end()),
                median(s.cpu));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--show") == 0) return run_show_startup(std::atof(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) return run_bare_window(std::atof(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "--assets") == 0) return run_asset_kinds();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

  Figures startup, bare, assets;
  for (int i = 0; i < runs; ++i) {
    if (!run_child(argv[0], "--show", &startup) || !run_child(argv[0], "--bare", &bare) ||
        !run_child(argv[0], "--assets", &assets)) {
      std::fprintf(stderr, "bench_startup: a run failed (is there a display, and are shaders/ and data/ here?)\n");
      return 1;
    }
  }
  double load[3] = {0, 0, 0};
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
    std::fclose(file);
  }
  std::printf("start-up, %d runs, %ld cores, load average %.2f, renderer %s\n", runs, sysconf(_SC_NPROCESSORS_ONLN),
              load[0], renderer.c_str());
  std::printf("from process start to the first frame presented, and its steps:\n");
  print_figures(startup,
                {"total", "exec", "glfw_init", "window", "init_graphics", "audio", "first_frame", "second_frame"});
  std::printf("a bare window (GLFW, the same window, one cleared frame presented), in the same runs:\n");
  print_figures(bare, {"bare_total", "exec", "glfw_init", "window", "first_frame"});
  const double show_ms = median(startup["total"].wall), bare_ms = median(bare["bare_total"].wall);
  std::printf(
      "start-up to the first frame: %.2f times the bare window's (%.1f ms against %.1f ms; processor "
      "time %.2f times)\n",
      show_ms / bare_ms, show_ms, bare_ms, median(startup["total"].cpu) / median(bare["bare_total"].cpu));
  std::printf("each kind of asset, loaded alone in a fresh context:\n");
  print_figures(assets, {"shaders", "meshes", "textures", "camera_path"});
  return 0;
}
