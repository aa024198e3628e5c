// The real program on a display of its own (tests/program.cmake runs this under a fresh Xvfb):
// the full-screen window, Escape, and the exit without a display.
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

}  // namespace

TEST(Program, OpensItsFullScreenWindowAndEndsOnEscape) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";
  RunningShow show;
  ASSERT_GT(show.pid, 0);

  // Start-up loads every asset first; give it time on a slow software renderer. Only a window on
  // the screen counts (mapped, not merely created).
  std::string window;
  const double give_up = seconds_now() + 60;
  while (window.empty() && seconds_now() < give_up && show.running()) {
    const ChildResult found = run_command({"xdotool", "search", "--onlyvisible", "--name", "^Marrowick$"}, 10);
    window = first_line(found.out);
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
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
  const int status = show.wait_exit(pressed + 1.0);
  EXPECT_EQ(status, 0) << "the program must end with status 0 within a second of Escape; it wrote:\n"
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
