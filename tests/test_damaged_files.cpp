// Damaged, hostile and unreadable files given to the real readers, each in a child process: every one
// either loads or ends with one line on standard error and status 1. A few also go through the show
// itself, started in a directory whose data/ holds the damaged file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "assets/camera_path.h"
#include "assets/png_image.h"
#include "child_process.h"
#include "file_contents.h"
#include "junk_bytes.h"
#include "stopping_loaders.h"
#include "temp_dir.h"

namespace {

// Puts broken input on disk, runs a loader on it in a child process, and compares the child's exit
// status and standard error with the text that the case expects. In the tables for the three
// loaders, write_file lays down the bytes, apply makes the path unreadable where asked, and
// expect_outcome judges the result. Those tables reuse one path, so each round clears it for the
// next. The codes 95 to 98 come from the test's own code in the child, which keeps them apart from
// a loader's status 1.
void write_file(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size()) << path;
  std::fclose(out);
}

const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// The start of the first IDAT chunk's data in a PNG file.
size_t image_data_start(const std::string& png) {
  // A PNG chunk is a length, a four-letter type and then the data, so the data starts four bytes
  // after the place where the type is found. Without a match the result is the file's size,
  // because adding 4 to npos would wrap round to 3.
  const size_t at = png.find("IDAT");
  return at == std::string::npos ? png.size() : at + 4;
}

// Relative to the working directory, so the tests have to start in the folder that contains
// tests/. The size checks in the PNG test report it when the files are not found.
const std::string suite = "tests/fixtures/pngsuite/";

// The ways a file can be unreadable, set up at path.
enum class Damage { none, directory, no_permission };

// For a directory the path must not exist yet, since mkdir refuses an existing name; for a file
// without permissions it must exist already. Callers therefore skip write_file in the first case
// and call it before this in the second.
void apply(Damage damage, const std::string& path) {
  if (damage == Damage::directory) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
  }
  if (damage == Damage::no_permission) {
    ASSERT_EQ(chmod(path.c_str(), 0), 0) << path;
  }
}

// Permission bits do not stop root; the child then reads as an ordinary user would.
bool become_unprivileged() {
  // The group is changed before the user: once the process has given up root it may no longer
  // change its group. There is no way back either, so this is called in the child and not in the
  // test process.
  if (geteuid() != 0) return true;
  return setgid(65534) == 0 && setuid(65534) == 0;
}

struct Outcome {
  int status;       // 0: loaded, 1: stopped
  std::string err;  // the whole of standard error
};

// The error text is compared whole, so an extra line, such as a second message or a library's
// warning, fails the case as surely as a wrong one. A child ended by a signal is reported
// separately, with whatever it had printed.
void expect_outcome(const ChildResult& result, const Outcome& expected, const std::string& name) {
  EXPECT_TRUE(result.exited) << name << ": signal " << result.signal << (result.timed_out ? " (timed out)" : "") << "\n"
                             << result.err;
  EXPECT_EQ(result.status, expected.status) << name << "\n" << result.err;
  EXPECT_EQ(result.err, expected.err) << name;
}

}  // namespace

// What the OBJ reader makes of a file's text, damaged or junk, is tested in test_obj_reader.cpp; here,
// a mesh it may not open.
TEST(DamagedFiles, ObjMeshWithoutReadPermission) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string p = dir.file("mesh.obj");
  write_file(p, triangle + "f 1 2 3\n");
  apply(Damage::no_permission, p);
  const ChildResult result = run_in_child([&] {
    if (!become_unprivileged()) std::_Exit(97);
    load_obj_mesh_or_stop(p.c_str());
    std::_Exit(95);  // the loader must have stopped
  });
  ASSERT_NE(result.status, 97) << "cannot drop to an unprivileged user";
  expect_outcome(result, {1, p + ": cannot open: Permission denied\n"}, "no read permission");
}

