// Real-time priority through RTKit (org.freedesktop.RealtimeKit1 on the system bus), as a desktop
// grants it to a normal user's sound threads: RTKit makes a thread of the asking process SCHED_RR
// at up to its MaxRealtimePriority, for a process whose RLIMIT_RTTIME is at most its RTTimeUSecMax
// (a real-time thread that runs that long without sleeping is stopped by the kernel).
//
// The ask never hangs and prints nothing: it opens a private connection to the bus address itself
// and waits for every answer only as long as is left of rtkit_timeout (libdbus's own registration
// with the bus would wait 25 s for a bus that never answers). A bus that is not there, has no RTKit or
// does not answer is remembered, and later asks give up at once: it costs its time once.
#include <dbus/dbus.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/desktop/linux/realtime.h"
#include "audio/heard_clock.h"

namespace {

constexpr double rtkit_timeout = 1.0;  // seconds for the whole ask
constexpr const char* rtkit_name = "org.freedesktop.RealtimeKit1";
constexpr const char* rtkit_path = "/org/freedesktop/RealtimeKit1";
constexpr const char* default_system_bus = "unix:path=/var/run/dbus/system_bus_socket";

// Set when the bus or RTKit could not be reached: no later ask tries again.
std::atomic<bool> rtkit_unreachable{false};

struct Ask {
  DBusConnection* connection = nullptr;
  double give_up = 0;    // monotonic seconds
  bool answered = true;  // false: no bus, no RTKit, or no answer in time
};

// Milliseconds left for the next call; 0 when the time is up.
int time_left_ms(const Ask& ask) {
  const double left = ask.give_up - monotonic_seconds();
  return left <= 0 ? 0 : std::max(1, static_cast<int>(std::ceil(left * 1000)));
}

// Sends message (which it releases) and waits for the reply within the time left; null when none
// came or the answer was an error. libdbus's own blocking call does not keep its time limit while
// it authenticates with the bus (a bus that never answers holds it for good): the waiting is ours.
DBusMessage* call(Ask* ask, DBusMessage* message, bool refusal_is_an_answer) {
  if (!message) return nullptr;
  DBusPendingCall* pending = nullptr;
  const int left = time_left_ms(*ask);
  if (left <= 0 || !dbus_connection_send_with_reply(ask->connection, message, &pending, left) || !pending) {
    dbus_message_unref(message);
    ask->answered = false;
    return nullptr;
  }
  dbus_message_unref(message);
  // Reads, writes and hands out what came until the reply is in, the bus has gone, or the time is up.
  while (!dbus_pending_call_get_completed(pending)) {
    const int wait = time_left_ms(*ask);
    if (wait <= 0 || !dbus_connection_read_write_dispatch(ask->connection, wait)) break;
  }
  DBusMessage* reply = nullptr;
  if (dbus_pending_call_get_completed(pending)) {
    reply = dbus_pending_call_steal_reply(pending);
  } else {
    dbus_pending_call_cancel(pending);
  }
  dbus_pending_call_unref(pending);
  if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
    const char* name = dbus_message_get_error_name(reply);
    const bool no_answer = !name || std::strcmp(name, DBUS_ERROR_NO_REPLY) == 0 ||
                           std::strcmp(name, DBUS_ERROR_DISCONNECTED) == 0 ||
                           std::strcmp(name, DBUS_ERROR_TIMEOUT) == 0;
    if (!refusal_is_an_answer || no_answer) ask->answered = false;
    dbus_message_unref(reply);
    return nullptr;
  }
  if (!reply) ask->answered = false;
  return reply;
}

// One of RTKit's integer properties; false when it did not come.
bool rtkit_property(Ask* ask, const char* name, int64_t* value) {
  DBusMessage* message = dbus_message_new_method_call(rtkit_name, rtkit_path, DBUS_INTERFACE_PROPERTIES, "Get");
  if (!message) return false;
  const char* interface = rtkit_name;
  if (!dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
    dbus_message_unref(message);
    return false;
  }
  DBusMessage* reply = call(ask, message, false);
  if (!reply) return false;
  bool found = false;
  DBusMessageIter outer;
  DBusMessageIter inner;
  if (dbus_message_iter_init(reply, &outer) && dbus_message_iter_get_arg_type(&outer) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&outer, &inner);
    const int type = dbus_message_iter_get_arg_type(&inner);
    if (type == DBUS_TYPE_INT32) {
      dbus_int32_t v = 0;
      dbus_message_iter_get_basic(&inner, &v);
      *value = v;
      found = true;
    } else if (type == DBUS_TYPE_INT64) {
      dbus_int64_t v = 0;
      dbus_message_iter_get_basic(&inner, &v);
      *value = v;
      found = true;
    }
  }
  dbus_message_unref(reply);
  return found;
}

// RTKit refuses a process that could keep the processor for longer than it allows.
bool limit_rttime(int64_t most_us) {
  if (most_us <= 0) return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
  const rlim_t most = static_cast<rlim_t>(most_us);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= most && limit.rlim_max != RLIM_INFINITY &&
      limit.rlim_max <= most)
    return true;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > most) limit.rlim_max = most;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

bool ask_rtkit(Ask* ask, int thread, int priority) {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (!address || !*address) address = default_system_bus;
  // Connecting does not wait for the bus to answer: a listening socket takes the connection at once
  // (only one whose queue of connections is full would hold it), and the greeting comes in call().
  DBusError error;
  dbus_error_init(&error);
  ask->connection = dbus_connection_open_private(address, &error);
  dbus_error_free(&error);
  if (!ask->connection) {
    ask->answered = false;
    return false;
  }
  // A lost bus must not end the program (libdbus's default for the shared bus connection).
  dbus_connection_set_exit_on_disconnect(ask->connection, FALSE);
  // The bus takes nothing else before Hello.
  DBusMessage* hello =
      call(ask, dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"), false);
  if (!hello) return false;
  dbus_message_unref(hello);

  int64_t max_priority = 0;
  int64_t max_rttime_us = 0;
  if (!rtkit_property(ask, "MaxRealtimePriority", &max_priority) ||
      !rtkit_property(ask, "RTTimeUSecMax", &max_rttime_us))
    return false;
  priority = static_cast<int>(std::min<int64_t>(priority, max_priority));
  if (priority < 1 || !limit_rttime(max_rttime_us)) return false;

  DBusMessage* message = dbus_message_new_method_call(rtkit_name, rtkit_path, rtkit_name, "MakeThreadRealtime");
  if (!message) return false;
  const dbus_uint64_t thread_id = static_cast<dbus_uint64_t>(thread);
  const dbus_uint32_t rt_priority = static_cast<dbus_uint32_t>(priority);
  if (!dbus_message_append_args(message, DBUS_TYPE_UINT64, &thread_id, DBUS_TYPE_UINT32, &rt_priority,
                                DBUS_TYPE_INVALID)) {
    dbus_message_unref(message);
    return false;
  }
  DBusMessage* reply = call(ask, message, true);
  if (!reply) return false;
  dbus_message_unref(reply);
  return true;
}

}  // namespace

bool rtkit_make_thread_realtime(int thread, int priority) {
  if (rtkit_unreachable.load(std::memory_order_relaxed)) return false;
  Ask ask;
  ask.give_up = monotonic_seconds() + rtkit_timeout;
  const bool granted = ask_rtkit(&ask, thread, priority);
  if (ask.connection) {
    dbus_connection_close(ask.connection);
    dbus_connection_unref(ask.connection);
  }
  if (!ask.answered) rtkit_unreachable.store(true, std::memory_order_relaxed);
  return granted && audio_thread_is_realtime(thread);
}
