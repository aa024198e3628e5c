// marrowick-preview: the show in a window, for the people who make it, with the music following every
// move: start anywhere, seek, pause, loop a stretch; saved shaders and assets show at once.
//   marrowick-preview [START] [--loop A B] [--paused] [--root DIR] [--shots DIR]
// START and the loop's ends are seconds of music. Keys:
//   Space          pause / resume (at the end of the show: play again from the loop's start, or 0)
//   Left, Right    5 s back / forward; with Shift 1 s
//   Home           back to the loop's start, or to 0
//   [ and ]        the loop starts / ends at the current position; Backspace: no loop
//   Tab            the timeline strip on / off; a click or a drag on it seeks
//   F12            writes the window's picture to DIR/preview-SSS.mmm.png, or -2, -3, ... for more
//                  of the same moment (DIR: --shots, else the directory the preview was started in)
//   Escape         quit
// Saving a file under shaders/ or data/ rebuilds what it feeds; one that fails keeps the last good
// program or asset and shows its error over the picture until it is fixed.
// Every change prints one line on standard output, with the music's position as the audio layer
// reports it afterwards: "play 12.345", "pause 12.345", "seek 17.345", "loop 10.000" (back to the
// loop's start), "end 155.243", "range 10.000 20.000" or "range off"; and "strip on", "strip off",
// "shot PATH", "reload PATH" or "reload failed PATH" (after the first frame drawn since, so that the
// line marks the moment the change is on screen).
// The frames are drawn exactly as the show draws them, with the show's clock in whole milliseconds.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include "app/frame_loop.h"
#include "show/show_times.h"
#include "app/start_up.h"
#include "gpu/graphics.h"
#include "audio/audio.h"
#include "audio/music_start.h"
#include "audio/heard_clock.h"
#include "error_panel.h"
#include "live_reload.h"
#include "overlay.h"
#include "timeline_strip.h"
#include "window_picture.h"

namespace {

constexpr uint32_t last_position_ms = show_last_ms;  // the show's last whole millisecond
constexpr uint32_t long_step_ms = 5000;
constexpr uint32_t short_step_ms = 1000;

struct Player {
  AudioSystem* system = nullptr;
  AudioChannel* channel = nullptr;
  bool paused = false;
  bool at_end = false;
  bool has_loop_start = false, has_loop_end = false;
  uint32_t loop_start = 0, loop_end = 0;  // milliseconds
  bool dirty = true;                      // a paused picture that must be drawn again
  bool second_sequence_ready = false;     // "t" and "selector" hold what the first sequence left
  std::string title;
  bool strip = false;
  bool dragging = false;              // the left button went down on the strip and is still down
  double cursor_x = 0, cursor_y = 0;  // where the latest pointer event put the cursor
  bool shot_wanted = false;
  std::string shot_dir;
  std::map<std::string, std::string> errors;  // what failed to build, by program or file
  std::vector<std::string> after_frame;       // lines printed once the next frame is on screen
  double last_swap = 0;
  double frame_ms = 0;  // average time between frames lately
};

bool looping(const Player& player) {
  return player.has_loop_start && player.has_loop_end && player.loop_start < player.loop_end;
}

uint32_t position_ms(Player* player) {
  uint32_t position = 0;
  audio_system_update(player->system);
  audio_channel_get_position(player->channel, &position, AUDIO_TIMEUNIT_MS);
  return position;
}

void report(const char* event, uint32_t ms) {
  std::printf("%s %u.%03u\n", event, ms / 1000, ms % 1000);
  std::fflush(stdout);
}

void report_range(const Player& player) {
  if (looping(player)) {
    std::printf("range %u.%03u %u.%03u\n", player.loop_start / 1000, player.loop_start % 1000, player.loop_end / 1000,
                player.loop_end % 1000);
  } else {
    std::printf("range off\n");
  }
  std::fflush(stdout);
}

// Moves the music (and so the picture) to ms, clamped to the show.
uint32_t seek_to(Player* player, int64_t ms) {
  const uint32_t target = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(ms, 0), last_position_ms));
  audio_channel_set_position(player->channel, target, AUDIO_TIMEUNIT_MS);
  player->at_end = false;
  player->dirty = true;
  return position_ms(player);
}

