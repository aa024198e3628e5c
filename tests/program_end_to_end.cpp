// The real program on a display of its own (tests/program.cmake runs this under a fresh Xvfb):
// the full-screen window, Escape, the exit without a display, the music moving the picture, and (as a
// test of its own, labelled long) the whole show ending by itself when the music reaches 155.244 s.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "screen_grab.h"

namespace {

const std::string program = std::string(MARROWICK_BINARY_DIR) + "/marrowick";

double seconds_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string read_file(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// The program, started from the repository root (where it finds shaders/ and data/), with its output
// in files. Killed if a test ends while it still runs.
struct RunningShow {
  pid_t pid = -1;
  std::string out_path = "/tmp/marrowick-e2e-out-" + std::to_string(getpid());
  std::string err_path = "/tmp/marrowick-e2e-err-" + std::to_string(getpid());

  RunningShow() {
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
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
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

  const std::string window = wait_for_window(show);
  ASSERT_FALSE(window.empty()) << "no window titled Marrowick on the screen; the program wrote:\n"
                               << read_file(show.out_path) << read_file(show.err_path);

  // Full screen: the whole of the 1280x720 screen.
  const ChildResult screen = run_command({"xdotool", "getdisplaygeometry"}, 10);
  EXPECT_EQ(screen.out, "1280 720\n");
  const ChildResult geometry = run_command({"xdotool", "getwindowgeometry", window}, 10);
  for (const char* line : {"Position: 0,0 ", "Geometry: 1280x720\n"})
    EXPECT_NE(geometry.out.find(line), std::string::npos) << "missing \"" << line << "\" in\n" << geometry.out;

  // It keeps running (the show lasts two and a half minutes).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(show.running()) << read_file(show.out_path) << read_file(show.err_path);

  run_command({"xdotool", "windowfocus", window}, 10);
  const ChildResult key = run_command({"xdotool", "key", "Escape"}, 10);
  ASSERT_EQ(key.status, 0) << key.err;
  const double pressed = seconds_now();
  // How soon it ends is printed, not asserted: one frame of a software renderer on a busy machine can
  // take most of a second. Ten seconds only tells a program that ended from one that ignored the key.
  const int status = show.wait_exit(pressed + 10.0);
  EXPECT_EQ(status, 0) << "the program must end with status 0 after Escape; it wrote:\n"
                       << read_file(show.out_path) << read_file(show.err_path);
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

// Two frames of the real program, seconds apart, must differ: the music's position is the only clock,
// so a show whose music does not play stands still at 0 and fails here. The pictures are left in the
// build directory for a look.
TEST(Program, TheMusicMovesThePicture) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";
  RunningShow show;
  ASSERT_GT(show.pid, 0);
  ASSERT_FALSE(wait_for_window(show).empty()) << "no window titled Marrowick on the screen; the program wrote:\n"
                                              << read_file(show.out_path) << read_file(show.err_path);
  // The window comes up black before start-up has loaded the assets; wait for the first picture.
  const auto lit_share = [](const std::vector<unsigned char>& rgb) {
    size_t lit = 0;
    for (size_t p = 0; p + 2 < rgb.size(); p += 3) lit += rgb[p] + rgb[p + 1] + rgb[p + 2] > 30;
    return rgb.empty() ? 0.0 : static_cast<double>(lit) / (rgb.size() / 3);
  };
  const double give_up = seconds_now() + 60;
  while (lit_share(grab_screen(1280, 720)) < 0.1 && seconds_now() < give_up && show.running())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<unsigned char> early = grab_screen(1280, 720);
  ASSERT_GT(lit_share(early), 0.1) << "the screen stayed black; the program wrote:\n"
                                   << read_file(show.out_path) << read_file(show.err_path);
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  const std::vector<unsigned char> later = grab_screen(1280, 720);
  ASSERT_TRUE(show.running()) << read_file(show.out_path) << read_file(show.err_path);
  ASSERT_EQ(early.size(), 1280u * 720 * 3) << "cannot read the screen";
  ASSERT_EQ(later.size(), early.size()) << "cannot read the screen";
  write_ppm(std::string(MARROWICK_BINARY_DIR) + "/tests/music-moves-early.ppm", early);
  write_ppm(std::string(MARROWICK_BINARY_DIR) + "/tests/music-moves-later.ppm", later);

  // The cameras glide one unit a second along the floor: most of the picture changes in 4 s. The
  // opening's overlay veils the picture to about half its brightness, which halves the changes too.
  size_t changed = 0;
  for (size_t p = 0; p < early.size(); p += 3) {
    const int d =
        std::abs(early[p] - later[p]) + std::abs(early[p + 1] - later[p + 1]) + std::abs(early[p + 2] - later[p + 2]);
    if (d > 12) ++changed;
  }
  const double share = static_cast<double>(changed) / (1280 * 720);
  std::printf("%.1f%% of the pixels changed in 4 s\n", share * 100);
  EXPECT_GT(share, 0.2) << "the picture hardly moved: is the music playing?";
}

// The whole show, left alone: it ends by itself once the music reaches 155.244 s, with status 0 and
// nothing printed. It takes as long as the show (tests/program.cmake gives it the label "long").
TEST(WholeShow, EndsByItselfWhenTheMusicReachesItsEnd) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";
  const double started = seconds_now();
  RunningShow show;
  ASSERT_GT(show.pid, 0);
  ASSERT_FALSE(wait_for_window(show).empty()) << "no window titled Marrowick on the screen; the program wrote:\n"
                                              << read_file(show.out_path) << read_file(show.err_path);
  const double window_up = seconds_now();
  const std::string out_path = show.out_path;
  const std::string err_path = show.err_path;
  const int status = show.wait_exit(window_up + 155.244 + 30);
  const double ended = seconds_now();
  const std::string out = read_file(out_path);
  const std::string err = read_file(err_path);
  ASSERT_EQ(status, 0) << "the show did not end with status 0 within 30 s of its end; it wrote:\n" << out << err;
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  // The music starts after the process does: the show cannot end sooner than 155.244 s after it.
  EXPECT_GE(ended - started, 155.244) << "the show ended before its music did";
  std::printf("ended %.1f s after the window came up, %.1f s after the start\n", ended - window_up, ended - started);
}
