// Frame cost: frames per second of each sequence over its whole length, drawn as the show draws them
// (full-screen 1280x720 window, draw + buffer swap), and of a floor frame that makes the same passes
// (the same framebuffers bound and cleared, the same uniforms set, the same composite over the whole
// screen) with every mesh replaced by an empty one, so that the ratio shows what the scenes cost.
//   bench_frame_cost [SAMPLES]   (run from the repository root on a 1280x720 display; 100 unless told)
// The sampled times are spread evenly over each sequence. The first sequence's figures are also given
// by composite mode ("selector" 0, 1 and 3), whose composite shading differs, and the processor time
// that each group of meshes adds to the floor frame is printed last, with the fragments that the
// triangles cover a frame (by pass and by group of meshes) where the driver counts them.
// Processor time counts the driver's threads too. With LP_NUM_THREADS=0 llvmpipe draws on the calling
// thread alone, which makes the processor-time figures steadier on a machine that others share.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "app/frame_loop.h"
#include "show/first_sequence.h"
#include "app/start_up.h"
#include "gpu/graphics.h"
#include "assets/obj_mesh.h"
#include "show/first_timeline.h"
#include "../bench_clock.h"

namespace {

struct Figures {
  std::string name;
  int frames = 0;
  double fps = 0;
  double median_ms = 0;
  double slowest_ms = 0;
  double cpu_ms_per_frame = 0;
};

// Draws the frames at the given music times, each followed by a buffer swap, and times them.
Figures measure(GLFWwindow* window, const std::string& name, const std::vector<double>& times) {
  std::vector<double> frame_ms;
  glFinish();
  const double cpu_start = process_cpu_ms();
  const double start = monotonic_ms();
  double before = start;
  for (double t : times) {
    draw_frame(t);
    glfwSwapBuffers(window);
    glfwPollEvents();
    const double after = monotonic_ms();
    frame_ms.push_back(after - before);
    before = after;
  }
  glFinish();
  const double total = monotonic_ms() - start;
  Figures figures;
  figures.name = name;
  figures.frames = static_cast<int>(times.size());
  figures.fps = times.size() / (total / 1000.0);
  figures.cpu_ms_per_frame = (process_cpu_ms() - cpu_start) / times.size();
  std::sort(frame_ms.begin(), frame_ms.end());
  figures.median_ms = frame_ms[frame_ms.size() / 2];
  figures.slowest_ms = frame_ms.back();
  return figures;
}

// Fragments a frame: the fragment shader's invocations as the driver counts them, averaged over the
// times; -1 where the driver has no such query. Mesa's llvmpipe counts every fragment that the
// triangles cover, before its depth test: the count shows how much the geometry covers on screen, not
// how much of it the depth test spares (drawn in reverse order, a mesh keeps its count and costs more
// than twice the processor time). Unlike the times, the count does not depend on what else runs.
double fragments_per_frame(GLFWwindow* window, const std::vector<double>& times) {
  if (!GLEW_ARB_pipeline_statistics_query || times.empty()) return -1;
  GLuint query = 0;
  glGenQueries(1, &query);
  double total = 0;
  for (double t : times) {
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, query);
    draw_frame(t);
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    GLuint64 count = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &count);
    total += static_cast<double>(count);
    glfwSwapBuffers(window);
  }
  glDeleteQueries(1, &query);
  return total / times.size();
}

void print(const Figures& f) {
  std::printf("  %-32s %6d %8.2f %10.1f %11.1f %14.1f\n", f.name.c_str(), f.frames, f.fps, f.median_ms, f.slowest_ms,
              f.cpu_ms_per_frame);
}

