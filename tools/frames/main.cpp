// marrowick-frames: draws the show's picture at given music times, exactly as the show draws them,
// and writes each to a PNG file; or draws a stretch of the show at a fixed frame rate into an MP4 video
// with the soundtrack.
//   marrowick-frames TIME... [--out DIR] [--size WxH] [--root DIR]
//   marrowick-frames --video FILE.mp4|FILE.mkv [--start S] [--duration D] [--rate N] [--size WxH]
//                    [--supersample K] [--root DIR]
// Times are seconds of music, rounded to whole milliseconds like the show's clock. The assets are read
// from the working directory, or from --root; the window is hidden and 1280x720 unless --size says,
// and the show is drawn at the size of the picture in it.
// A video's frame k shows the music time S + k / N exactly (N = 60 unless told); without --start and
// --duration it holds the whole show. It is 1280x720 unless --size says (16:9, up to 3840x2160);
// --supersample K draws it at K times the size and filters it down. A name ending in .mkv makes the
// lossless master (FFV1 and FLAC in Matroska) instead of the MP4 for upload.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include "app/frame_loop.h"
#include "app/start_up.h"
#include "gpu/graphics.h"
#include "video_export.h"
#include "window_picture.h"

namespace {

struct Options {
  std::vector<double> times;  // music times, in the whole milliseconds of the show's clock
  std::string out_dir = ".";
  std::string root;
  int width = 1280;
  int height = 720;
  bool size_given = false;
  std::string video;  // the MP4 (or MKV) file to write; empty: PNG stills
  VideoSettings video_settings;
  ExportRange range;
  bool duration_given = false;
};

char last_glfw_error[512] = "no description";

void keep_glfw_error(int /*code*/, const char* description) {
  std::snprintf(last_glfw_error, sizeof last_glfw_error, "%s", description ? description : "no description");
}

int usage(const char* problem) {
  std::fprintf(stderr,
               "marrowick-frames: %s\n"
               "usage: marrowick-frames TIME... [--out DIR] [--size WxH] [--root DIR]\n"
               "       marrowick-frames --video FILE.mp4|FILE.mkv [--start S] [--duration D] [--rate N]\n"
               "                        [--size WxH] [--supersample K] [--root DIR]\n",
               problem);
  return 2;
}

bool parse_number(const char* text, double* number) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value)) return false;
  *number = value;
  return true;
}

// A whole number from lowest to highest, with nothing after it.
bool parse_whole(const char* text, long lowest, long highest, int* number) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < lowest || value > highest) return false;
  *number = static_cast<int>(value);
  return true;
}

