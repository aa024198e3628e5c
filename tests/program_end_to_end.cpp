// The real program on a display of its own (tests/CMakeLists.txt runs this under a fresh Xvfb):
// the full-screen window, Escape, the exit without a display, the music moving the picture, and (as a
// test of its own, labelled long) the whole show ending by itself when the music reaches 155.244 s.
// On private sound servers (OnSoundServer, a test of its own labelled audio-server): the signals that
// end it, and a start that prints nothing where libpipewire has no configuration.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "assets/png_image.h"
#include "child_process.h"
#include "file_contents.h"
#include "screen_grab.h"
#include "temp_dir.h"

namespace {

const std::string program = std::string(MARROWICK_BINARY_DIR) + "/marrowick";

double seconds_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The program, started from the repository root (where it finds shaders/ and data/), with its output
// in files. Killed if a test ends while it still runs. It plays without sound unless env says
// otherwise: each entry is "NAME=VALUE" to set, or "NAME" to unset.
struct RunningShow {
  pid_t pid = -1;
  std::string out_path = "/tmp/marrowick-e2e-out-" + std::to_string(getpid());
  std::string err_path = "/tmp/marrowick-e2e-err-" + std::to_string(getpid());

  // env: entries NAME=VALUE set, or NAME unset; options: the program's arguments.
  explicit RunningShow(const std::vector<std::string>& env = {}, const std::vector<std::string>& options = {}) {
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& option : options) argv.push_back(const_cast<char*>(option.c_str()));
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      if (chdir(MARROWICK_SOURCE_DIR) != 0) _exit(126);
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      // Under the sanitizers, the GL driver and D-Bus leave allocations behind at exit that would
      // turn the exit status into LeakSanitizer's; the show's own code is leak-checked by its unit tests.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      // The music keeps time without a sound card; the tests never play it into the user's speakers.
      setenv("MARROWICK_AUDIO", "none", 1);
      for (const std::string& entry : env) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) {
          unsetenv(entry.c_str());
        } else {
          setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
      }
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~RunningShow() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    unlink(out_path.c_str());
    unlink(err_path.c_str());
  }
  bool running() const { return waitpid(pid, nullptr, WNOHANG) == 0; }
  // The exit status, or -1 when it has not ended by the deadline (or ended by a signal).
  int wait_exit(double deadline) {
    int status = 0;
    while (seconds_now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
  }
};

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The id of the show's window once it is on the screen, or "" when none comes within a minute.
// Start-up loads every asset first; give it time on a slow software renderer. Only a window on the
// screen counts (mapped, not merely created). One xdotool waits on one connection (--sync): an X
// server resets when its last client leaves, and a show that connects during the reset cannot open
// the display, so searches that connected and left again and again could make it fail to start.
std::string wait_for_window(RunningShow& show) {
  if (!show.running()) return "";
  const ChildResult found = run_command({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Marrowick$"}, 60);
  return first_line(found.out);
}

// Waits for the show's window (its id in window, when asked); if none comes up, says what the program
// wrote.
testing::AssertionResult window_came_up(RunningShow& show, std::string* window = nullptr) {
  const std::string found = wait_for_window(show);
  if (window) *window = found;
  if (!found.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "no window titled Marrowick on the screen; the program wrote:\n"
                                     << file_contents(show.out_path) << file_contents(show.err_path);
}

// Waits until the show draws its picture: the window comes up black before start-up has loaded the
// assets, and the music starts after that. False when it does not within a minute.
bool wait_for_picture(RunningShow& show) {
  const double give_up = seconds_now() + 60;
  while (seconds_now() < give_up && show.running()) {
    if (lit_share(grab_screen(1280, 720)) >= 0.1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A private sound server (scripts/sound-server.sh: its sockets and state in a folder of its own),
// stopped by its process ids when the object goes.
struct PrivateSoundServer {
  TempDir dir;
  std::vector<std::string> env;  // what its clients need: XDG_RUNTIME_DIR and PULSE_SERVER
  std::string log;

  explicit PrivateSoundServer(const std::string& kind) {
    if (dir.path.empty()) return;
    const ChildResult started = run_command(
        {std::string(MARROWICK_SOURCE_DIR) + "/scripts/sound-server.sh", "start", kind, dir.file("server")}, 60);
    log = started.out + started.err;
    if (!started.exited || started.status != 0) return;
    for (size_t at = 0; at < started.out.size();) {
      const size_t end = started.out.find('\n', at);
      const std::string line = started.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (line.find('=') != std::string::npos) env.push_back(line);
      at = end == std::string::npos ? started.out.size() : end + 1;
    }
  }
  ~PrivateSoundServer() {
    if (!dir.path.empty())
      run_command({std::string(MARROWICK_SOURCE_DIR) + "/scripts/sound-server.sh", "stop", dir.file("server")}, 30);
  }
  // The streams that play into the server now (pactl's sink inputs), or -1 when it does not answer.
  int streams() const {
    const ChildResult listed = run_command({"pactl", "list", "short", "sink-inputs"}, 10, env);
    if (!listed.exited || listed.status != 0) return -1;
    int lines = 0;
    for (const char c : listed.out) lines += c == '\n';
    return lines;
  }
  // Waits up to seconds for the number of streams to become count.
  bool wait_for_streams(int count, double seconds) const {
    const double give_up = seconds_now() + seconds;
    while (seconds_now() < give_up) {
      if (streams() == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return streams() == count;
  }
};

void write_ppm(const std::string& path, const std::vector<unsigned char>& rgb) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fprintf(f, "P6\n1280 720\n255\n");
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
  }
}

}  // namespace

TEST(Program, OpensItsFullScreenWindowAndEndsOnEscape) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";
  RunningShow show;
  ASSERT_GT(show.pid, 0);

  std::string window;
  ASSERT_TRUE(window_came_up(show, &window));

  // Full screen: the whole of the 1280x720 screen.
  const ChildResult screen = run_command({"xdotool", "getdisplaygeometry"}, 10);
  EXPECT_EQ(screen.out, "1280 720\n");
  const ChildResult geometry = run_command({"xdotool", "getwindowgeometry", window}, 10);
  for (const char* line : {"Position: 0,0 ", "Geometry: 1280x720\n"})
    EXPECT_NE(geometry.out.find(line), std::string::npos) << "missing \"" << line << "\" in\n" << geometry.out;

  // It keeps running (the show lasts two and a half minutes).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(show.running()) << file_contents(show.out_path) << file_contents(show.err_path);

  run_command({"xdotool", "windowfocus", window}, 10);
  const ChildResult key = run_command({"xdotool", "key", "Escape"}, 10);
  ASSERT_EQ(key.status, 0) << key.err;
  const double pressed = seconds_now();
  // How soon it ends is printed, not asserted: one frame of a software renderer on a busy machine can
  // take most of a second. Ten seconds only tells a program that ended from one that ignored the key.
  const int status = show.wait_exit(pressed + 10.0);
  EXPECT_EQ(status, 0) << "the program must end with status 0 after Escape; it wrote:\n"
                       << file_contents(show.out_path) << file_contents(show.err_path);
  std::printf("ended %.0f ms after the Escape key\n", (seconds_now() - pressed) * 1000);
}

TEST(Program, WithoutADisplayExitsWithStatusOneAndSaysWhy) {
  const ChildResult result = run_command({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", program}, 30);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  const std::string prefix = "marrowick: cannot initialise GLFW: ";
  EXPECT_EQ(result.err.compare(0, prefix.size(), prefix), 0) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line:\n" << result.err;
  EXPECT_EQ(result.err.find("no description"), std::string::npos) << "GLFW's own description:\n" << result.err;
}

TEST(Program, OptionsThatAreNotTheShowsEndWithStatusTwoAndVersionSaysTheRelease) {
  // Told apart before any window is opened: no display is needed for them.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::string version = std::string("marrowick ") + MARROWICK_VERSION + "\n";
  const Case cases[] = {
      {{"--version"}, 0, version},
      {{"--bogus"}, 2, ""},
      {{"--from"}, 2, ""},
      {{"--from", "abc"}, 2, ""},
      {{"--from", "155.244"}, 2, ""},
      {{"--from", "-1"}, 2, ""},
      {{"--still", "1", "2"}, 2, ""},
      {{"--version", "1"}, 2, ""},
      {{"--window", "--bogus"}, 2, ""},
      {{"--native", "--from"}, 2, ""},
      {{"--window", "--version"}, 2, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ChildResult result = run_command(argv, 30);
    SCOPED_TRACE(argv.back());
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    if (c.status == 2) {
      EXPECT_EQ(
          result.err.rfind("usage: marrowick [--window | --native] [--from SECONDS | --still SECONDS] | --version", 0),
          0u)
          << result.err;
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line:\n" << result.err;
    } else {
      EXPECT_EQ(result.err, "");
    }
  }
}

// Where the real program's picture is in the music: a screenshot against the frame renderer's stills
// (marrowick-frames draws the still at music time T exactly as the show draws it), searched over the
// times the wall clock allows, first a fifth of a second apart, then a fiftieth within 0.14 s of the best.
namespace music_time_match {

const std::string frames_tool = std::string(MARROWICK_BINARY_DIR) + "/tools/frames/marrowick-frames";

struct Still {
  double time = 0;
  std::vector<unsigned char> rgb;  // 1280x720, top row first, as grab_screen gives
};

// The stills at the given times (rounded to milliseconds, as the show's clock is), drawn by one run of
// the frame renderer into dir and read back; empty when it fails.
std::vector<Still> render_stills(const std::vector<double>& times, const std::string& dir) {
  std::vector<std::string> argv = {frames_tool};
  for (double t : times) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", t);
    argv.push_back(text);
  }
  argv.insert(argv.end(), {"--out", dir});
  const ChildResult made = run_command(argv, 600);
  std::vector<Still> stills;
  if (!made.exited || made.status != 0) {
    ADD_FAILURE() << "marrowick-frames failed: " << made.err;
    return stills;
  }
  size_t at = 0;
  for (double t : times) {
    const size_t end = made.out.find('\n', at);
    if (end == std::string::npos) break;
    const std::string path = made.out.substr(at, end - at);
    at = end + 1;
    PngImage image;
    std::string error;
    if (!read_png_image(path.c_str(), &image, &error) || image.width != 1280 || image.height != 720 ||
        image.channels != 3) {
      ADD_FAILURE() << path << ": " << error;
      return {};
    }
    Still still;
    still.time = std::round(t * 1000) / 1000;
    still.rgb.resize(1280u * 720 * 3);
    for (int y = 0; y < 720; ++y)  // the decoder keeps the bottom row first
      std::copy_n(&image.pixels[static_cast<size_t>(719 - y) * 1280 * 3], 1280 * 3, &still.rgb[y * 1280u * 3]);
    stills.push_back(std::move(still));
    unlink(path.c_str());
  }
  if (stills.size() != times.size()) ADD_FAILURE() << "marrowick-frames wrote:\n" << made.out;
  return stills;
}

// Mean difference of the channels, in levels: 0 for the same picture.
double distance(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  uint64_t sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += static_cast<uint64_t>(std::abs(a[i] - b[i]));
  return static_cast<double>(sum) / a.size();
}

struct Match {
  double time = -1;       // music time of the still nearest the screenshot
  double distance = 255;  // from that still
  double typical = 0;     // median distance from the stills of the first search: what unlike pictures give
};

std::vector<double> grid(double low, double high, double step) {
  std::vector<double> times;
  for (double t = std::max(0.0, low); t <= high + 1e-9; t += step) times.push_back(t);
  return times;
}

Match nearest(const std::vector<unsigned char>& shot, const std::vector<Still>& stills) {
  Match best;
  for (const Still& still : stills) {
    const double d = distance(shot, still.rgb);
    if (d < best.distance) best.distance = d, best.time = still.time;
  }
  return best;
}

// The music times of each screenshot, each searched within [low, high] of its own.
std::vector<Match> find_music_times(const std::vector<std::vector<unsigned char>>& shots,
                                    const std::vector<std::pair<double, double>>& bounds, const std::string& dir) {
  // The coarse grids of all screenshots drawn in one run of the frame renderer, the fine ones in another.
  std::vector<double> coarse_times;
  for (const auto& b : bounds)
    for (double t : grid(b.first, b.second + 0.2, 0.2)) coarse_times.push_back(t);
  const std::vector<Still> coarse = render_stills(coarse_times, dir);
  std::vector<Match> matches(shots.size());
  std::vector<double> fine_times;
  std::vector<size_t> fine_first;  // where each screenshot's fine grid starts in fine_times
  for (size_t i = 0; i < shots.size(); ++i) {
    std::vector<Still> within;
    std::vector<double> distances;
    for (const Still& still : coarse) {
      distances.push_back(distance(shots[i], still.rgb));
      if (still.time >= bounds[i].first - 1e-3 && still.time <= bounds[i].second + 0.2) within.push_back(still);
    }
    std::sort(distances.begin(), distances.end());
    matches[i] = nearest(shots[i], within);
    matches[i].typical = distances.empty() ? 0 : distances[distances.size() / 2];
    fine_first.push_back(fine_times.size());
    for (double t : grid(matches[i].time - 0.14, matches[i].time + 0.14, 0.02)) fine_times.push_back(t);
  }
  fine_first.push_back(fine_times.size());
  const std::vector<Still> fine = render_stills(fine_times, dir);
  if (fine.size() != fine_times.size()) return matches;
  for (size_t i = 0; i < shots.size(); ++i) {
    const Match found = nearest(shots[i], std::vector<Still>(fine.begin() + static_cast<long>(fine_first[i]),
                                                             fine.begin() + static_cast<long>(fine_first[i + 1])));
    if (found.distance < matches[i].distance) matches[i].time = found.time, matches[i].distance = found.distance;
  }
  return matches;
}

// The next frame the program puts on the screen: grabs until the picture differs from the grab before,
// timed between the two (the new frame came after the first began and before the second ended), so
// that the time is that of the frame's arrival, whatever the frame rate. After 5 s without a new frame,
// the last grab, timed then.
std::vector<unsigned char> grab_new_frame(double* at) {
  double before = seconds_now();
  std::vector<unsigned char> last = grab_screen(1280, 720);
  const double give_up = before + 5;
  for (;;) {
    const double start = seconds_now();
    std::vector<unsigned char> now = grab_screen(1280, 720);
    const double end = seconds_now();
    if (now != last || now.empty() || end > give_up) {
      *at = (before + end) / 2;
      return now;
    }
    last.swap(now);
    before = start;
  }
}

}  // namespace music_time_match

// The music is the show's only clock: the real program's picture at any moment is the frame
// renderer's still at the music time it is at, and that time runs with the wall clock, about a second
// a second. Screenshots are matched against stills (music_time_match), so the test depends neither on
// how alike two moments of the show look nor on how fast the machine draws. A show whose music does
// not play stands still at 0, and one that kept time by its frames runs at its frame rate: both fail.
// The screenshots are left in the build directory for a look.
TEST(Program, TheMusicMovesThePicture) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";
  const double started = seconds_now();
  RunningShow show;
  ASSERT_GT(show.pid, 0);
  ASSERT_TRUE(window_came_up(show));
  // The window comes up black before start-up has loaded the assets; the music starts before the first
  // picture is drawn.
  const double give_up = seconds_now() + 60;
  while (lit_share(grab_screen(1280, 720)) < 0.1 && seconds_now() < give_up && show.running())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double first_picture = seconds_now();
  // Two new frames two seconds apart, each timed at its arrival on the screen.
  std::vector<std::vector<unsigned char>> shots;
  std::vector<double> shot_at(2);
  for (int i = 0; i < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 500 : 2000));
    shots.push_back(music_time_match::grab_new_frame(&shot_at[i]));
  }
  ASSERT_TRUE(show.running()) << file_contents(show.out_path) << file_contents(show.err_path);
  for (size_t i = 0; i < shots.size(); ++i) {
    ASSERT_EQ(shots[i].size(), 1280u * 720 * 3) << "cannot read the screen";
    write_ppm(std::string(MARROWICK_BINARY_DIR) + "/tests/music-moves-" + std::to_string(i) + ".ppm", shots[i]);
  }
  ASSERT_GT(lit_share(shots[0]), 0.1) << "the screen stayed black; the program wrote:\n"
                                      << file_contents(show.out_path) << file_contents(show.err_path);
  kill(show.pid, SIGKILL);  // the stills are drawn with the machine to themselves
  show.wait_exit(seconds_now() + 10);

  // A frame shows the music time read when it began to be drawn: before it came, by the time that a
  // frame takes at most. The music started after the program, and before its first picture was seen.
  const double frame_allowance = 0.5;
  std::vector<std::pair<double, double>> bounds;
  for (double at : shot_at) bounds.push_back({at - first_picture - frame_allowance, at - started});
  TempDir dir;
  const double searching = seconds_now();
  const std::vector<music_time_match::Match> matches = music_time_match::find_music_times(shots, bounds, dir.path);
  std::printf("matched %zu screenshots against stills in %.1f s\n", shots.size(), seconds_now() - searching);
  for (size_t i = 0; i < matches.size(); ++i) {
    std::printf(
        "screenshot %zu at %.3f s of wall clock since the start: music %.3f s (searched %.2f to %.2f), "
        "%.2f levels from that still, %.2f from a typical one\n",
        i, shot_at[i] - started, matches[i].time, bounds[i].first, bounds[i].second, matches[i].distance,
        matches[i].typical);
    // Within a few levels of the still (a hundredth of a second from it at most): the same picture,
    // drawn by the same code; a still a second away is as far as most.
    EXPECT_LT(matches[i].distance, 0.35 * matches[i].typical)
        << "screenshot " << i << " is none of the show's stills between " << bounds[i].first << " and "
        << bounds[i].second << " s";
  }
  for (size_t i = 1; i < matches.size(); ++i) {
    const double wall = shot_at[i] - shot_at[i - 1], music = matches[i].time - matches[i - 1].time;
    std::printf("from screenshot %zu to %zu: %.3f s of wall clock, %.3f s of music\n", i - 1, i, wall, music);
    // Each frame shows the time read as its drawing began, a frame's drawing before it came: alike for
    // both. A quarter of a second each way allows a slow software renderer on a loaded machine, and still
    // tells a clock that runs from one that does not.
    EXPECT_NEAR(music, wall, 0.25) << "the picture does not follow the music's clock";
  }
}

// --window: a 1280x720 window that a resize during play changes; the picture follows each size at
// once, letterboxed to 16:9 with black bars, drawn anew at the size it is shown at.
TEST(Program, ItsWindowFollowsAResizeDuringPlay) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";
  RunningShow show({}, {"--window", "--from", "40"});
  ASSERT_GT(show.pid, 0);
  std::string window;
  ASSERT_TRUE(window_came_up(show, &window));
  // Without a window manager the window stays where it opened, at the screen's top left.
  const struct {
    int width, height;                        // the window
    int box_x, box_y, box_width, box_height;  // the picture in it
  } sizes[] = {
      {1280, 720, 0, 0, 1280, 720},
      {960, 540, 0, 0, 960, 540},
      {800, 700, 0, 125, 800, 450},
      {1200, 500, 156, 0, 888, 500},
  };
  for (const auto& size : sizes) {
    const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height);
    const ChildResult resized = run_command(
        {"xdotool", "windowsize", "--sync", window, std::to_string(size.width), std::to_string(size.height)}, 20);
    ASSERT_EQ(resized.status, 0) << resized.err;
    // Lit pixels inside the box (a share of it) and outside it within the window (a count).
    const auto look = [&](double* inside_share, long* outside) {
      const std::vector<unsigned char> rgb = grab_screen(1280, 720);
      long lit_inside = 0;
      *outside = 0;
      for (int y = 0; y < std::min(size.height, 720); ++y) {
        for (int x = 0; x < std::min(size.width, 1280); ++x) {
          const unsigned char* p = &rgb[(static_cast<size_t>(y) * 1280 + x) * 3];
          const bool lit = p[0] + p[1] + p[2] > 30;
          const bool in_box =
              x >= size.box_x && x < size.box_x + size.box_width && y >= size.box_y && y < size.box_y + size.box_height;
          if (in_box)
            lit_inside += lit;
          else
            *outside += p[0] + p[1] + p[2] > 0;
        }
      }
      *inside_share = static_cast<double>(lit_inside) / (static_cast<double>(size.box_width) * size.box_height);
    };
    double inside = 0;
    long outside = -1;
    const double give_up = seconds_now() + 30;
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      look(&inside, &outside);
    } while ((inside < 0.5 || outside > 0) && seconds_now() < give_up && show.running());
    ASSERT_TRUE(show.running()) << what << "\n" << file_contents(show.out_path) << file_contents(show.err_path);
    EXPECT_GT(inside, 0.5) << what << ": the picture does not fill its letterbox";
    EXPECT_EQ(outside, 0) << what << ": picture outside the letterbox";
  }
  run_command({"xdotool", "windowfocus", window}, 10);
  run_command({"xdotool", "key", "Escape"}, 10);
  EXPECT_EQ(show.wait_exit(seconds_now() + 10.0), 0) << file_contents(show.out_path) << file_contents(show.err_path);
}

