// The heard-latency benchmark's player on its own, for the Windows build: run under Wine by
// bench_heard_latency --windows-player (see main.cpp).
//   bench_heard_player --play TRACK SECONDS READS
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player.h"

int main(int argc, char** argv) {
  if (argc != 5 || std::strcmp(argv[1], "--play") != 0) {
    std::fprintf(stderr, "usage: bench_heard_player --play TRACK SECONDS READS\n");
    return 2;
  }
  return play_click_track(argv[2], std::atof(argv[3]), argv[4]);
}