TEST(DamagedFiles, CameraPaths) {
  // The path's name is fixed, relative to the working directory: each child starts in a directory of
  // its own whose data/ holds the file.
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string data_dir = dir.file("data");
  ASSERT_EQ(mkdir(data_dir.c_str(), 0755), 0);
  const std::string p = "data/cameraposrot.txt";
  const std::string full = dir.file(p);
  std::string lines2500;
  for (int i = 0; i < 2500; ++i) lines2500 += std::to_string(i) + " 1 2 0.5 0.25 0\n";
  struct Case {
    const char* name;
    std::string text;
    Damage damage;
    Outcome outcome;
    int count;  // when loaded
  };
  const Case cases[] = {
      {"blank line", "1 2 3 4 5 6\n\n1 2 3 4 5 6\n", Damage::none, {1, p + ":2: needs six numbers, found 0\n"}, 0},
      {"blank last line with CR LF",
       "1 2 3 4 5 6\r\n\r\n",
       Damage::none,
       {1, p + ":2: needs six numbers, found 0\n"},
       0},
      // A record of NaN or infinity would make a broken view matrix: the line is refused.
      {"NaN", "1 2 3 4 5 6\n0 0 NaN 0 0 0\n", Damage::none, {1, p + ":2: number 3 (NaN) is not a finite number\n"}, 0},
      {"inf", "1 2 3 4 5 6\n0 0 0 0 0 inf\n", Damage::none, {1, p + ":2: number 6 (inf) is not a finite number\n"}, 0},
      {"-inf alone", "-inf\n", Damage::none, {1, p + ":1: number 1 (-inf) is not a finite number\n"}, 0},
      {"too large for a float",
       "1e39 0 0 0 0 0\n",
       Damage::none,
       {1, p + ":1: number 1 (1e39) is not a finite number\n"},
       0},
      {"short line", "1 2 3 4 5 6\n1 2 3\n", Damage::none, {1, p + ":2: needs six numbers, found 3\n"}, 0},
      {"2500 lines", lines2500, Damage::none, {0, p + ": holds 2500 lines; only the first 2000 are used\n"}, 2000},
      {"100,000-character line",
       "1 2 3 4 5 6\n" + std::string(100000, '1') + "\n",
       Damage::none,
       {1, p + ":2: line is longer than 298 characters\n"},
       0},
      {"empty file", "", Damage::none, {1, p + ": holds no camera records\n"}, 0},
      {"binary junk", junk_bytes(5000, 7), Damage::none, {1, p + ":1: needs six numbers, found 2\n"}, 0},
      {"a directory", "", Damage::directory, {1, p + ": cannot read: Is a directory\n"}, 0},
      {"no read permission", "1 2 3 4 5 6\n", Damage::no_permission, {1, p + ": cannot open: Permission denied\n"}, 0},
  };
  for (const Case& c : cases) {
    if (c.damage != Damage::directory) write_file(full, c.text);
    apply(c.damage, full);
    const ChildResult result = run_in_child([&] {
      if (chdir(dir.path.c_str()) != 0) std::_Exit(98);
      if (c.damage == Damage::no_permission && !become_unprivileged()) std::_Exit(97);
      load_camera_path_or_stop();
      const CameraKey& last = camera_path_record(camera_path.count - 1);
      std::printf("%d %g\n", camera_path.count, last.pos_x);
    });
    ASSERT_NE(result.status, 97) << "cannot drop to an unprivileged user";
    expect_outcome(result, c.outcome, c.name);
    if (c.outcome.status == 0) {
      EXPECT_EQ(result.out, std::to_string(c.count) + " " + std::to_string(c.count - 1) + "\n") << c.name;
    }
    if (c.damage == Damage::directory) {
      rmdir(full.c_str());
    } else {
      std::remove(full.c_str());
    }
  }
}

