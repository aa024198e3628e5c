// Real-time scheduling for the sound threads: SCHED_FIFO where the system grants it to this process
// (root, a process given CAP_SYS_NICE, or a user whose RLIMIT_RTPRIO allows it, as
// /etc/security/limits.d sets for the audio group). Where it is refused, the outputs play with a deeper buffer instead.
// Nothing is printed.
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <thread>

#include "audio/desktop/audio_internal.h"

bool audio_thread_is_realtime(pthread_t thread) {
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(thread, &policy, &param) != 0) return false;
  return policy == SCHED_FIFO || policy == SCHED_RR;
}

bool audio_thread_make_realtime(pthread_t thread, int priority) {
  if (audio_thread_is_realtime(thread)) return true;
  priority = std::min(priority, sched_get_priority_max(SCHED_FIFO));
  sched_param param{};
  param.sched_priority = priority;
  // Root, or a process given CAP_SYS_NICE, may have any priority whatever its limits say.
  if (pthread_setschedparam(thread, SCHED_FIFO, &param) == 0) return true;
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
  return pthread_setschedparam(thread, SCHED_FIFO, &param) == 0;
}

bool audio_realtime_allowed() {
  static const bool allowed = [] {
    bool granted = false;
    std::thread probe([&granted] { granted = audio_thread_make_realtime(pthread_self(), 1); });
    probe.join();
    return granted;
  }();
  return allowed;
}