// Returns an empty string when the options are good, else what is wrong.
std::string parse_options(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" || arg == "--size" || arg == "--root" || arg == "--video" || arg == "--start" ||
        arg == "--duration" || arg == "--rate" || arg == "--supersample") {
      if (i + 1 >= argc) return arg + " needs a value";
      const char* value = argv[++i];
      if (arg == "--out") {
        options->out_dir = value;
      } else if (arg == "--root") {
        options->root = value;
      } else if (arg == "--video") {
        if (!*value) return "--video needs a file name";
        options->video = value;
      } else if (arg == "--start") {
        // Not rounded: frame k shows the music at exactly start + k / rate.
        const char* problem = parse_music_seconds(value, &options->range.start);
        if (!problem && !(options->range.start < show_end)) problem = "not before the show's end";
        if (problem) {
          return std::string("bad --start '") + value + "': " + problem +
                 " (expected seconds of music from 0 up to but not including 155.244)";
        }
      } else if (arg == "--duration") {
        if (!parse_number(value, &options->range.duration) || !(options->range.duration > 0.0)) {
          return std::string("bad --duration '") + value + "' (expected seconds, more than 0)";
        }
        options->duration_given = true;
      } else if (arg == "--rate") {
        if (!parse_whole(value, 1, 240, &options->range.rate)) {
          return std::string("bad --rate '") + value + "' (expected whole frames per second, 1 to 240)";
        }
      } else if (arg == "--supersample") {
        if (!parse_whole(value, 1, 4, &options->video_settings.supersample)) {
          return std::string("bad --supersample '") + value + "' (expected 1 to 4)";
        }
      } else {
        options->size_given = true;
        char x = 0, extra = 0;
        if (std::sscanf(value, "%d%c%d%c", &options->width, &x, &options->height, &extra) != 3 || x != 'x' ||
            options->width <= 0 || options->height <= 0 || options->width > 8192 || options->height > 8192) {
          return std::string("bad --size '") + value + "' (expected WxH, for instance 1920x1200)";
        }
      }
    } else {
      uint32_t ms = 0;
      if (const char* problem = parse_music_ms(argv[i], show_last_ms, &ms)) {
        return "bad time '" + arg + "': " + problem +
               " (expected seconds of music from 0 up to but not including 155.244)";
      }
      options->times.push_back(music_time_from_position(ms));
    }
  }
  if (!options->video.empty()) {
    if (!options->times.empty()) return "give either times or --video, not both";
    options->video_settings.width = options->width;
    options->video_settings.height = options->height;
    options->video_settings.master = is_master_file(options->video);
    const std::string settings_problem = check_video_settings(options->video_settings);
    if (!settings_problem.empty()) return settings_problem;
    if (!options->duration_given) options->range.duration = show_end - options->range.start;
    return check_export_range(options->range);
  }
  if (options->times.empty()) return "no time given";
  if (options->video_settings.supersample != 1) return "--supersample is for videos";
  return "";
}

// Relative output paths stay relative to the directory the program was started in, whatever --root.
std::string absolute_dir(const std::string& dir) {
  if (!dir.empty() && dir[0] == '/') return dir;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return dir;
  return std::string(cwd) + "/" + dir;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::string problem = parse_options(argc, argv, &options);
  if (!problem.empty()) return usage(problem.c_str());
  const std::string out_dir = absolute_dir(options.out_dir);
  const std::string start_dir = absolute_dir(".");
  if (!options.root.empty() && chdir(options.root.c_str()) != 0) {
    std::fprintf(stderr, "marrowick-frames: %s: cannot enter the asset directory: %s\n", options.root.c_str(),
                 std::strerror(errno));
    return 1;
  }

  glfwSetErrorCallback(keep_glfw_error);
  if (!glfwInit()) {
    std::fprintf(stderr, "marrowick-frames: cannot initialise GLFW: %s\n", last_glfw_error);
    return 1;
  }
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  // A video draws into pictures of its own; its window only lends the context.
  if (!options.video.empty()) options.width = 1280, options.height = 720;
  GLFWwindow* window = glfwCreateWindow(options.width, options.height, "Marrowick frames", nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "marrowick-frames: cannot create a hidden %dx%d window: %s\n", options.width, options.height,
                 last_glfw_error);
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  watch_window_framebuffer(window);
  start_graphics_or_exit();

  if (!options.video.empty()) {
    const bool written =
        export_video(window, options.range, options.video_settings, "data/whathappened.mp3", options.video, start_dir);
    glfwDestroyWindow(window);
    glfwTerminate();
    return written ? 0 : 1;
  }

  int status = 0;
  for (const double music_time : options.times) {
    // Each still as the show draws it when it starts there.
    start_drawing_at(music_time);
    draw_frame(music_time);
    int fb_width = 0, fb_height = 0;
    glfwGetFramebufferSize(window, &fb_width, &fb_height);
    const Picture picture = read_back_buffer(fb_width, fb_height);
    const std::string path = out_dir + "/" + frame_file_name(music_time);
    if (write_png(path, picture)) {
      std::printf("%s\n", path.c_str());
    } else {
      status = 1;
    }
    glfwSwapBuffers(window);
  }

  glfwDestroyWindow(window);
  glfwTerminate();
  return status;
}