TEST(DamagedFiles, PngPictures) {
  const std::string good = file_contents(suite + "basn2c08.png");
  ASSERT_GT(good.size(), 100u) << "the PNG suite is missing";
  const std::string interlaced = file_contents(suite + "ibasn6a08.png");
  ASSERT_GT(interlaced.size(), 100u) << "the PNG suite is missing";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string p = dir.file("picture.png");
  struct Case {
    const char* name;
    std::string bytes;
    Damage damage;
    Outcome outcome;
  };
  const size_t idat = image_data_start(good);
  const size_t idat_interlaced = image_data_start(interlaced);
  const Case cases[] = {
      {"cut in the middle of the image data",
       good.substr(0, idat + (good.size() - idat) / 2),
       Damage::none,
       {1, p + ": libpng error: Read Error\n"}},
      {"interlaced, cut in the middle of the image data",
       interlaced.substr(0, idat_interlaced + (interlaced.size() - idat_interlaced) / 2),
       Damage::none,
       {1, p + ": libpng error: Read Error\n"}},
      {"cut right after the signature", good.substr(0, 8), Damage::none, {1, p + ": libpng error: Read Error\n"}},
      {"zero bytes", "", Damage::none, {1, p + ": libpng error: Read Error\n"}},
      {"a text file named .png", "v 0 0 0\nf 1 1 1\n", Damage::none, {1, p + ": libpng error: Not a PNG file\n"}},
      {"binary junk", junk_bytes(2000, 3), Damage::none, {1, p + ": libpng error: Not a PNG file\n"}},
      {"a directory", "", Damage::directory, {1, p + ": cannot read: Is a directory\n"}},
      {"no read permission", good, Damage::no_permission, {1, p + ": cannot open: Permission denied\n"}},
  };
  for (const Case& c : cases) {
    if (c.damage != Damage::directory) write_file(p, c.bytes);
    apply(c.damage, p);
    // Each of these ends before any GL call, so no context is needed.
    const ChildResult result = run_in_child([&] {
      if (c.damage == Damage::no_permission && !become_unprivileged()) std::_Exit(97);
      load_png_texture_or_stop(p.c_str());
      std::_Exit(95);  // the loader must have stopped
    });
    ASSERT_NE(result.status, 97) << "cannot drop to an unprivileged user";
    expect_outcome(result, c.outcome, c.name);
    if (c.damage == Damage::directory) {
      rmdir(p.c_str());
    } else {
      std::remove(p.c_str());
    }
  }
}

TEST(DamagedFiles, TheShowStopsAtTheFirstDamagedFile) {
  // The program itself, in a directory whose shaders/ and data/ link to the real files but for one
  // damaged file; it must stop during start-up with that file's line and status 1.
  const std::string program = std::string(MARROWICK_BINARY_DIR) + "/marrowick";
  const std::string source = MARROWICK_SOURCE_DIR;
  const std::string good_png = file_contents(source + "/data/zero.png");
  ASSERT_GT(good_png.size(), 100u);
  struct Case {
    const char* file;
    std::string bytes;
    const char* err;
  };
  const Case cases[] = {
      {"ring3.obj", triangle + "f 1 2 4\n", "data/ring3.obj:4: position index 4 of corner 3 is outside 1..3\n"},
      {"zero.png", good_png.substr(0, good_png.size() / 2), "data/zero.png: libpng error: Read Error\n"},
      {"cameraposrot.txt", "0 0 1 0 0 0\n\n", "data/cameraposrot.txt:2: needs six numbers, found 0\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(symlink((source + "/shaders").c_str(), dir.file("shaders").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("data").c_str(), 0755), 0);
    DIR* data = opendir((source + "/data").c_str());
    ASSERT_NE(data, nullptr);
    while (dirent* entry = readdir(data)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || name == c.file) continue;
      ASSERT_EQ(symlink((source + "/data/" + name).c_str(), dir.file("data/" + name).c_str()), 0) << name;
    }
    closedir(data);
    write_file(dir.file(std::string("data/") + c.file), c.bytes);
    const ChildResult result = run_in_child(
        [&] {
          if (chdir(dir.path.c_str()) != 0) std::_Exit(98);
          execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
          std::_Exit(127);
        },
        120);
    EXPECT_TRUE(result.exited) << c.file << ": signal " << result.signal;
    EXPECT_EQ(result.status, 1) << c.file << "\n" << result.err;
    EXPECT_EQ(result.err, c.err) << c.file;
    EXPECT_EQ(result.out, "") << c.file;
  }
}

