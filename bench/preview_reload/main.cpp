// Save to screen: the preview plays the show (from 49.3 s, the composite's busiest stretch, unless
// told) on the current display from a copy of shaders/ and data/ (the music linked), while shaders/post.fs is saved
// again and again by writing a new file and renaming it over the old. For each save, the time from the
// rename to the preview's "reload shaders/post.fs" line, which it prints once the first frame drawn
// with the new program has been swapped to the screen. Printed: each figure, then the least, the
// median and the largest.
// A save can land just as a frame starts, so the figure is up to the reload and two frames: the
// frame under way and the first one with the new shader. Paused, the preview draws one frame only.
//   bench_preview_reload [SAVES] [START] [--paused]
//   (run from the repository root, with a display: xvfb-run -a ...)
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../bench_clock.h"

namespace fs = std::filesystem;

namespace {

// The next line on fd within timeout_ms, or "" when none comes.
std::string next_line(int fd, std::string* buffer, int timeout_ms) {
  const double until = monotonic_ms() + timeout_ms;
  for (;;) {
    const size_t end = buffer->find('\n');
    if (end != std::string::npos) {
      const std::string line = buffer->substr(0, end);
      buffer->erase(0, end + 1);
      return line;
    }
    pollfd p{fd, POLLIN, 0};
    const int left = static_cast<int>(until - monotonic_ms());
    if (left <= 0 || poll(&p, 1, left) <= 0) return "";
    char chunk[256];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return "";
    buffer->append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int saves = argc > 1 ? std::atoi(argv[1]) : 20;
  const char* start = argc > 2 ? argv[2] : "49.3";
  const bool paused = argc > 3 && std::string(argv[3]) == "--paused";
  char dir_name[] = "/tmp/marrowick-bench-XXXXXX";
  if (!mkdtemp(dir_name)) return 1;
  const fs::path root = dir_name;
  fs::copy("shaders", root / "shaders");
  fs::create_directory(root / "data");
  for (const auto& entry : fs::directory_iterator("data")) {
    if (entry.path().extension() == ".mp3") {
      fs::create_symlink(fs::absolute(entry.path()), root / "data" / entry.path().filename());
    } else {
      fs::copy_file(entry.path(), root / "data" / entry.path().filename());
    }
  }
  std::ifstream in(root / "shaders/post.fs");
  const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  int out[2];
  if (pipe(out) != 0) return 1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("MARROWICK_AUDIO", "none", 1);
    const std::string program = std::string(MARROWICK_BINARY_DIR) + "/tools/preview/marrowick-preview";
    if (paused) {
      execl(program.c_str(), program.c_str(), "--root", dir_name, "--paused", start, static_cast<char*>(nullptr));
    } else {
      execl(program.c_str(), program.c_str(), "--root", dir_name, start, static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(out[1]);
  std::string buffer;
  std::printf("preview: %s\n", next_line(out[0], &buffer, 60000).c_str());
  usleep(1000000);  // past the first frames

  std::vector<double> figures;
  for (int i = 0; i < saves; ++i) {
    // Every save changes the text, as an edit does; the preview compiles and links both shaders again.
    const fs::path temporary = root / "shaders/post.fs.new";
    std::ofstream(temporary) << original << "// edit " << i << "\n";
    const double saved = monotonic_ms();
    fs::rename(temporary, root / "shaders/post.fs");
    std::string line;
    do line = next_line(out[0], &buffer, 5000);
    while (!line.empty() && line != "reload shaders/post.fs");
    if (line.empty()) {
      std::printf("save %d: no reload line within 5 s\n", i + 1);
      break;
    }
    figures.push_back(monotonic_ms() - saved);
    std::printf("save %2d: %.1f ms\n", i + 1, figures.back());
    usleep(300000);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  fs::remove_all(root);
  if (figures.empty()) return 1;
  std::sort(figures.begin(), figures.end());
  std::printf(
      "from %s s%s: save to first frame with the new shader, %zu saves: least %.1f ms, median %.1f ms, largest %.1f "
      "ms\n",
      start, paused ? ", paused" : ", playing", figures.size(), figures.front(), figures[figures.size() / 2],
      figures.back());
  return 0;
}
