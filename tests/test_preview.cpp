// marrowick-preview driven with key presses, clicks and file edits on the test's display: seeking,
// pausing, resuming, looping and quitting, read from the lines it prints with the music's position
// after each change; live reload of shaders and meshes and the timeline strip, read from its pictures.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "assets/png_image.h"
#include "child_process.h"
#include "test_mp3.h"
#include "timeline_strip.h"
#include "window_picture.h"

namespace {

// The player running in the background with its standard output on a pipe.
class PreviewProcess {
 public:
  // With err_path, the player's standard error goes to that file; audio names its output (MARROWICK_AUDIO).
  explicit PreviewProcess(const std::vector<std::string>& args, const std::string& err_path = "",
                          const std::string& audio = "none") {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> argv = {std::string(MARROWICK_BINARY_DIR) + "/tools/preview/marrowick-preview"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      if (!err_path.empty()) {
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
      }
      close(out[0]);
      close(out[1]);
      setenv("MARROWICK_AUDIO", audio.c_str(), 1);  // none: no sound card needed, and none disturbed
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

  // Escape ends the player on its press, and its window may be gone before the release is sent:
  // xdotool's complaint about that release is no failure; the exit status that follows tells.
  void quit() { run_command({"xdotool", "key", "--window", window(), "Escape"}); }

  // The pointer to (x, y) of the window, then the given xdotool steps ("click 1", "mousedown 1", ...).
  void mouse(double x, double y, const std::vector<std::string>& then) {
    std::vector<std::string> argv = {"xdotool",
                                     "mousemove",
                                     "--window",
                                     window(),
                                     "--sync",
                                     std::to_string(static_cast<int>(x)),
                                     std::to_string(static_cast<int>(y))};
    argv.insert(argv.end(), then.begin(), then.end());
    const ChildResult sent = run_command(argv);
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

// The show's shaders and data copied to a directory of their own (the music linked), for edits.
struct AssetCopy {
  TempDir dir;
  AssetCopy() {
    namespace fs = std::filesystem;
    const fs::path source = MARROWICK_SOURCE_DIR;
    fs::copy(source / "shaders", fs::path(dir.path) / "shaders");
    fs::create_directory(fs::path(dir.path) / "data");
    for (const auto& entry : fs::directory_iterator(source / "data")) {
      const fs::path to = fs::path(dir.path) / "data" / entry.path().filename();
      if (entry.path().extension() == ".mp3") {
        fs::create_symlink(entry.path(), to);
      } else {
        fs::copy_file(entry.path(), to);
      }
    }
    fs::create_directory(fs::path(dir.path) / "shots");
  }
  std::string path(const std::string& name) const { return dir.file(name); }

  // Saved as editors that keep a backup do it: a new file written beside the old, then renamed over it.
  void save_by_rename(const std::string& name, const std::string& text) const {
    const std::string temporary = path(name) + ".new~";
    std::ofstream(temporary, std::ios::binary) << text;
    std::filesystem::rename(temporary, path(name));
  }
  // Saved in place, as a plain write of the file.
  void save_in_place(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// A picture the player wrote with F12, read top row first.
struct Shot {
  std::string path;  // named by the music time it shows
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

Shot take_shot(PreviewProcess& player, int timeout_ms = 60000) {
  Shot shot;
  player.key("F12");
  const std::string line = player.next_line(timeout_ms);
  if (line.rfind("shot ", 0) != 0) {
    ADD_FAILURE() << "expected a shot line, got: " << line;
    return shot;
  }
  shot.path = line.substr(5);
  std::ifstream in(shot.path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PngImage image;
  std::string error;
  if (!decode_png(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &image, &error) ||
      image.channels != 3) {
    ADD_FAILURE() << line << ": " << error;
    return shot;
  }
  shot.width = static_cast<int>(image.width);
  shot.height = static_cast<int>(image.height);
  shot.rgb.resize(static_cast<size_t>(shot.width) * shot.height * 3);
  for (int y = 0; y < shot.height; ++y) {  // the decoder keeps the bottom row first
    std::copy_n(&image.pixels[static_cast<size_t>(shot.height - 1 - y) * shot.width * 3], shot.width * 3,
                &shot.rgb[static_cast<size_t>(y) * shot.width * 3]);
  }
  return shot;
}

// The share of pixels of rows [top, bottom) that are exactly the colour, or that differ between two shots.
double share_of_colour(const Shot& shot, int top, int bottom, unsigned char r, unsigned char g, unsigned char b) {
  size_t count = 0, total = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < shot.width; ++x, ++total) {
      const unsigned char* p = shot.at(x, y);
      count += p[0] == r && p[1] == g && p[2] == b;
    }
  }
  return total ? static_cast<double>(count) / total : 0;
}

double share_differing(const Shot& a, const Shot& b, int top, int bottom) {
  if (a.width != b.width || a.height != b.height) return 1;
  size_t count = 0, total = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < a.width; ++x, ++total) count += !std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y));
  }
  return total ? static_cast<double>(count) / total : 0;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string solid_composite(const char* colour) {
  return std::string("#version 150\nout vec4 colour;\nvoid main() { colour = vec4(") + colour + "); }\n";
}

std::string seek_line(uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "seek %u.%03u", ms / 1000, ms % 1000);
  return text;
}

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

  player.quit();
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

  player.quit();
  EXPECT_EQ(player.wait_exit(), 0);
}

TEST(Preview, SavedShadersShowAtOnceAndBrokenOnesKeepTheLastGoodProgram) {
  AssetCopy assets;
  const std::string err_path = assets.path("stderr.txt");
  PreviewProcess player({"--root", assets.dir.path, "--shots", assets.path("shots"), "--paused", "20"}, err_path);
  ASSERT_GT(player.pid(), 0);
  EXPECT_EQ(player.next_line(), "pause 20.000");
  ASSERT_FALSE(player.window().empty());
  const Shot show = take_shot(player);
  ASSERT_EQ(show.width, 1280);
  EXPECT_LT(share_of_colour(show, 0, 720, 255, 0, 255), 0.01) << "the show's own picture is not magenta";

  // A new composite shader, saved by rename: the next picture is drawn with it.
  const auto saved = std::chrono::steady_clock::now();
  assets.save_by_rename("shaders/post.fs", solid_composite("1.0, 0.0, 1.0, 1.0"));
  EXPECT_EQ(player.next_line(), "reload shaders/post.fs");
  const double save_to_frame_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - saved).count();
  std::printf("save to first frame with the new shader: %.1f ms\n", save_to_frame_ms);
  const Shot magenta = take_shot(player);
  EXPECT_EQ(share_of_colour(magenta, 0, 720, 255, 0, 255), 1.0);