TEST(DamagedFiles, TheShowStopsOnAShaderThatDoesNotBuild) {
  // The program itself, in a copy of the show's folder whose shaders/ lacks or breaks a file. Its own
  // lines for the shader (the driver's log, "No shader for dinner") come first on standard output, as
  // they always have; then the one line on standard error that names the file, and status 1, where it
  // used to draw a blank picture until Escape. Each case runs twice: with the two streams apart, and
  // with both into one pipe, to see their order.
  const std::string program = std::string(MARROWICK_BINARY_DIR) + "/marrowick";
  const std::string source = MARROWICK_SOURCE_DIR;
  struct Case {
    const char* name;
    const char* file;  // under shaders/: written with text; null: no shaders/ folder at all
    const char* text;
    const char* err;    // the one line on standard error, or its start, which the driver's words end
    bool quotes_log;    // the line ends with the first words of the driver's log
    const char* shown;  // a line that standard output must hold, before the stop
  };
  const Case cases[] = {
      {"no shaders folder", nullptr, nullptr, "shaders/hex.vs: cannot open: No such file or directory\n", false,
       "No shader for dinner"},
      {"fragment shader with a syntax error", "hex.fs", "#version 150\nout vec4 colour;\nvoid main() { oops }\n",
       "shaders/hex.fs: does not compile: ", true, "No shader for dinner"},
      {"vertex shader without main", "post.vs", "#version 150\nvoid helper() {}\n",
       "shaders/post.vs + shaders/post.fs: does not link: ", true, nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(symlink((source + "/data").c_str(), dir.file("data").c_str()), 0);
    if (c.file) {
      ASSERT_EQ(mkdir(dir.file("shaders").c_str(), 0755), 0);
      for (const char* name : {"hex.vs", "hex.fs", "post.vs", "post.fs"})
        write_file(dir.file(std::string("shaders/") + name), file_contents(source + "/shaders/" + name));
      write_file(dir.file(std::string("shaders/") + c.file), c.text);
    }
    const auto start = [&](bool one_pipe) {
      return run_in_child(
          [&] {
            if (chdir(dir.path.c_str()) != 0) std::_Exit(98);
            if (one_pipe) dup2(1, 2);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            std::_Exit(127);
          },
          120);
    };
    const ChildResult apart = start(false);
    EXPECT_TRUE(apart.exited) << c.name << ": signal " << apart.signal << (apart.timed_out ? " (still running)" : "");
    EXPECT_EQ(apart.status, 1) << c.name << "\n" << apart.out << apart.err;
    EXPECT_EQ(apart.err.rfind(c.err, 0), 0u) << c.name << ": " << apart.err;
    EXPECT_EQ(apart.err.find('\n'), apart.err.size() - 1) << c.name << ": one line: " << apart.err;
    if (c.shown) {
      EXPECT_NE(apart.out.find(std::string(c.shown) + "\n"), std::string::npos) << c.name << ": " << apart.out;
    }
    if (c.quotes_log) {
      // The driver's first words about the fault, which the line quotes, are in its log on standard output.
      const size_t from = std::strlen(c.err);
      const std::string log_words =
          apart.err.size() > from + 1 ? apart.err.substr(from, apart.err.size() - from - 1) : "";
      EXPECT_FALSE(log_words.empty()) << c.name << ": " << apart.err;
      EXPECT_NE(apart.out.find(log_words), std::string::npos) << c.name << ": \"" << log_words << "\" in\n"
                                                              << apart.out;
    } else {
      EXPECT_EQ(apart.err, c.err) << c.name;
    }
    const ChildResult together = start(true);
    EXPECT_EQ(together.status, 1) << c.name;
    EXPECT_EQ(together.out, apart.out + apart.err) << c.name << ": standard output first, then the one line";
  }
}
