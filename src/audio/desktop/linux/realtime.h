// Real-time scheduling for Linux's sound threads (audio_realtime.cpp, rtkit.cpp). A thread is named by
// its kernel thread id (a pid_t), which audio_thread_id() gives on the thread itself. Nothing here prints.
#pragma once

#include <atomic>

int audio_thread_id();
// Asks for real-time priority for thread, at priority or as high as the system allows: SCHED_FIFO where
// this process's rights or limits allow it, else from RTKit; true when the thread has it.
bool audio_thread_make_realtime(int thread, int priority);
bool audio_thread_is_realtime(int thread);
// Whether this process may make a thread real-time (tried once, on a thread of its own, then kept).
bool audio_realtime_allowed();
// Asks RTKit on the system bus to make thread (of this process) real-time at priority, or at the most
// it allows; true when the thread has it. Never waits more than about a second in all: a bus that is
// not there, has no RTKit or does not answer costs that once, and later asks give up at once.
bool rtkit_make_thread_realtime(int thread, int priority);

// A sound thread that a library starts (PipeWire's data thread, PulseAudio's loop), as it shows
// itself in the library's callbacks.
struct SoundThread {
  std::atomic<bool> known{false};
  int id = 0;  // kernel thread id, written once, before known
};
// On the thread: the first call records it.
inline void sound_thread_seen(SoundThread* thread) {
  if (thread->known.load(std::memory_order_relaxed)) return;
  thread->id = audio_thread_id();
  thread->known.store(true, std::memory_order_release);
}
// True when the thread has shown itself and is made real-time at priority.
inline bool sound_thread_make_realtime(SoundThread* thread, int priority) {
  return thread->known.load(std::memory_order_acquire) && audio_thread_make_realtime(thread->id, priority);
}
