// Real-time priority from RTKit, for a process that the kernel refuses it, as a normal user's on a
// desktop: run by tests/with_private_rtkit.sh, which starts the real rtkit-daemon on a private
// system bus and runs this program without CAP_SYS_NICE and with RLIMIT_RTPRIO 0 (see
// tests/CMakeLists.txt). A thread asks for itself; and an output opened on a private sound server
// (tests/with_sound_server.sh; MARROWICK_AUDIO names it) has its sound thread real-time and plays
// with its short buffer.
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio.h"
#include "audio/desktop/linux/realtime.h"
#include "audio/desktop/mixer.h"

namespace {

// rtkit-daemon's defaults, which tests/with_private_rtkit.sh keeps.
constexpr int rtkit_max_priority = 20;
constexpr rlim_t rtkit_rttime_max_us = 200000;

bool under_private_rtkit() { return std::getenv("MARROWICK_TEST_RTKIT") != nullptr; }

// Whether the kernel gives this process real-time priority by itself (tried on a thread of its own).
bool kernel_grants_realtime() {
  bool granted = false;
  std::thread([&granted] {
    sched_param param{};
    param.sched_priority = 1;
    granted = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
  }).join();
  return granted;
}

struct ThreadSeen {
  int tid;
  std::string name;
  int policy;
  int priority;
};

// This process's threads with real-time scheduling.
std::vector<ThreadSeen> realtime_threads() {
  std::vector<ThreadSeen> seen;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return seen;
  while (dirent* entry = readdir(tasks)) {
    const int tid = std::atoi(entry->d_name);
    if (tid <= 0 || !audio_thread_is_realtime(tid)) continue;
    ThreadSeen thread{tid, "", sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK, 0};
    sched_param param{};
    if (sched_getparam(tid, &param) == 0) thread.priority = param.sched_priority;
    std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm") >> thread.name;
    seen.push_back(thread);
  }
  closedir(tasks);
  return seen;
}

const char* policy_name(int policy) { return policy == SCHED_FIFO ? "FIFO" : policy == SCHED_RR ? "RR" : "other"; }

struct PriorityCase {
  int asked;
  int expected;  // as high as RTKit allows
};

}  // namespace

TEST(RealtimeFromRtkit, ThreadTheKernelRefuses) {
  if (!under_private_rtkit()) GTEST_SKIP() << "run through tests/with_private_rtkit.sh";
  ASSERT_FALSE(kernel_grants_realtime()) << "this test needs a process that the kernel refuses real-time priority";
  testing::internal::CaptureStderr();
  const PriorityCase cases[] = {{5, 5}, {20, 20}, {50, rtkit_max_priority}};
  for (const PriorityCase& c : cases) {
    bool granted = false;
    int policy = -1;
    sched_param param{};
    std::thread([&] {
      granted = audio_thread_make_realtime(audio_thread_id(), c.asked);
      policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
      sched_getparam(0, &param);
    }).join();
    EXPECT_TRUE(granted) << "asked for " << c.asked;
    EXPECT_EQ(policy, SCHED_RR) << "asked for " << c.asked;
    EXPECT_EQ(param.sched_priority, c.expected) << "asked for " << c.asked;
  }
  // The process's probe, on a thread of its own, is granted too.
  EXPECT_TRUE(audio_realtime_allowed());
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "");
  // RTKit grants nothing to a process that may run real-time without sleeping for longer than it allows.
  rlimit rttime{};
  ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &rttime), 0);
  EXPECT_LE(rttime.rlim_cur, rtkit_rttime_max_us);
  EXPECT_LE(rttime.rlim_max, rtkit_rttime_max_us);
  std::printf("RLIMIT_RTTIME %lu/%lu us\n", static_cast<unsigned long>(rttime.rlim_cur),
              static_cast<unsigned long>(rttime.rlim_max));
}

TEST(RealtimeFromRtkit, OutputThread) {
  if (!under_private_rtkit() || !std::getenv("MARROWICK_TEST_SERVER_PIDS"))
    GTEST_SKIP() << "run through tests/with_sound_server.sh and tests/with_private_rtkit.sh";
  ASSERT_FALSE(kernel_grants_realtime()) << "this test needs a process that the kernel refuses real-time priority";
  const char* output = std::getenv("MARROWICK_AUDIO");
  ASSERT_NE(output, nullptr);
  testing::internal::CaptureStderr();
  AudioSystem* system = nullptr;
  ASSERT_EQ(audio_system_create(&system), AUDIO_OK);
  const AudioResult opened = audio_system_init(system, 32, AUDIO_INIT_NORMAL, nullptr);
  AudioOutputInfo info{};
  audio_system_get_output_info(system, &info);
  bool deep_buffer = true;
  {
    std::lock_guard<std::mutex> hold(system->lock);
    deep_buffer = system->deep_buffer;
  }
  const std::vector<ThreadSeen> realtime = realtime_threads();
  audio_system_close(system);
  audio_system_release(system);
  const std::string printed = testing::internal::GetCapturedStderr();

  ASSERT_EQ(opened, AUDIO_OK) << printed;
  EXPECT_EQ(std::string(info.output), output);
  EXPECT_FALSE(deep_buffer) << "the output's thread is real-time: no deep buffer";
  // Only the output's own sound thread asks for real-time priority.
  ASSERT_EQ(realtime.size(), 1u);
  EXPECT_EQ(realtime[0].policy, SCHED_RR);
  EXPECT_EQ(printed, "");
  for (const ThreadSeen& thread : realtime)
    std::printf("%s: real-time thread %d '%s', %s at %d; output latency %.0f ms\n", output, thread.tid,
                thread.name.c_str(), policy_name(thread.policy), thread.priority, info.latency_ms);
}