// The whole show, left alone: it ends by itself once the music reaches 155.244 s, with status 0 and
// nothing printed. It takes as long as the show (tests/CMakeLists.txt gives it the label "long").
TEST(WholeShow, EndsByItselfWhenTheMusicReachesItsEnd) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";
  const double started = seconds_now();
  RunningShow show;
  ASSERT_GT(show.pid, 0);
  ASSERT_TRUE(window_came_up(show));
  const double window_up = seconds_now();
  const std::string out_path = show.out_path;
  const std::string err_path = show.err_path;
  const int status = show.wait_exit(window_up + 155.244 + 30);
  const double ended = seconds_now();
  const std::string out = file_contents(out_path);
  const std::string err = file_contents(err_path);
  ASSERT_EQ(status, 0) << "the show did not end with status 0 within 30 s of its end; it wrote:\n" << out << err;
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  // The music starts after the process does: the show cannot end sooner than 155.244 s after it.
  EXPECT_GE(ended - started, 155.244) << "the show ended before its music did";
  std::printf("ended %.1f s after the window came up, %.1f s after the start\n", ended - window_up, ended - started);
}

// Ctrl+C (SIGINT), SIGTERM and SIGHUP end the show as Escape does, through its frame loop: the window
// closes (on a desktop whose mode the full-screen window set, GLFW gives it back), the sound is
// released, and the status is 128 + the signal, as a shell shows for a program that a signal ended;
// without the show's handler the process would die of the signal itself, which the status tells
// apart. It plays into a private PulseAudio server, so that its stream can be seen to come and go.
// SIGKILL cannot be caught, so it is not among them.
TEST(OnSoundServer, EndsOnTheSignalsThatAskAProgramToEnd) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";
  PrivateSoundServer server("pulse");
  ASSERT_FALSE(server.env.empty()) << "no private PulseAudio server:\n" << server.log;
  struct Case {
    const char* name;
    int signal_number;
    int status;
  };
  const Case cases[] = {{"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}};
  for (const Case& c : cases) {
    std::vector<std::string> env = server.env;
    env.push_back("MARROWICK_AUDIO");
    RunningShow show(env);
    ASSERT_GT(show.pid, 0);
    ASSERT_TRUE(window_came_up(show)) << c.name;
    ASSERT_TRUE(server.wait_for_streams(1, 60))
        << c.name << ": the show's stream never reached the server (" << server.streams() << " streams); it wrote:\n"
        << file_contents(show.out_path) << file_contents(show.err_path);
    ASSERT_EQ(kill(show.pid, c.signal_number), 0);
    const double sent = seconds_now();
    const std::string out_path = show.out_path;
    const std::string err_path = show.err_path;
    const int status = show.wait_exit(sent + 10.0);
    std::printf("%s: ended %.0f ms after the signal, status %d\n", c.name, (seconds_now() - sent) * 1000, status);
    EXPECT_EQ(status, c.status) << c.name << " (-1: still running, or ended by the signal); it wrote:\n"
                                << file_contents(out_path) << file_contents(err_path);
    EXPECT_EQ(file_contents(out_path), "") << c.name;
    EXPECT_EQ(file_contents(err_path), "") << c.name;
    EXPECT_TRUE(server.wait_for_streams(0, 5)) << c.name << ": the show's stream is still on the server";
  }
}

// Where libpipewire is installed without PipeWire's client configuration (the package's dependencies
// on a minimal system, a desktop that runs PulseAudio), libpipewire used to print five lines of its
// own at every start ("can't load config client-rt.conf", ...). PIPEWIRE_CONFIG_DIR naming an empty
// folder is libpipewire's own way to find no configuration. With no PipeWire server (no socket in the
// runtime folder) the show plays on with its other outputs; with a PipeWire server it cannot make a
// PipeWire context and plays through the server's PulseAudio service. Nothing is printed either way.
TEST(OnSoundServer, PrintsNothingWhereLibpipewireHasNoConfiguration) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";
  TempDir empty;
  ASSERT_FALSE(empty.path.empty());
  ASSERT_EQ(mkdir(empty.file("config").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(empty.file("runtime").c_str(), 0700), 0);
  struct Case {
    const char* name;
    const char* server;  // null: none
  };
  const Case cases[] = {{"no PipeWire server", nullptr}, {"a PipeWire server", "pipewire"}};
  for (const Case& c : cases) {
    std::unique_ptr<PrivateSoundServer> server;
    std::vector<std::string> env = {"MARROWICK_AUDIO",
                                    "PIPEWIRE_REMOTE",
                                    "PIPEWIRE_RUNTIME_DIR",
                                    "PULSE_SERVER",
                                    "PIPEWIRE_CONFIG_DIR=" + empty.file("config"),
                                    "XDG_RUNTIME_DIR=" + empty.file("runtime")};
    if (c.server) {
      server.reset(new PrivateSoundServer(c.server));
      ASSERT_FALSE(server->env.empty()) << c.name << ": no private server:\n" << server->log;
      env.insert(env.end(), server->env.begin(), server->env.end());
    }
    RunningShow show(env);
    ASSERT_GT(show.pid, 0);
    ASSERT_TRUE(window_came_up(show)) << c.name;
    // The sound output opens after start-up, before the first picture.
    ASSERT_TRUE(wait_for_picture(show)) << c.name << ": no picture; it wrote:\n"
                                        << file_contents(show.out_path) << file_contents(show.err_path);
    if (server) {
      EXPECT_TRUE(server->wait_for_streams(1, 30)) << c.name << ": the show's sound did not reach the server";
    }
    const std::string out_path = show.out_path;
    const std::string err_path = show.err_path;
    ASSERT_EQ(kill(show.pid, SIGTERM), 0);
    EXPECT_EQ(show.wait_exit(seconds_now() + 10), 128 + SIGTERM) << c.name;
    EXPECT_EQ(file_contents(err_path), "") << c.name;
    EXPECT_EQ(file_contents(out_path), "") << c.name;
  }
}