  // A broken one, written in place: the magenta picture stays, with the driver's log over its top.
  assets.save_in_place("shaders/post.fs", "#version 150\nout vec4 colour;\nvoid main() { colour = nonsense; }\n");
  EXPECT_EQ(player.next_line(), "reload failed shaders/post.fs");
  const Shot broken = take_shot(player);
  EXPECT_EQ(share_of_colour(broken, 360, 720, 255, 0, 255), 1.0) << "the last good program draws on";
  EXPECT_LT(share_of_colour(broken, 0, 40, 255, 0, 255), 0.5) << "the log covers the top";
  size_t light = 0;  // text pixels of the log
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < broken.width; ++x) light += broken.at(x, y)[0] > 200 && broken.at(x, y)[1] > 180;
  EXPECT_GT(light, 200u) << "the log's text is on screen";
  // Saved again unchanged: the same error, not printed again.
  assets.save_in_place("shaders/post.fs", "#version 150\nout vec4 colour;\nvoid main() { colour = nonsense; }\n");
  EXPECT_EQ(player.next_line(), "reload failed shaders/post.fs");

  // Fixed: the new picture, and the log is gone.
  assets.save_by_rename("shaders/post.fs", solid_composite("0.0, 1.0, 0.0, 1.0"));
  EXPECT_EQ(player.next_line(), "reload shaders/post.fs");
  const Shot fixed = take_shot(player);
  EXPECT_EQ(share_of_colour(fixed, 0, 720, 0, 255, 0), 1.0);

