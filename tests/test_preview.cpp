// marrowick-preview driven with key presses on the test's display: seeking, pausing, resuming, looping
// and quitting, read from the lines it prints with the music's position after each change.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"

namespace {

// The player running in the background with its standard output on a pipe.
class PreviewProcess {
 public:
  explicit PreviewProcess(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> argv = {std::string(MARROWICK_BINARY_DIR) + "/tools/preview/marrowick-preview"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      setenv("MARROWICK_AUDIO", "none", 1);  // no sound card needed, and none disturbed
      // Under the sanitizers: the GL driver is unloaded before the leak check at exit, and what it
      // held would be reported as lost; the show's own code is leak-checked by its unit tests.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      std::vector<char*> raw;
      for (const std::string& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
      raw.push_back(nullptr);
      execv(raw[0], raw.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~PreviewProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // The next line the player prints, or "(none; ...)" with the player's state when none comes within
  // the timeout: a failure guard for a stuck player, never a measure of its speed.
  std::string next_line(int timeout_ms = 60000) {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        const std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, timeout_ms) <= 0) return "(none; " + state() + ")";
      char chunk[256];
      const ssize_t got = read(out_, chunk, sizeof chunk);
      if (got <= 0) return "(none; " + state() + ")";
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  // The player's window, found by its process and title once it is mapped.
  std::string window() {
    if (window_.empty()) {
      const ChildResult found = run_command(
          {"xdotool", "search", "--sync", "--all", "--pid", std::to_string(pid_), "--name", "^Marrowick preview"}, 60);
      window_ = found.out.substr(0, found.out.find('\n'));
    }
    return window_;
  }

  void key(const std::string& keys) {
    const ChildResult sent = run_command({"xdotool", "key", "--window", window(), keys});
    ASSERT_TRUE(sent.exited && sent.status == 0) << sent.err;
  }

  // Exit status once the player has ended by itself, or -1.
  int wait_exit() {
    int status = 0;
    for (int i = 0; i < 600; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(100000);
    }
    return -1;
  }

  pid_t pid() const { return pid_; }

  // Whether the player still runs, or how it ended: said when an expected line does not come.
  std::string state() {
    if (pid_ <= 0) return "player ended";
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return "player still running";
    pid_ = -1;
    if (WIFSIGNALED(status)) return "player killed by signal " + std::to_string(WTERMSIG(status));
    return "player exited with status " + std::to_string(WEXITSTATUS(status));
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::string window_;
};

double seconds_in(const std::string& line) { return std::atof(line.substr(line.find(' ') + 1).c_str()); }

TEST(Preview, ArrowKeysSeekAndSpacePausesAndResumesTheMusic) {
  PreviewProcess player({"20", "--paused"});
  ASSERT_GT(player.pid(), 0);
  EXPECT_EQ(player.next_line(), "pause 20.000");
  ASSERT_FALSE(player.window().empty());

  // Paused, the position stands still, so every seek lands on an exact millisecond.
  player.key("Right");
  EXPECT_EQ(player.next_line(), "seek 25.000");
  player.key("Right");
  EXPECT_EQ(player.next_line(), "seek 30.000");
  player.key("shift+Left");
  EXPECT_EQ(player.next_line(), "seek 29.000");
  player.key("Left");
  EXPECT_EQ(player.next_line(), "seek 24.000");

  // Across the sequences' boundary and back.
  for (int i = 0; i < 15; ++i) player.key("Right");
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(player.next_line(), "seek " + std::to_string(24 + 5 * i) + ".000");
  player.key("Home");
  EXPECT_EQ(player.next_line(), "seek 0.000");
  player.key("Left");
  EXPECT_EQ(player.next_line(), "seek 0.000");  // nothing before the start

  player.key("space");
  EXPECT_EQ(player.next_line(), "play 0.000");
  player.key("space");
  const std::string paused = player.next_line();
  ASSERT_EQ(paused.rfind("pause ", 0), 0u) << paused;
  EXPECT_GE(seconds_in(paused), 0.0);
  // While paused the music holds where it stopped: a seek counts from there.
  player.key("Right");
  const std::string sought = player.next_line();
  EXPECT_NEAR(seconds_in(sought), seconds_in(paused) + 5.0, 0.0005) << paused << " then " << sought;

  player.key("Escape");
  EXPECT_EQ(player.wait_exit(), 0);
}

TEST(Preview, PlaysALoopAgainAndAgainAndHoldsAtTheShowsEnd) {
  PreviewProcess player({"--loop", "40", "40.3"});
  ASSERT_GT(player.pid(), 0);
  EXPECT_EQ(player.next_line(), "range 40.000 40.300");
  EXPECT_EQ(player.next_line(), "play 40.000");
  // Playing reaches the loop's end and goes back to its start, twice.
  EXPECT_EQ(player.next_line(), "loop 40.000");
  EXPECT_EQ(player.next_line(), "loop 40.000");

  player.key("BackSpace");
  std::string line = player.next_line();
  while (line == "loop 40.000") line = player.next_line();  // loops made before the key arrived
  EXPECT_EQ(line, "range off");
  // Without the loop, playing from near the end stops on the show's last millisecond.
  player.key("space");
  ASSERT_EQ(player.next_line().rfind("pause ", 0), 0u);
  for (int i = 0; i < 24; ++i) player.key("Right");
  for (int i = 0; i < 24; ++i) line = player.next_line();
  EXPECT_EQ(line, "seek 155.243");
  player.key("Left");
  EXPECT_EQ(player.next_line(), "seek 150.243");
  player.key("space");
  EXPECT_EQ(player.next_line(), "play 150.243");
  EXPECT_EQ(player.next_line(), "end 155.243");
  // Space at the end plays again from the start.
  player.key("space");
  EXPECT_EQ(player.next_line(), "play 0.000");

  player.key("Escape");
  EXPECT_EQ(player.wait_exit(), 0);
}

TEST(Preview, BadArgumentsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"156"}, "bad argument '156'"},
      {{"abc"}, "bad argument 'abc'"},
      {{"--loop", "20", "10"}, "bad --loop '20 10'"},
      {{"--loop", "20"}, "--loop needs two times"},
      {{"--root", "/no/such/dir"}, "/no/such/dir: cannot enter the asset directory"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {std::string(MARROWICK_BINARY_DIR) + "/tools/preview/marrowick-preview"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ChildResult result = run_command(argv);
    EXPECT_TRUE(result.exited && result.status != 0) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
