#include "reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include "../bench_clock.h"

namespace reference {
namespace {

constexpr int channels = 2;
constexpr size_t frame_bytes = sizeof(float) * channels;
constexpr int timing_every_ms = 5;

double realtime_ms() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void on_write(pa_stream* stream, size_t bytes, void* data) {
  Stream* s = static_cast<Stream*>(data);
  size_t frames = bytes / frame_bytes;
  while (frames > 0) {
    void* place = nullptr;
    size_t room = frames * frame_bytes;
    if (pa_stream_begin_write(stream, &place, &room) != 0 || !place || room < frame_bytes) return;
    const size_t now = std::min(frames, room / frame_bytes);
    float* out = static_cast<float*>(place);
    std::memset(out, 0, now * frame_bytes);
    for (size_t i = 0; i < now; ++i) {
      if (s->frames_written + static_cast<int64_t>(i) != s->next_click) continue;
      out[i * 2] = click_level;
      out[i * 2 + 1] = -click_level;
      s->next_click += click_gap(s->clicks_written++);
    }
    pa_stream_write(stream, place, now * frame_bytes, nullptr, 0, PA_SEEK_RELATIVE);
    s->frames_written += static_cast<int64_t>(now);
    frames -= now;
  }
}

// A reply: the frame the sink was playing when the server answered, by its own figures.
void on_timing(pa_stream* stream, int success, void* data) {
  Stream* s = static_cast<Stream*>(data);
  s->asking = false;
  const pa_timing_info* t = success ? pa_stream_get_timing_info(stream) : nullptr;
  if (!t || !t->playing || t->read_index < 0) return;
  if (!t->synchronized_clocks) s->clocks_unsynchronized = true;
  // The reply's time is the server's gettimeofday as it answered: onto the monotonic clock.
  const double wall_less_monotonic = realtime_ms() - monotonic_ms();
  const double at_wall = t->timestamp.tv_sec * 1e3 + t->timestamp.tv_usec / 1e3;
  const double latency_ms = t->sink_usec / 1e3;
  const double frame = static_cast<double>(t->read_index) / frame_bytes - latency_ms * rate / 1e3;
  s->timings.push_back({at_wall - wall_less_monotonic, frame, latency_ms});
}

void on_tick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* data) {
  Stream* s = static_cast<Stream*>(data);
  if (!s->asking && !s->stopped && pa_stream_get_state(s->stream) == PA_STREAM_READY) {
    if (pa_operation* o = pa_stream_update_timing_info(s->stream, on_timing, s)) {
      s->asking = true;
      pa_operation_unref(o);
    }
  }
  pa_context_rttime_restart(s->context, event, pa_rtclock_now() + timing_every_ms * PA_USEC_PER_MSEC);
}

void on_state(pa_context*, void* data) { pa_threaded_mainloop_signal(static_cast<Stream*>(data)->loop, 0); }
void on_stream_state(pa_stream*, void* data) { pa_threaded_mainloop_signal(static_cast<Stream*>(data)->loop, 0); }

void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* data) {
  if (eol || !info) return;
  static_cast<Stream*>(data)->sink_latency_ms = info->configured_latency / 1e3;
}

// Waits, locked, up to 3 s for ready(); false at a failed state or the time limit.
template <typename Ready>
bool wait_for(Stream* s, Ready ready) {
  const double give_up = monotonic_ms() + 3000;
  while (!ready()) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(s->context))) return false;
    if (s->stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(s->stream))) return false;
    if (monotonic_ms() > give_up) return false;
    pa_threaded_mainloop_unlock(s->loop);
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    pa_threaded_mainloop_lock(s->loop);
  }
  return true;
}

}  // namespace

int64_t click_gap(int64_t k) {
  uint64_t mixed = static_cast<uint64_t>(k) + 0x9e3779b97f4a7c15u;  // splitmix64's mixing
  mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9u;
  mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebu;
  mixed ^= mixed >> 31;
  return rate / 1000 * (20 + static_cast<int64_t>(mixed % 11));
}

bool start(Stream* s, double latency_ms, std::string* why) {
  s->loop = pa_threaded_mainloop_new();
  s->context = pa_context_new(pa_threaded_mainloop_get_api(s->loop), "bench_heard_latency reference");
  pa_context_set_state_callback(s->context, on_state, s);
  if (pa_context_connect(s->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    *why = std::string("no server: ") + pa_strerror(pa_context_errno(s->context));
    return false;
  }
  pa_threaded_mainloop_start(s->loop);
  pa_threaded_mainloop_lock(s->loop);
  if (!wait_for(s, [&] { return pa_context_get_state(s->context) == PA_CONTEXT_READY; })) {
    *why = "the server did not take the connection";
    pa_threaded_mainloop_unlock(s->loop);
    return false;
  }
  const pa_sample_spec spec = {PA_SAMPLE_FLOAT32LE, rate, channels};
  s->stream = pa_stream_new(s->context, "reference clicks", &spec, nullptr);
  pa_stream_set_state_callback(s->stream, on_stream_state, s);
  pa_stream_set_write_callback(s->stream, on_write, s);
  // With ADJUST_LATENCY the server sets the sink's latency from tlength: (tlength - 2 minreq) / 2.
  const uint32_t minreq = static_cast<uint32_t>(0.01 * rate) * frame_bytes;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(latency_ms * 2e-3 * rate) * frame_bytes + 2 * minreq;
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = minreq;
  attr.fragsize = static_cast<uint32_t>(-1);
  if (pa_stream_connect_playback(s->stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) != 0 ||
      !wait_for(s, [&] { return pa_stream_get_state(s->stream) == PA_STREAM_READY; })) {
    *why = std::string("the server refused the stream: ") + pa_strerror(pa_context_errno(s->context));
    pa_threaded_mainloop_unlock(s->loop);
    return false;
  }
  pa_context_rttime_new(s->context, pa_rtclock_now() + timing_every_ms * PA_USEC_PER_MSEC, on_tick, s);
  pa_threaded_mainloop_unlock(s->loop);
  return true;
}

void ask_sink_latency(Stream* s) {
  if (!s->loop || !s->stream) return;
  pa_threaded_mainloop_lock(s->loop);
  if (pa_operation* o =
          pa_context_get_sink_info_by_index(s->context, pa_stream_get_device_index(s->stream), on_sink_info, s))
    pa_operation_unref(o);
  pa_threaded_mainloop_unlock(s->loop);
}

void stop(Stream* s) {
  if (!s->loop) return;
  pa_threaded_mainloop_lock(s->loop);
  s->stopped = true;
  if (s->stream) {
    pa_stream_set_write_callback(s->stream, nullptr, nullptr);
    pa_stream_disconnect(s->stream);
  }
  pa_context_disconnect(s->context);
  pa_threaded_mainloop_unlock(s->loop);
  pa_threaded_mainloop_stop(s->loop);
  if (s->stream) pa_stream_unref(s->stream);
  pa_context_unref(s->context);
  pa_threaded_mainloop_free(s->loop);
  s->loop = nullptr;
  s->stream = nullptr;
  s->context = nullptr;
}

double played_ms(const std::vector<Timing>& timings, double frame) {
  std::vector<double> origins;
  for (const Timing& t : timings)
    if (std::fabs(t.frame - frame) < rate) origins.push_back(t.t_ms - t.frame * 1e3 / rate);
  if (origins.empty()) return NAN;
  const auto tenth = origins.begin() + static_cast<long>(origins.size() / 10);
  std::nth_element(origins.begin(), tenth, origins.end());
  return *tenth + frame * 1e3 / rate;
}

}  // namespace reference
