// fork/exec with standard output and error collected through temporary files.
#include "child_process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string read_all(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

int temp_file() {
  char name[] = "/tmp/marrowick-child-XXXXXX";
  const int fd = mkstemp(name);
  unlink(name);
  return fd;
}

ChildResult run(const std::function<void()>& child_body, double timeout_seconds) {
  ChildResult result;
  const int out_fd = temp_file();
  const int err_fd = temp_file();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    setpgid(0, 0);
    child_body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  result.out = read_all(out_fd);
  result.err = read_all(err_fd);
  close(out_fd);
  close(err_fd);
  return result;
}

}  // namespace

ChildResult run_in_child(const std::function<void()>& fn, double timeout_seconds) {
  return run([&] { fn(); }, timeout_seconds);
}

ChildResult run_command(const std::vector<std::string>& argv, double timeout_seconds,
                        const std::vector<std::string>& extra_env) {
  return run(
      [&] {
        // In the sanitizer build a program that closes its display unloads the GL driver before the
        // leak check at exit, and what the driver still held would be reported as lost, under a wrong
        // library name. The show's code is leak-checked in the test programs themselves, which keep
        // their driver loaded. (Without the sanitizers the variable is not read.)
        setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
        for (const std::string& entry : extra_env) putenv(strdup(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        std::fflush(stderr);
        _exit(127);
      },
      timeout_seconds);
}
