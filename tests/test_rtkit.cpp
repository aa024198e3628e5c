// Asking RTKit for real-time priority where it cannot answer: no system bus, a bus that takes the
// connection and never says a word, and a private bus with no RTKit on it. The ask gives up without
// hanging (libdbus's own default would wait 25 s for a silent bus), prints nothing, and a second ask
// gives up at once. Each case runs as a process of its own (the ask remembers an unreachable bus).
// A real RTKit that grants the priority is tested by rtkit_client.cpp (tests/CMakeLists.txt).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/desktop/linux/realtime.h"
#include "audio/heard_clock.h"
#include "temp_dir.h"

namespace {

// A bus that takes every connection and never answers: a listening socket, and a thread that
// accepts and keeps what it accepted until the bus goes.
struct SilentBus {
  int listener = -1;
  std::vector<int> accepted;  // by the thread
  std::atomic<int> connections{0};
  std::atomic<bool> stopping{false};
  std::thread thread;

  bool listen_at(const std::string& path) {
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0)
      return false;
    thread = std::thread([this] {
      while (!stopping) {
        pollfd p = {listener, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int client = accept(listener, nullptr, nullptr);
        if (client >= 0) {
          accepted.push_back(client);
          ++connections;
        }
      }
    });
    return true;
  }
  ~SilentBus() {
    stopping = true;
    if (thread.joinable()) thread.join();
    if (listener >= 0) close(listener);
    for (int fd : accepted) close(fd);
  }
};

// A private bus with nothing on it: dbus-daemon with a configuration of its own, stopped by its
// process id.
struct EmptyBus {
  pid_t pid = -1;

  bool start(const TempDir& dir, const std::string& socket_path) {
    const std::string config = dir.file("bus.conf");
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>system</type>\n"
                             "  <listen>unix:path="
                          << socket_path
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/><allow own=\"*\"/>\n"
                             "    <allow send_destination=\"*\"/><allow receive_sender=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    const std::string config_option = "--config-file=" + config;
    pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("dbus-daemon", "dbus-daemon", config_option.c_str(), "--nofork", "--nopidfile", nullptr);
      _exit(127);
    }
    if (pid < 0) return false;
    struct stat seen {};
    for (int i = 0; i < 100; ++i) {
      if (stat(socket_path.c_str(), &seen) == 0 && S_ISSOCK(seen.st_mode)) return true;
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  ~EmptyBus() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

enum class Bus { none, silent, without_rtkit };

struct UnreachableCase {
  const char* name;
  Bus bus;
};

// The case's name in test listings.
void PrintTo(const UnreachableCase& c, std::ostream* out) { *out << c.name; }

const UnreachableCase unreachable_cases[] = {
    {"NoBus", Bus::none},
    {"SilentBus", Bus::silent},
    {"BusWithoutRtkit", Bus::without_rtkit},
};

class RtkitUnreachable : public testing::TestWithParam<UnreachableCase> {};

// One ask on a thread of its own, for that thread; seconds it took. A hang ends the test program.
bool ask_on_a_thread(double* took) {
  auto ask = std::async(std::launch::async, [took] {
    const double began = monotonic_seconds();
    const bool granted = rtkit_make_thread_realtime(audio_thread_id(), 10);
    *took = monotonic_seconds() - began;
    return granted;
  });
  // Well short of libdbus's own 25 s: a limit of ours gave up, not libdbus's default.
  if (ask.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fprintf(stderr, "the ask to RTKit still waits after 10 s\n");
    std::_Exit(1);
  }
  return ask.get();
}

}  // namespace

TEST_P(RtkitUnreachable, AskGivesUpAndPrintsNothing) {
  const UnreachableCase& c = GetParam();
  TempDir dir;
  const std::string socket_path = dir.file("system_bus_socket");
  SilentBus silent;
  EmptyBus empty;
  if (c.bus == Bus::silent) {
    ASSERT_TRUE(silent.listen_at(socket_path));
  }
  if (c.bus == Bus::without_rtkit) {
    ASSERT_TRUE(empty.start(dir, socket_path)) << "dbus-daemon did not start";
  }
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket_path).c_str(), 1);

  testing::internal::CaptureStderr();
  double first = 0, second = 0;
  const bool granted_first = ask_on_a_thread(&first);
  const bool granted_second = ask_on_a_thread(&second);
  const std::string printed = testing::internal::GetCapturedStderr();
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");

  EXPECT_FALSE(granted_first);
  EXPECT_FALSE(granted_second);
  EXPECT_EQ(printed, "");
  if (c.bus == Bus::silent) {
    EXPECT_GT(silent.connections.load(), 0) << "the ask did reach the silent bus";
  }
  std::printf("%s: the ask gave up after %.3f s, the next one after %.3f s\n", c.name, first, second);
}

INSTANTIATE_TEST_SUITE_P(Cases, RtkitUnreachable, testing::ValuesIn(unreachable_cases),
                         [](const testing::TestParamInfo<UnreachableCase>& info) { return info.param.name; });
