// screen_motion: whether the picture on $DISPLAY moves, for the tests of the real program in scripts.
//   screen_motion SECONDS
// Waits (up to a minute) for the 1280x720 screen to show a picture (a tenth of it lit, not the black of
// a window before start-up has drawn), then (up to 5 s) for the picture to move: the show's clock is
// the sound heard, and an output holds its first picture until its sound is heard (up to a second with
// a deep buffer). Prints when each came (wall clock, seconds since 1970, as `date +%s.%N` gives); then
// compares two pictures SECONDS apart and prints the share of pixels that changed. A pixel changes by
// more than 24 levels over its three channels; the picture moves when more than 2 % of them do.
// Status 0 when it began to move and moved over those SECONDS.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "screen_grab.h"

namespace {

double changed_share(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  size_t changed = 0;
  for (size_t p = 0; p < a.size(); p += 3) {
    const int d = std::abs(a[p] - b[p]) + std::abs(a[p + 1] - b[p + 1]) + std::abs(a[p + 2] - b[p + 2]);
    changed += d > 24;
  }
  return static_cast<double>(changed) / (a.size() / 3);
}

const double moving = 0.02;

double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen_motion SECONDS\n");
    return 2;
  }
  const double apart = std::atof(argv[1]);
  const double give_up = wall_seconds() + 60;
  std::vector<unsigned char> first = grab_screen(1280, 720);
  while (lit_share(first) < 0.1 && wall_seconds() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first = grab_screen(1280, 720);
  }
  if (first.size() != 1280u * 720 * 3) {
    std::printf("FAIL: cannot read the screen\n");
    return 1;
  }
  if (lit_share(first) < 0.1) {
    std::printf("FAIL: the screen stayed black for a minute\n");
    return 1;
  }
  const double first_at = wall_seconds();
  std::printf("first picture at %.3f s (wall clock)\n", first_at);
  std::vector<unsigned char> now = first;
  while (changed_share(first, now) <= moving && wall_seconds() < first_at + 5) now = grab_screen(1280, 720);
  if (changed_share(first, now) <= moving) {
    std::printf("FAIL: the first picture stood still for 5 s\n");
    return 1;
  }
  const double moved_at = wall_seconds();
  std::printf("began to move at %.3f s (wall clock), %.2f s after the first picture\n", moved_at, moved_at - first_at);
  std::fflush(stdout);
  const std::vector<unsigned char> early = grab_screen(1280, 720);
  std::this_thread::sleep_for(std::chrono::duration<double>(apart));
  const std::vector<unsigned char> later = grab_screen(1280, 720);
  const double share = changed_share(early, later);
  std::printf("%.1f%% of the pixels changed in %.1f s\n", share * 100, apart);
  if (share <= moving) {
    std::printf("FAIL: the picture stands still\n");
    return 1;
  }
  return 0;
}