void set_paused(Player* player, bool paused) {
  audio_channel_set_paused(player->channel, paused ? 1 : 0);
  player->paused = paused;
  player->dirty = true;
}

uint32_t restart_point(const Player& player) { return looping(player) ? player.loop_start : 0; }

void on_preview_key(GLFWwindow* window, int key, int /*scancode*/, int action, int mods) {
  Player* player = static_cast<Player*>(glfwGetWindowUserPointer(window));
  if (action == GLFW_RELEASE) return;
  const bool repeat = action == GLFW_REPEAT;
  const int64_t step = (mods & GLFW_MOD_SHIFT) ? short_step_ms : long_step_ms;
  switch (key) {
    case GLFW_KEY_ESCAPE:
      if (!repeat) glfwSetWindowShouldClose(window, 1);
      break;
    case GLFW_KEY_SPACE:
      if (repeat) break;
      if (player->paused && player->at_end) {
        const uint32_t at = seek_to(player, restart_point(*player));
        set_paused(player, false);
        report("play", at);
      } else {
        set_paused(player, !player->paused);
        report(player->paused ? "pause" : "play", position_ms(player));
      }
      break;
    case GLFW_KEY_LEFT:
    case GLFW_KEY_RIGHT: {
      const int64_t now = position_ms(player);
      report("seek", seek_to(player, key == GLFW_KEY_LEFT ? now - step : now + step));
      break;
    }
    case GLFW_KEY_HOME:
      if (!repeat) report("seek", seek_to(player, restart_point(*player)));
      break;
    case GLFW_KEY_LEFT_BRACKET:
    case GLFW_KEY_RIGHT_BRACKET:
      if (repeat) break;
      (key == GLFW_KEY_LEFT_BRACKET ? player->loop_start : player->loop_end) = position_ms(player);
      (key == GLFW_KEY_LEFT_BRACKET ? player->has_loop_start : player->has_loop_end) = true;
      report_range(*player);
      break;
    case GLFW_KEY_TAB:
      if (repeat) break;
      player->strip = !player->strip;
      player->dirty = true;
      std::printf("strip %s\n", player->strip ? "on" : "off");
      std::fflush(stdout);
      break;
    case GLFW_KEY_F12:
      if (repeat) break;
      player->shot_wanted = true;
      player->dirty = true;
      break;
    case GLFW_KEY_BACKSPACE:
      if (repeat) break;
      player->has_loop_start = player->has_loop_end = false;
      report_range(*player);
      break;
    default: break;
  }
}

// The cursor of the latest pointer event (not the pointer now, which queued events may have left
// behind), from window coordinates to framebuffer pixels, in which the strip is laid out.
void cursor_in_framebuffer(GLFWwindow* window, double* x, double* y) {
  const Player* player = static_cast<Player*>(glfwGetWindowUserPointer(window));
  int window_width = 0, window_height = 0, fb_width = 0, fb_height = 0;
  glfwGetWindowSize(window, &window_width, &window_height);
  glfwGetFramebufferSize(window, &fb_width, &fb_height);
  *x = player->cursor_x;
  *y = player->cursor_y;
  if (window_width > 0 && window_height > 0) {
    *x *= static_cast<double>(fb_width) / window_width;
    *y *= static_cast<double>(fb_height) / window_height;
  }
}

StripLayout window_strip(GLFWwindow* window) {
  int fb_width = 0, fb_height = 0;
  glfwGetFramebufferSize(window, &fb_width, &fb_height);
  return strip_layout(fb_width, fb_height);
}

void seek_under_cursor(GLFWwindow* window, Player* player) {
  double x = 0, y = 0;
  cursor_in_framebuffer(window, &x, &y);
  const uint32_t target = strip_ms_for_x(window_strip(window), x);
  if (target == position_ms(player)) return;
  report("seek", seek_to(player, target));
}

void on_mouse_button(GLFWwindow* window, int button, int action, int /*mods*/) {
  Player* player = static_cast<Player*>(glfwGetWindowUserPointer(window));
  if (button != GLFW_MOUSE_BUTTON_LEFT) return;
  if (action == GLFW_RELEASE) {
    player->dragging = false;
    return;
  }
  double x = 0, y = 0;
  cursor_in_framebuffer(window, &x, &y);
  if (!player->strip || !strip_contains(window_strip(window), x, y)) return;
  player->dragging = true;
  seek_under_cursor(window, player);
}

