// marrowick-preview: the show in a window, for the people who make it, with the music following every
// move: start anywhere, seek, pause, loop a stretch.
//   marrowick-preview [START] [--loop A B] [--paused] [--root DIR]
// START and the loop's ends are seconds of music. Keys:
//   Space          pause / resume (at the end of the show: play again from the loop's start, or 0)
//   Left, Right    5 s back / forward; with Shift 1 s
//   Home           back to the loop's start, or to 0
//   [ and ]        the loop starts / ends at the current position; Backspace: no loop
//   Escape         quit
// Every change prints one line on standard output, with the music's position as the audio layer
// reports it afterwards: "play 12.345", "pause 12.345", "seek 17.345", "loop 10.000" (back to the
// loop's start), "end 155.243", "range 10.000 20.000" or "range off".
// The frames are drawn exactly as the show draws them, with the show's clock in whole milliseconds.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include "app/frame_loop.h"
#include "app/graphics.h"
#include "audio/audio.h"

namespace {

constexpr uint32_t last_position_ms = 155243;  // the show's last whole millisecond
constexpr uint32_t first_sequence_last_ms = 96743;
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
    case GLFW_KEY_BACKSPACE:
      if (repeat) break;
      player->has_loop_start = player->has_loop_end = false;
      report_range(*player);
      break;
    default:
      break;
  }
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

int usage(const char* problem) {
  std::fprintf(stderr, "marrowick-preview: %s\nusage: marrowick-preview [START] [--loop A B] [--paused] [--root DIR]\n",
               problem);
  return 2;
}

// Seconds of music within the show, as whole milliseconds.
bool parse_ms(const char* text, uint32_t* ms, bool allow_end) {
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !(seconds >= 0.0)) return false;
  const double rounded = std::round(seconds * 1000.0);
  if (rounded > (allow_end ? 155244.0 : static_cast<double>(last_position_ms))) return false;
  *ms = static_cast<uint32_t>(rounded);
  return true;
}

char last_glfw_error[512] = "no description";

void keep_glfw_error(int /*code*/, const char* description) {
  std::snprintf(last_glfw_error, sizeof last_glfw_error, "%s", description ? description : "no description");
}

}  // namespace

int main(int argc, char** argv) {
  Player player;
  uint32_t start_ms = 0;
  bool start_given = false, start_paused = false;
  std::string root;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--loop") {
      if (i + 2 >= argc) return usage("--loop needs two times, A and B");
      if (!parse_ms(argv[i + 1], &player.loop_start, false) || !parse_ms(argv[i + 2], &player.loop_end, true) ||
          player.loop_start >= player.loop_end) {
        return usage(("bad --loop '" + std::string(argv[i + 1]) + " " + argv[i + 2] +
                      "' (expected 0 <= A < B <= 155.244, in seconds of music)")
                         .c_str());
      }
      player.has_loop_start = player.has_loop_end = true;
      i += 2;
    } else if (arg == "--root") {
      if (i + 1 >= argc) return usage("--root needs a directory");
      root = argv[++i];
    } else if (arg == "--paused") {
      start_paused = true;
    } else if (!start_given && parse_ms(argv[i], &start_ms, false)) {
      start_given = true;
    } else {
      return usage(("bad argument '" + arg + "' (expected a start time from 0 up to 155.243 s, or an option)").c_str());
    }
  }
  if (!start_given) start_ms = restart_point(player);
  if (!root.empty() && chdir(root.c_str()) != 0) {
    std::fprintf(stderr, "marrowick-preview: %s: cannot enter the asset directory: %s\n", root.c_str(),
                 std::strerror(errno));
    return 1;
  }

  glfwSetErrorCallback(keep_glfw_error);
  if (!glfwInit()) {
    std::fprintf(stderr, "marrowick-preview: cannot initialise GLFW: %s\n", last_glfw_error);
    return 1;
  }
  GLFWwindow* window = glfwCreateWindow(render_width, render_height, "Marrowick preview", nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "marrowick-preview: cannot create a %dx%d window: %s\n", render_width, render_height,
                 last_glfw_error);
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSetWindowUserPointer(window, &player);
  glfwSetKeyCallback(window, on_preview_key);
  glfwSetWindowRefreshCallback(window, on_refresh);
  watch_window_framebuffer(window);
  init_graphics();

  AudioSound* sound = nullptr;
  AudioChannelGroup* group = nullptr;
  audio_system_create(&player.system);
  audio_system_init(player.system, 32, AUDIO_INIT_NORMAL, nullptr);
  audio_system_create_sound(player.system, "data/whathappened.mp3", AUDIO_MODE_DEFAULT, nullptr, &sound);
  audio_system_create_channel_group(player.system, "channel1", &group);
  // Started paused so that the first thing heard is the start position, not the track's first blocks.
  audio_system_play_sound(player.system, sound, group, 1, &player.channel);
  player.paused = true;
  const uint32_t at = seek_to(&player, start_ms);
  if (looping(player)) report_range(player);
  if (start_paused) {
    report("pause", at);
  } else {
    set_paused(&player, false);
    report("play", at);
  }

  while (!glfwWindowShouldClose(window)) {
    uint32_t ms = position_ms(&player);
    // A loop that reaches the show's end wraps at its last millisecond.
    if (!player.paused && looping(player) && ms >= std::min(player.loop_end, last_position_ms)) {
      ms = seek_to(&player, player.loop_start);
      report("loop", ms);
    }
    if (!player.paused && ms >= last_position_ms) {
      // The show closes here; the preview holds its last frame instead.
      ms = seek_to(&player, last_position_ms);
      set_paused(&player, true);
      player.at_end = true;
      report("end", ms);
    }
    show_title(window, &player, ms);
    if (player.paused && !player.dirty) {
      glfwWaitEvents();
      continue;
    }
    player.dirty = false;
    const double music_time = music_time_from_position(ms);
    const bool second = choose_frame(music_time).kind == FrameKind::second_sequence;
    if (second && !player.second_sequence_ready) {
      // The second sequence draws with the "t" and "selector" that the first sequence's last frame
      // left in the composite program; after a jump from elsewhere, draw that frame first.
      draw_frame(window, music_time_from_position(first_sequence_last_ms));
    }
    player.second_sequence_ready = second;
    draw_frame(window, music_time);
    glfwSwapBuffers(window);
    glfwPollEvents();
  }

  glfwDestroyWindow(window);
  audio_sound_release(sound);
  audio_system_close(player.system);
  audio_system_release(player.system);
  glfwTerminate();
  return 0;
}