  player.quit();
  EXPECT_EQ(player.wait_exit(), 0);
  std::ifstream err_in(err_path);
  const std::string err((std::istreambuf_iterator<char>(err_in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(count_of(err, "shaders/post.fs: does not compile"), 1u) << err;
  EXPECT_NE(err.find("nonsense"), std::string::npos) << "the driver's log names the culprit: " << err;
}

// A small picture of one colour, as the bytes of a PNG file.
std::string solid_png(const AssetCopy& assets, unsigned char r, unsigned char g, unsigned char b) {
  Picture picture;
  picture.width = picture.height = 8;
  for (int i = 0; i < 64; ++i) picture.rgb.insert(picture.rgb.end(), {r, g, b});
  const std::string path = assets.path("solid.png");
  if (!write_png(path, picture)) return "";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Preview, SavedAssetsReplaceTheOldOnesAndBrokenOnesKeepThem) {
  struct Case {
    const char* file;
    const char* time;
    std::string replacement;  // draws a picture clearly unlike the show's
    std::string broken;
    const char* error;  // the start of the error line, printed once
  };
  AssetCopy png_maker;
  std::string still_camera;
  for (int i = 0; i < 2000; ++i) still_camera += "0 0 30 1.5707964 0 0\n";
  const Case cases[] = {
      {"data/floor.obj", "20", "# no tiles\n", "v 0 0 0\nv 1 0 0\nf 1 2 3\n", "data/floor.obj:3:"},
      {"data/cube.png", "20", solid_png(png_maker, 200, 30, 30), "not a picture", "data/cube.png: "},
      {"data/cameraposrot.txt", "120", still_camera, "1 2 3\n", "data/cameraposrot.txt:1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AssetCopy assets;
    PreviewProcess player({"--root", assets.dir.path, "--shots", assets.path("shots"), "--paused", c.time},
                          assets.path("stderr.txt"));
    ASSERT_GT(player.pid(), 0);
    EXPECT_EQ(player.next_line().rfind("pause ", 0), 0u);
    ASSERT_FALSE(player.window().empty());
    const std::string original = assets.read(c.file);
    const Shot before = take_shot(player);

    assets.save_by_rename(c.file, c.replacement);
    EXPECT_EQ(player.next_line(), std::string("reload ") + c.file);
    const Shot replaced = take_shot(player);
    EXPECT_GT(share_differing(before, replaced, 0, 720), 0.2) << "the new file shows";

    assets.save_in_place(c.file, c.broken);
    EXPECT_EQ(player.next_line(), std::string("reload failed ") + c.file);
    const Shot broken = take_shot(player);
    EXPECT_EQ(share_differing(replaced, broken, 100, 720), 0.0) << "the last good one stays";
    EXPECT_GT(share_differing(replaced, broken, 0, 30), 0.3) << "the error line is on screen";

    assets.save_by_rename(c.file, original);
    EXPECT_EQ(player.next_line(), std::string("reload ") + c.file);
    const Shot restored = take_shot(player);
    EXPECT_LT(share_differing(before, restored, 0, 720), 0.001) << "the same file draws the same picture";

    player.quit();
    EXPECT_EQ(player.wait_exit(), 0);
    std::ifstream err_in(assets.path("stderr.txt"));
    const std::string err((std::istreambuf_iterator<char>(err_in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(count_of(err, std::string("marrowick-preview: ") + c.error), 1u) << err;
  }
}

TEST(Preview, TheStripShowsThePlayheadAndAClickOrADragOnItSeeks) {
  AssetCopy assets;
  PreviewProcess player({"--root", assets.dir.path, "--shots", assets.path("shots"), "--paused", "20"});
  ASSERT_GT(player.pid(), 0);
  EXPECT_EQ(player.next_line(), "pause 20.000");
  ASSERT_FALSE(player.window().empty());
  const Shot plain = take_shot(player);
  player.key("Tab");
  EXPECT_EQ(player.next_line(), "strip on");
  const Shot strip = take_shot(player);
  const StripLayout layout = strip_layout(1280, 720);
  EXPECT_EQ(share_differing(plain, strip, 0, static_cast<int>(layout.top) - 1), 0.0) << "the picture above it stays";
  EXPECT_GT(share_differing(plain, strip, static_cast<int>(layout.top), 720), 0.5);
  const int head = static_cast<int>(std::round(strip_x_for_ms(layout, 20000)));
  const int row_y = static_cast<int>(strip_row_top(layout, StripRow::overlays) + strip_row_height() / 2);
  const unsigned char* playhead = strip.at(head, row_y);
  EXPECT_TRUE(playhead[0] == 255 && playhead[1] == 255 && playhead[2] == 255) << "a white playhead at 20 s";

  // A click seeks to the time under it.
  const float x60 = strip_x_for_ms(layout, 60000);
  player.mouse(x60, row_y, {"click", "1"});
  EXPECT_EQ(player.next_line(), seek_line(strip_ms_for_x(layout, static_cast<int>(x60))));
  // A drag seeks as it goes and ends where the button comes up.
  const float x_from = strip_x_for_ms(layout, 100000), x_to = strip_x_for_ms(layout, 120000);
  player.mouse(x_from, row_y, {"mousedown", "1"});
  player.mouse((x_from + x_to) / 2, row_y, {});
  player.mouse(x_to, row_y, {"mouseup", "1"});
  const uint32_t end_ms = strip_ms_for_x(layout, static_cast<int>(x_to));
  const std::string expected = seek_line(end_ms);
  std::string line = player.next_line();
  int seeks = 1;
  while (line != expected && line.rfind("seek ", 0) == 0) line = player.next_line(), ++seeks;
  EXPECT_EQ(line, expected);
  EXPECT_GE(seeks, 2) << "the drag seeks on the way";

  // Without the strip a click there does nothing: the next seek counts from where the drag left.
  player.key("Tab");
  EXPECT_EQ(player.next_line(), "strip off");
  player.mouse(x60, row_y, {"click", "1"});
  player.key("Right");
  EXPECT_EQ(player.next_line(), seek_line(end_ms + 5000));

  player.quit();
  EXPECT_EQ(player.wait_exit(), 0);
}

// Started at a time, the player seeks before its music has sounded, and plays on from there: its
// pictures move with the music, a second a second, and Escape ends it. A seek before the first sound
// froze the show on every real output (marrowick --from); the player seeks while its music is still
// paused, which that fault spared, but its start is as much at risk. tests/CMakeLists.txt runs
// this case on each private sound server, with the output in MARROWICK_TEST_PREVIEW_AUDIO; without it,
// it runs on the silent clock.
TEST(Preview, StartedAtATimeItPlaysOnFromThereAndEndsOnEscape) {
  const char* audio = std::getenv("MARROWICK_TEST_PREVIEW_AUDIO");
  AssetCopy assets;
  PreviewProcess player({"--shots", assets.path("shots"), "40"}, assets.path("stderr.txt"), audio ? audio : "none");
  ASSERT_GT(player.pid(), 0);
  EXPECT_EQ(player.next_line(), "play 40.000");
  ASSERT_FALSE(player.window().empty());
  const auto music_time = [](const Shot& shot) {
    return std::atof(shot.path.substr(shot.path.rfind("/preview-") + 9).c_str());
  };
  // An output holds the start until its sound is heard (PulseAudio's null sink up to about 2 s after
  // it is made); then two pictures a second apart. Each names the music time it shows; a frozen player
  // answers none within 10 s.
  Shot early = take_shot(player, 10000);
  for (int i = 0; i < 20 && early.width == 1280 && music_time(early) <= 40.0; ++i) {
    usleep(250000);
    early = take_shot(player, 10000);
  }
  const auto early_at = std::chrono::steady_clock::now();
  ASSERT_EQ(early.width, 1280) << "no picture; " << player.state();
  usleep(1000000);
  const Shot later = take_shot(player, 10000);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - early_at).count();
  ASSERT_EQ(later.width, 1280) << "no picture; " << player.state();
  std::printf("output %s: pictures at %.3f and %.3f s of music, %.3f s apart on the wall clock\n",
              audio ? audio : "none", music_time(early), music_time(later), wall);
  EXPECT_GT(music_time(early), 40.0) << "the music did not move on from where it started within 5 s";
  // Each picture is the frame after the key came: up to a frame each, and the key's way there.
  EXPECT_NEAR(music_time(later) - music_time(early), wall, 0.3) << "the music does not play on a second a second";
  EXPECT_GT(share_differing(early, later, 0, 720), 0.2) << "the picture stands still";

  player.quit();
  std::string state = player.state();
  for (int i = 0; i < 100 && state == "player still running"; ++i) {
    usleep(100000);
    state = player.state();
  }
  EXPECT_EQ(state, "player exited with status 0") << "within 10 s of Escape";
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
      {{"--shots"}, "--shots needs a directory"},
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
