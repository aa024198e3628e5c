// Real-time scheduling for the sound threads: SCHED_FIFO where the system grants it to this process
// (root, a process given CAP_SYS_NICE, or a user whose RLIMIT_RTPRIO allows it, as
// /etc/security/limits.d sets for the audio group), else SCHED_RR from RTKit where a desktop runs it
// (rtkit.cpp). Where both refuse, the outputs play with a deeper buffer instead. Nothing is printed.
//
// Threads are named by their kernel thread id, and their scheduling is read from the kernel: glibc
// keeps what pthread_getschedparam once read, and would not see what RTKit changed since.
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "audio/desktop/linux/realtime.h"

namespace {

// Without asking anyone: the process's own rights and limits.
bool make_realtime_ourselves(int thread, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  // Root, or a process given CAP_SYS_NICE, may have any priority whatever its limits say.
  if (sched_setscheduler(thread, SCHED_FIFO, &param) == 0) return true;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0) return false;
  // A user may raise the soft limit up to the hard one.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < static_cast<rlim_t>(priority) &&
      limit.rlim_max > limit.rlim_cur) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(priority));
    setrlimit(RLIMIT_RTPRIO, &limit);
    getrlimit(RLIMIT_RTPRIO, &limit);
  }
  if (limit.rlim_cur != RLIM_INFINITY) priority = std::min<int>(priority, static_cast<int>(limit.rlim_cur));
  if (priority < 1) return false;
  param.sched_priority = priority;
  return sched_setscheduler(thread, SCHED_FIFO, &param) == 0;
}

}  // namespace

int audio_thread_id() { return static_cast<int>(syscall(SYS_gettid)); }

bool audio_thread_is_realtime(int thread) {
  const int policy = sched_getscheduler(thread);
  if (policy < 0) return false;
  const int plain = policy & ~SCHED_RESET_ON_FORK;
  return plain == SCHED_FIFO || plain == SCHED_RR;
}

bool audio_thread_make_realtime(int thread, int priority) {
  if (audio_thread_is_realtime(thread)) return true;
  priority = std::min(priority, sched_get_priority_max(SCHED_FIFO));
  return make_realtime_ourselves(thread, priority) || rtkit_make_thread_realtime(thread, priority);
}

bool audio_realtime_allowed() {
  static const bool allowed = [] {
    bool granted = false;
    std::thread probe([&granted] { granted = audio_thread_make_realtime(audio_thread_id(), 1); });
    probe.join();
    return granted;
  }();
  return allowed;
}
