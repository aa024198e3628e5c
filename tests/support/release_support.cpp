// Helpers of the release tests: dist/, scratch folders, readelf/ldd/dpkg outputs, background commands.
#include "release_support.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "assets/file_bytes.h"
#include "child_process.h"

namespace {

double seconds_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string dist_path(const std::string& name) { return std::string(MARROWICK_SOURCE_DIR) + "/dist/" + name; }

bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string link_target(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

std::set<std::string> package_names(const std::string& depends) {
  std::set<std::string> names;
  std::string item;
  std::istringstream in(depends);
  while (std::getline(in, item, ',')) {
    std::istringstream alternatives(item);
    for (std::string alternative; std::getline(alternatives, alternative, '|');) {
      const std::string name = trimmed(alternative.substr(0, alternative.find('(')));
      if (!name.empty()) names.insert(trimmed(name.substr(0, name.find_first_of(" \n:"))));
    }
  }
  return names;
}

std::vector<std::string> needed_libraries(const std::string& readelf_dynamic) {
  std::vector<std::string> names;
  for (const std::string& line : split_lines(readelf_dynamic)) {
    const size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    const size_t start = line.find('[', open), end = line.find(']', open);
    if (start != std::string::npos && end != std::string::npos)
      names.push_back(line.substr(start + 1, end - start - 1));
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> resolved_libraries(const std::string& ldd) {
  std::vector<std::pair<std::string, std::string>> libraries;
  for (const std::string& line : split_lines(ldd)) {
    std::istringstream fields(line);
    std::string name, arrow, path;
    fields >> name >> arrow >> path;
    if (arrow == "=>" && !path.empty() && path[0] == '/') libraries.push_back({name, path});
  }
  return libraries;
}

std::map<std::string, std::string> packages_of_files(const std::vector<std::string>& paths) {
  // One dpkg -S for all: it prints "package: path" for each path it knows and complains of the rest.
  std::vector<std::string> query = {"dpkg", "-S"};
  for (const std::string& path : paths) {
    query.push_back(path);
    query.push_back(path.compare(0, 5, "/usr/") == 0 ? path.substr(4) : "/usr" + path);
  }
  const ChildResult owners = run_command(query, 60);
  std::map<std::string, std::string> found;
  for (const std::string& line : split_lines(owners.out)) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string package = line.substr(0, line.find_first_of(":,"));
    std::string file = line.substr(colon + 2);
    if (file.compare(0, 5, "/usr/") == 0) file = file.substr(4);
    found[file] = package;
  }
  std::map<std::string, std::string> owners_by_path;
  for (const std::string& path : paths) {
    const auto owner = found.find(path.compare(0, 5, "/usr/") == 0 ? path.substr(4) : path);
    if (owner != found.end()) owners_by_path[path] = owner->second;
  }
  return owners_by_path;
}

RunningCommand::RunningCommand(const std::vector<std::string>& argv, const std::string& working_dir,
                               const std::string& path) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  char name[] = "/tmp/marrowick-release-out-XXXXXX";
  const int out = mkstemp(name);
  output_path = name;
  pid = fork();
  if (pid == 0) {
    // A group of its own, so that whatever it starts (a browser under chromedriver) goes with it.
    setpgid(0, 0);
    if (chdir(working_dir.c_str()) != 0) _exit(126);
    dup2(out, 1);
    dup2(out, 2);
    if (!path.empty()) setenv("PATH", path.c_str(), 1);
    // The show keeps time without sound: the tests never play it into the user's speakers.
    setenv("MARROWICK_AUDIO", "none", 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out);
}

RunningCommand::~RunningCommand() {
  if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  unlink(output_path.c_str());
}

bool RunningCommand::running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

// One xdotool that waits on one connection (--sync): an X server resets when its last client leaves,
// and a program that connects during the reset cannot open the display.
std::string RunningCommand::wait_for_window(const std::string& title_pattern, double seconds) const {
  if (!running()) return "";
  const ChildResult found = run_command(
      {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid), "--name", title_pattern}, seconds);
  return found.out.empty() ? "" : split_lines(found.out)[0];
}

int RunningCommand::wait_exit(double seconds) {
  const double give_up = seconds_now() + seconds;
  int status = 0;
  while (seconds_now() < give_up) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

std::string RunningCommand::output() const {
  std::string text, error;
  read_file_bytes(output_path.c_str(), &text, &error);
  return text;
}

bool RunningCommand::wait_for_output(const std::string& text, double seconds) const {
  const double give_up = seconds_now() + seconds;
  while (seconds_now() < give_up && running()) {
    if (output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return output().find(text) != std::string::npos;
}