void on_cursor_move(GLFWwindow* window, double x, double y) {
  Player* player = static_cast<Player*>(glfwGetWindowUserPointer(window));
  player->cursor_x = x;
  player->cursor_y = y;
  if (player->dragging) seek_under_cursor(window, player);
}

void on_refresh(GLFWwindow* window) { static_cast<Player*>(glfwGetWindowUserPointer(window))->dirty = true; }

// The title shows the position to a tenth of a second, and is only set when that text changes.
void show_title(GLFWwindow* window, Player* player, uint32_t ms) {
  char title[160];
  int length = std::snprintf(title, sizeof title, "Marrowick preview  %u.%u s", ms / 1000, ms % 1000 / 100);
  if (looping(*player)) {
    length += std::snprintf(title + length, sizeof title - length, "  loop %u.%u-%u.%u", player->loop_start / 1000,
                            player->loop_start % 1000 / 100, player->loop_end / 1000, player->loop_end % 1000 / 100);
  }
  if (player->paused) std::snprintf(title + length, sizeof title - length, "  (paused)");
  if (player->title != title) {
    player->title = title;
    glfwSetWindowTitle(window, title);
  }
}

// Rebuilds what the saved files feed; errors are kept for the screen and printed once each.
void reload_changes(AssetWatch* watch, Player* player) {
  for (const std::string& path : asset_watch_changes(watch)) {
    const WatchedFile* file = watched_file(path);
    if (!file) continue;
    std::string error = reload_file(*file);
    while (!error.empty() && error.back() == '\n') error.pop_back();  // driver logs end in a newline
    const std::string key = reload_error_key(*file);
    if (error.empty()) {
      player->errors.erase(key);
      player->after_frame.push_back("reload " + path);
      // A new composite program starts with the default "t" and "selector".
      if (file->kind == AssetKind::composite_program) player->second_sequence_ready = false;
    } else {
      const std::string shown = error + "\nthe last good version stays in use until the file is fixed";
      if (player->errors[key] != shown) std::fprintf(stderr, "marrowick-preview: %s\n", error.c_str());
      player->errors[key] = shown;
      player->after_frame.push_back("reload failed " + path);
    }
    player->dirty = true;
  }
}

int usage(const char* problem) {
  std::fprintf(stderr,
               "marrowick-preview: %s\nusage: marrowick-preview [START] [--loop A B] [--paused] [--root DIR] "
               "[--shots DIR]\n",
               problem);
  return 2;
}

// Seconds of music within the show, as whole milliseconds; the end of the show only as a loop's end.
bool parse_ms(const char* text, uint32_t* ms, bool allow_end) {
  return parse_music_ms(text, allow_end ? show_end_ms : last_position_ms, ms) == nullptr;
}

char last_glfw_error[512] = "no description";

void keep_glfw_error(int /*code*/, const char* description) {
  std::snprintf(last_glfw_error, sizeof last_glfw_error, "%s", description ? description : "no description");
}

// What the command line asks for besides the player's loop and shot folder.
struct Options {
  uint32_t start_ms = 0;
  bool start_paused = false;
  std::string root;
};

// Reads the command line into `player` and `options`; returns 0, or the exit status after a usage line.
int read_options(int argc, char** argv, Player* player, Options* options) {
  bool start_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--loop") {
      if (i + 2 >= argc) return usage("--loop needs two times, A and B");
      if (!parse_ms(argv[i + 1], &player->loop_start, false) || !parse_ms(argv[i + 2], &player->loop_end, true) ||
          player->loop_start >= player->loop_end) {
        return usage(("bad --loop '" + std::string(argv[i + 1]) + " " + argv[i + 2] +
                      "' (expected 0 <= A < B <= 155.244, in seconds of music)")
                         .c_str());
      }
      player->has_loop_start = player->has_loop_end = true;
      i += 2;
    } else if (arg == "--root") {
      if (i + 1 >= argc) return usage("--root needs a directory");
      options->root = argv[++i];
    } else if (arg == "--shots") {
      if (i + 1 >= argc) return usage("--shots needs a directory");
      player->shot_dir = argv[++i];
    } else if (arg == "--paused") {
      options->start_paused = true;
    } else if (!start_given && parse_ms(argv[i], &options->start_ms, false)) {
      start_given = true;
    } else {
      return usage(("bad argument '" + arg + "' (expected a start time from 0 up to 155.243 s, or an option)").c_str());
    }
  }
  if (!start_given) options->start_ms = restart_point(*player);
  return 0;
}