// Evenly spread over [start, start + length), whole milliseconds like the show's clock.
std::vector<double> sample_times(double start, double length, int samples) {
  std::vector<double> times;
  for (int i = 0; i < samples; ++i) {
    const double t = start + (i + 0.5) * length / samples;
    times.push_back(music_time_from_position(static_cast<uint32_t>(t * 1000.0)));
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  if (!glfwInit()) {
    std::fprintf(stderr, "bench_frame_cost: cannot initialise GLFW (no display?)\n");
    return 1;
  }
  GLFWwindow* window = glfwCreateWindow(1280, 720, "Marrowick", glfwGetPrimaryMonitor(), nullptr);
  if (!window) {
    std::fprintf(stderr, "bench_frame_cost: cannot create the window\n");
    return 1;
  }
  glfwMakeContextCurrent(window);
  watch_window_framebuffer(window);
  start_graphics_or_exit();
  int fb_width = 0, fb_height = 0;
  glfwGetFramebufferSize(window, &fb_width, &fb_height);

  const std::vector<double> first = sample_times(0, second_sequence_start, samples);
  const std::vector<double> second = sample_times(second_sequence_start, show_end - second_sequence_start, samples);
  const double first_last = music_time_from_position(first_sequence_last_ms);

  // The driver builds its shader variants on first use: one frame of each mode and sequence first.
  for (double t : {0.0, 40.0, 49.3, first_last, 100.0, first_last}) {
    draw_frame(t);
    glfwSwapBuffers(window);
  }

  std::vector<Figures> results;
  results.push_back(measure(window, "first sequence", first));
  std::vector<double> by_mode[4];
  for (double t : first) by_mode[selector_at(t)].push_back(t);
  for (int mode : {0, 1, 3}) {
    if (by_mode[mode].empty()) continue;
    results.push_back(measure(window, "  of it, selector " + std::to_string(mode), by_mode[mode]));
  }
  carry_over_first_sequence_state();
  results.push_back(measure(window, "second sequence", second));

  // The floor frames: every mesh swapped for one with nothing in it.
  Mesh empty{};
  glGenVertexArrays(1, &empty.vertex_array);
  struct MeshSlot {
    Mesh** slot;
    Mesh* mesh;
    const char* group;  // what the breakdown below calls it
  };
  MeshSlot slots[] = {
      {&gpu.mesh_floor, gpu.mesh_floor, "floor tiles"},
      {&gpu.mesh_columns, gpu.mesh_columns, "columns"},
      {&gpu.mesh_crossroad, gpu.mesh_crossroad, "crossroad"},
      {&gpu.mesh_hexagon, gpu.mesh_hexagon, "hexagon tiles"},
      {&gpu.mesh_hexagon2, gpu.mesh_hexagon2, "hexagon tiles"},
      {&gpu.mesh_slats, gpu.mesh_slats, "slats"},
      {&gpu.mesh_ring1, gpu.mesh_ring1, "rings"},
      {&gpu.mesh_ring2, gpu.mesh_ring2, "rings"},
      {&gpu.mesh_ring3, gpu.mesh_ring3, "rings"},
      {&gpu.mesh_ring4, gpu.mesh_ring4, "rings"},
      {&gpu.mesh_ring5, gpu.mesh_ring5, "rings"},
  };
  // Only the meshes of one group drawn (all of them for an empty group name, none for null).
  auto keep_only = [&](const char* group) {
    for (MeshSlot& s : slots) {
      const bool kept = group && (!*group || std::string(group) == s.group);
      *s.slot = kept ? s.mesh : &empty;
    }
  };
  keep_only(nullptr);
  results.push_back(measure(window, "first floor frame", first));
  carry_over_first_sequence_state();
  results.push_back(measure(window, "second floor frame", second));

  // What each group of meshes adds to its floor frame, in processor time, over a quarter of the samples.
  std::vector<std::pair<std::string, double>> breakdown;
  auto every_fourth = [](const std::vector<double>& times) {
    std::vector<double> some;
    for (size_t i = 0; i < times.size(); i += 4) some.push_back(times[i]);
    return some;
  };
  const std::vector<double> first_some = every_fourth(first), second_some = every_fourth(second);
  // The same for the fragments covered, and the whole frames' and floor frames' counts.
  std::vector<std::pair<std::string, double>> fragments;
  keep_only(nullptr);
  const double first_floor_fragments = fragments_per_frame(window, first_some);
  for (const char* group : {"floor tiles", "columns"}) {
    keep_only(nullptr);
    const double floor_cpu = measure(window, "", first_some).cpu_ms_per_frame;
    keep_only(group);
    breakdown.push_back(
        {std::string("first sequence, ") + group, measure(window, "", first_some).cpu_ms_per_frame - floor_cpu});
    fragments.push_back(
        {std::string("first sequence, ") + group, fragments_per_frame(window, first_some) - first_floor_fragments});
  }
  keep_only(nullptr);
  carry_over_first_sequence_state();
  const double second_floor_fragments = fragments_per_frame(window, second_some);
  for (const char* group : {"crossroad", "hexagon tiles", "slats", "rings"}) {
    keep_only(nullptr);
    carry_over_first_sequence_state();
    const double floor_cpu = measure(window, "", second_some).cpu_ms_per_frame;
    keep_only(group);
    breakdown.push_back(
        {std::string("second sequence, ") + group, measure(window, "", second_some).cpu_ms_per_frame - floor_cpu});
    carry_over_first_sequence_state();
    fragments.push_back(
        {std::string("second sequence, ") + group, fragments_per_frame(window, second_some) - second_floor_fragments});
  }
  keep_only("");
  const double first_fragments = fragments_per_frame(window, first_some);
  carry_over_first_sequence_state();
  const double second_fragments = fragments_per_frame(window, second_some);

  double load = -1;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = -1;
    std::fclose(file);
  }
  std::printf("frame cost, %dx%d framebuffer, renderer %s, %u cores, load average %.2f\n", fb_width, fb_height,
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), std::thread::hardware_concurrency(), load);
  std::printf("  %-32s %6s %8s %10s %11s %14s\n", "", "frames", "fps", "median ms", "slowest ms", "cpu ms/frame");
  for (const Figures& f : results) print(f);
  const Figures& first_seq = results.front();
  const Figures* second_seq = nullptr;
  const Figures* first_floor = nullptr;
  const Figures* second_floor = nullptr;
  for (const Figures& f : results) {
    if (f.name == "second sequence") second_seq = &f;
    if (f.name == "first floor frame") first_floor = &f;
    if (f.name == "second floor frame") second_floor = &f;
  }
  std::printf("first sequence: %.2f times the floor frame's time (scenes %.1f ms of %.1f ms a frame)\n",
              first_floor->fps / first_seq.fps, 1000.0 / first_seq.fps - 1000.0 / first_floor->fps,
              1000.0 / first_seq.fps);
  std::printf("second sequence: %.2f times the floor frame's time (scene %.1f ms of %.1f ms a frame)\n",
              second_floor->fps / second_seq->fps, 1000.0 / second_seq->fps - 1000.0 / second_floor->fps,
              1000.0 / second_seq->fps);
  std::printf("processor time that each group of meshes adds to its floor frame (ms a frame):\n");
  for (const auto& [name, ms] : breakdown) std::printf("  %-36s %8.1f\n", name.c_str(), ms);
  if (first_fragments >= 0) {
    // A pass over the whole picture covers 921,600 fragments: "per pixel" counts such passes.
    const double pixels = 1280.0 * 720.0;
    std::printf("fragments covered a frame, before the depth test (millions, and per pixel of the picture):\n");
    auto line = [&](const std::string& name, double count) {
      std::printf("  %-36s %8.2f %8.2f\n", name.c_str(), count / 1e6, count / pixels);
    };
    line("first sequence", first_fragments);
    line("  its floor frame (composite)", first_floor_fragments);
    line("  its three scene passes", first_fragments - first_floor_fragments);
    line("second sequence", second_fragments);
    line("  its floor frame (composite)", second_floor_fragments);
    line("  its scene pass", second_fragments - second_floor_fragments);
    for (const auto& [name, count] : fragments) line(name, count);
  }
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
