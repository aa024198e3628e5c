// Running code or a command in a child process, to test paths that end the process.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ChildResult {
  bool exited = false;  // ended by exit, with status below
  int status = -1;      // exit status when exited
  int signal = 0;       // signal number when killed by a signal
  bool timed_out = false;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs fn in a forked child that exits with 0 when fn returns.
ChildResult run_in_child(const std::function<void()>& fn, double timeout_seconds = 20.0);
// Runs a program (argv[0] is looked up in PATH) with extra environment entries "NAME=value".
ChildResult run_command(const std::vector<std::string>& argv, double timeout_seconds = 20.0,
                        const std::vector<std::string>& extra_env = {});
