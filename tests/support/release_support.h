// Helpers of the release tests: the dist/ folder, scratch folders, reading the outputs of readelf,
// ldd and dpkg, and a command run in the background with its window looked up by xdotool.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "temp_dir.h"

// A file of the releases folder, dist/ at the top of the source tree.
std::string dist_path(const std::string& name);
bool file_exists(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);
// Where a symbolic link points (for /proc/<pid>/cwd and exe); empty when it is not a link.
std::string link_target(const std::string& path);

// A fresh folder under /tmp, removed with all it holds when it goes.
using ScratchDir = TempDir;

// The package names of a Depends field ("a (>= 1), b | c" gives a, b and c).
std::set<std::string> package_names(const std::string& depends);
// The NEEDED entries of `readelf -d`.
std::vector<std::string> needed_libraries(const std::string& readelf_dynamic);
// (name, path) of every library that `ldd` resolved to a file.
std::vector<std::pair<std::string, std::string>> resolved_libraries(const std::string& ldd);
// The Debian packages that own installed files, by `dpkg -S`, keyed by the paths asked for (a file
// may be registered under /lib or /usr/lib, which are one folder); a path no package owns is left out.
std::map<std::string, std::string> packages_of_files(const std::vector<std::string>& paths);

// A command started in the background (argv[0] looked up in the PATH, or in the given one) from a
// working folder, with its standard output and error in one scratch file. Killed, with the process
// group it leads, if it still runs when this goes.
struct RunningCommand {
  pid_t pid = -1;
  std::string output_path;
  RunningCommand(const std::vector<std::string>& argv, const std::string& working_dir, const std::string& path = "");
  ~RunningCommand();
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;
  bool running() const;
  // The id of its visible window whose title matches the pattern; empty when none comes in time or it ends.
  std::string wait_for_window(const std::string& title_pattern, double seconds) const;
  // The exit status, or -1 when it has not ended in time (or was ended by a signal).
  int wait_exit(double seconds);
  std::string output() const;
  // Waits until its output holds the text; false when it does not come in time or the command ends.
  bool wait_for_output(const std::string& text, double seconds) const;
};