// Pictures go to the folder the preview was started in unless --shots names one; the assets are read
// from --root. False when --root cannot be entered.
bool enter_folders(Player* player, const std::string& root) {
  if (player->shot_dir.empty()) {
    char here[4096];
    player->shot_dir = getcwd(here, sizeof here) ? here : ".";
  }
  if (!root.empty() && chdir(root.c_str()) != 0) {
    std::fprintf(stderr, "marrowick-preview: %s: cannot enter the asset directory: %s\n", root.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

// The preview's window with its context current and the player's callbacks installed; null (with
// GLFW terminated) when there is none.
GLFWwindow* open_window(Player* player) {
  glfwSetErrorCallback(keep_glfw_error);
  if (!glfwInit()) {
    std::fprintf(stderr, "marrowick-preview: cannot initialise GLFW: %s\n", last_glfw_error);
    return nullptr;
  }
  GLFWwindow* window = glfwCreateWindow(render_width, render_height, "Marrowick preview", nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "marrowick-preview: cannot create a %dx%d window: %s\n", render_width, render_height,
                 last_glfw_error);
    glfwTerminate();
    return nullptr;
  }
  glfwMakeContextCurrent(window);
  glfwSetWindowUserPointer(window, player);
  glfwSetKeyCallback(window, on_preview_key);
  glfwSetWindowRefreshCallback(window, on_refresh);
  glfwSetMouseButtonCallback(window, on_mouse_button);
  glfwSetCursorPosCallback(window, on_cursor_move);
  glfwGetCursorPos(window, &player->cursor_x, &player->cursor_y);
  watch_window_framebuffer(window);
  return window;
}

// Start-up prints why a program failed (standard output) and goes on with none, or with one that
// lacks the shader that failed; say so on screen too.
void note_startup_programs(Player* player) {
  const auto built = [](GLuint program) {
    GLint attached = 0;
    if (program) glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    return attached == 2;
  };
  if (!built(gpu.scene_program)) {
    player->errors["shaders/hex.vs + shaders/hex.fs"] =
        "shaders/hex.vs + shaders/hex.fs: no program at start-up (the log is on standard output); nothing is drawn "
        "until a save builds one";
  }
  if (!built(gpu.composite_program)) {
    player->errors["shaders/post.vs + shaders/post.fs"] =
        "shaders/post.vs + shaders/post.fs: no program at start-up (the log is on standard output); nothing is drawn "
        "until a save builds one";
  }
}

// Starts the music at the chosen position, playing or paused; returns what to stop at the end.
MusicPlayback start_music(Player* player, const Options& options) {
  // Started paused so that the first thing heard is the start position, not the track's first blocks.
  MusicPlayback music = audio_start_music("data/whathappened.mp3", true);
  player->system = music.system;
  player->channel = music.channel;
  player->paused = true;
  const uint32_t at = seek_to(player, options.start_ms);
  if (looping(*player)) report_range(*player);
  if (options.start_paused) {
    report("pause", at);
  } else {
    set_paused(player, false);
    report("play", at);
  }
  return music;
}

// The music's position for this frame, after a loop that has reached its end wraps and the show's end
// pauses the music.
uint32_t follow_music(Player* player) {
  uint32_t ms = position_ms(player);
  // A loop that reaches the show's end wraps at its last millisecond.
  if (!player->paused && looping(*player) && ms >= std::min(player->loop_end, last_position_ms)) {
    ms = seek_to(player, player->loop_start);
    report("loop", ms);
  }
  if (!player->paused && ms >= last_position_ms) {
    // The show closes here; the preview holds its last frame instead.
    ms = seek_to(player, last_position_ms);
    set_paused(player, true);
    player->at_end = true;
    report("end", ms);
  }
  return ms;
}

// Writes the window's picture, named by the music time; a second picture of the same moment gets a number.
void take_shot(Player* player, uint32_t ms, int fb_width, int fb_height) {
  char name[64];
  std::string path;
  for (int n = 1; path.empty() || access(path.c_str(), F_OK) == 0; ++n) {
    if (n == 1)
      std::snprintf(name, sizeof name, "/preview-%03u.%03u.png", ms / 1000, ms % 1000);
    else
      std::snprintf(name, sizeof name, "/preview-%03u.%03u-%d.png", ms / 1000, ms % 1000, n);
    path = player->shot_dir + name;
  }
  if (write_png(path, read_back_buffer(fb_width, fb_height))) player->after_frame.push_back("shot " + path);
}

// The show's frame for `ms`, then what the preview lays over it: errors, the strip, the overlay; and
// the picture, when one was asked for.
void draw_preview_frame(GLFWwindow* window, Player* player, uint32_t ms) {
  const double music_time = music_time_from_position(ms);
  // Every frame that does not follow one of the second sequence is a start there, as after a jump.
  if (!player->second_sequence_ready) start_drawing_at(music_time);
  player->second_sequence_ready = choose_frame(music_time).kind == FrameKind::second_sequence;
  draw_frame(music_time);

  int fb_width = 0, fb_height = 0;
  glfwGetFramebufferSize(window, &fb_width, &fb_height);
  if (!player->errors.empty()) draw_error_panel(player->errors, fb_width);
  if (player->strip) {
    const StripReadout readout = {ms,
                                  player->frame_ms,
                                  player->frame_ms > 0 ? 1000.0 / player->frame_ms : 0,
                                  player->paused,
                                  looping(*player),
                                  player->loop_start,
                                  player->loop_end};
    draw_strip(strip_layout(fb_width, fb_height), readout);
  }
  overlay_draw(fb_width, fb_height);
  if (player->shot_wanted) {
    player->shot_wanted = false;
    take_shot(player, ms, fb_width, fb_height);
  }
}

// Once a frame is on screen: the average time between frames, and the lines that wait for the frame.
void note_frame_shown(Player* player) {
  const double now = monotonic_seconds();
  const double interval = (now - player->last_swap) * 1000.0;
  // Gaps while paused say nothing about the frame rate.
  if (player->last_swap > 0 && !player->paused && interval < 1000.0) {
    player->frame_ms = player->frame_ms > 0 ? player->frame_ms * 0.9 + interval * 0.1 : interval;
  }
  player->last_swap = now;
  for (const std::string& line : player->after_frame) std::printf("%s\n", line.c_str());
  if (!player->after_frame.empty()) std::fflush(stdout);
  player->after_frame.clear();
}

}  // namespace

int main(int argc, char** argv) {
  Player player;
  Options options;
  if (const int status = read_options(argc, argv, &player, &options)) return status;
  if (!enter_folders(&player, options.root)) return 1;

  GLFWwindow* window = open_window(&player);
  if (!window) return 1;
  start_graphics_or_exit();
  overlay_init();
  note_startup_programs(&player);
  AssetWatch watch;
  std::string watch_error;
  if (!asset_watch_start(&watch, &watch_error)) {
    std::fprintf(stderr, "marrowick-preview: %s; saved files will not show until a restart\n", watch_error.c_str());
  }
  MusicPlayback music = start_music(&player, options);

  while (!glfwWindowShouldClose(window)) {
    const uint32_t ms = follow_music(&player);
    show_title(window, &player, ms);
    reload_changes(&watch, &player);
    if (player.paused && !player.dirty) {
      // Woken now and then to look for saved files.
      glfwWaitEventsTimeout(0.05);
      continue;
    }
    player.dirty = false;
    draw_preview_frame(window, &player, ms);
    glfwSwapBuffers(window);
    note_frame_shown(&player);
    glfwPollEvents();
  }
  asset_watch_stop(&watch);

  glfwDestroyWindow(window);
  audio_stop_music(&music);
  glfwTerminate();
  return 0;
}
