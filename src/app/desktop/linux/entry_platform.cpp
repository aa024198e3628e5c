// Linux: the files are relative to the working directory, errors go to standard error only, and the
// signals that ask a program to end (Ctrl+C's SIGINT, SIGTERM, the terminal's SIGHUP) end the show as
// Escape does. SIGKILL cannot be caught: after it the desktop keeps whatever mode the show had set.
#include "app/entry_platform.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <initializer_list>

namespace {

// The first signal that asked for the end; written by the handler, read by the frame loop.
std::atomic<int> asked_by_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

void note_end_signal(int signal_number) {
  int none = 0;
  asked_by_signal.compare_exchange_strong(none, signal_number);
}

}  // namespace

void enter_show_folder() {}

void report_stopping_error(const char* line) { std::fprintf(stderr, "%s\n", line); }

// A track that cannot be played is the audio layer's line on standard error, as the show starts.
void check_music_before_show(const char* /*path*/) {}

void watch_end_requests() {
  struct sigaction action {};
  action.sa_handler = note_end_signal;
  sigemptyset(&action.sa_mask);
  // Calls that a signal interrupts go on; a second signal of the same kind ends the process at once,
  // for a show that does not come to its loop (a driver stuck in start-up).
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

int end_requested() { return asked_by_signal.load(); }

int end_request_status() {
  // 128 + the signal's number, as a shell shows $? for a program that the signal ended (130 after
  // Ctrl+C, 143 after SIGTERM, 129 after SIGHUP): whoever sent it can tell a show it interrupted from
  // one that played to its end or that the viewer ended with Escape (0 both), and scripts that test
  // for 130 keep working. The process ends by exit, not by the signal, once the window has given the
  // desktop its mode back and the sound is released.
  const int signal_number = asked_by_signal.load();
  return signal_number ? 128 + signal_number : 0;
}
