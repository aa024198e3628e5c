// Clocks shared by the benchmark programs, in milliseconds.
#pragma once

#include <ctime>

// CLOCK_MONOTONIC is the same clock in every process of the machine.
inline double monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Processor time of the whole process, the driver's threads included.
inline double process_cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
