// Output to a PulseAudio server (libpulse, threaded main loop). The stream keeps a few blocks in
// the server; libpulse interpolates its timing between the server's automatic updates, and what
// is heard is what was handed over less the latency it states. The main loop's thread is made
// real-time where the limits or RTKit allow; where both refuse it, the server keeps a second of sound.
// Every wait for the server has a time limit: a server that takes the connection and never
// answers costs start_timeout, then the next output is tried.
//
// PipeWire's PulseAudio service (its server name says "on PipeWire") states less latency than
// there is: it moves the stream's read index a whole graph cycle at a time as it takes sound into
// the graph, and its sink latency leaves out the cycle being played and the one just taken, so
// what it states runs two cycles ahead of what is heard. The cycle is not in what it tells a client,
// but its read index only ever moves by whole cycles: the cycle is the greatest common divisor of the
// recent moves.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include "audio/desktop/linux/realtime.h"
#include "audio/desktop/output.h"

namespace {

constexpr int pulse_rate = 48000;
constexpr int pulse_channels = 2;
constexpr int pulse_block = 1024;  // frames: 21 ms
// What the stream keeps in the server. The server's own main thread passes every request for more
// on, and it is not real-time, so a few blocks are not enough on a loaded machine whatever our thread
// is; but what is in the server is not heard yet, and a pause or a seek is heard that much later (the
// show answers a key within 0.6 s).
constexpr int pulse_blocks = 12;  // 256 ms
// Without real-time priority our own thread may be held off the processor for much longer: a
// second in the server, as a plain player keeps by default.
constexpr int pulse_deep_blocks = 48;  // 1.02 s
// How often the server is asked for its timing while playing. A sink that runs at the stream's own
// latency asks for sound, and so sends its timing, only once a render (a tenth of a second at this
// buffer); between two replies the clock runs on for its horizon and no further. Asking this often
// keeps replies coming well inside the horizon, and a server that stops answering still stops the clock.
constexpr int timing_every_ms = 5;
// The longest graph cycle that PipeWire's PulseAudio service runs this stream at, in frames.
constexpr int pipewire_longest_cycle = 2048;
constexpr int pulse_priority = 20;

struct PulseOutput {
  AudioSystem* system = nullptr;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  bool playing = false;
  bool timed_out = false;                // start-up waited too long for the server
  pa_time_event* tick = nullptr;         // wakes the start-up's waits while the server is silent
  pa_time_event* timing_tick = nullptr;  // asks for the server's timing while playing
  pa_operation* timing_asked = nullptr;  // the latest asking, while the server has not answered
  SoundThread loop_thread;
  // PipeWire's PulseAudio service: the graph's cycle, from the moves of the server's read index.
  bool on_pipewire = false;
  bool server_known = false;     // the server's name has come
  int64_t last_read_index = -1;  // bytes, as the latest timing update said
  int64_t moves[16] = {};        // the latest moves of the read index, in bytes; 0: none yet
  int next_move = 0;
};

int64_t common_divisor(int64_t a, int64_t b) {
  while (b != 0) {
    const int64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Frames that the server holds but leaves out of the latency it states.
double unstated_frames(PulseOutput* output) {
  if (!output->on_pipewire) return 0;
  const pa_timing_info* timing = pa_stream_get_timing_info(output->stream);
  if (!timing) return 0;
  const int64_t read_index = timing->read_index;
  if (output->last_read_index >= 0 && read_index > output->last_read_index) {
    output->moves[output->next_move] = read_index - output->last_read_index;
    output->next_move = (output->next_move + 1) % static_cast<int>(std::size(output->moves));
  }
  output->last_read_index = read_index;
  int64_t cycle = 0;
  for (const int64_t move : output->moves)
    if (move > 0) cycle = common_divisor(move, cycle);
  const int64_t frame_bytes = static_cast<int64_t>(sizeof(float)) * pulse_channels;
  return 2.0 * static_cast<double>(cycle / frame_bytes);
}

// The latency the server states for the stream is how long until the next frame written is heard.
OutputDelay stream_delay(PulseOutput* output) {
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(output->stream, &latency, &negative) != 0) return {};
  const double frames = static_cast<double>(latency) * 1e-6 * pulse_rate;
  return output_delay(monotonic_seconds(), (negative ? -frames : frames) + unstated_frames(output));
}

void on_write(pa_stream* stream, size_t bytes, void* data) {
  PulseOutput* output = static_cast<PulseOutput*>(data);
  AudioSystem* system = output->system;
  const size_t frame_bytes = sizeof(float) * static_cast<size_t>(pulse_channels);
  size_t frames = bytes / frame_bytes;
  while (frames > 0) {
    // Straight into the server's own memory: nothing of ours is made or copied here.
    size_t room = std::min(frames, static_cast<size_t>(pulse_block)) * frame_bytes;
    void* place = nullptr;
    if (pa_stream_begin_write(stream, &place, &room) != 0 || !place || room < frame_bytes) break;
    const size_t now = std::min(room / frame_bytes, std::min(frames, static_cast<size_t>(pulse_block)));
    output_pull(system, static_cast<float*>(place), static_cast<int>(now), {});
    pa_stream_write(stream, place, now * frame_bytes, nullptr, 0, PA_SEEK_RELATIVE);
    frames -= now;
  }
  // The latency is stated once the writes are in: the news goes with the next frame, pulling none.
  output_pull(system, nullptr, 0, stream_delay(output));
  // Fresh timing from the server for every block: libpulse only interpolates between updates, and
  // after an underrun its interpolation is off until the next one.
  if (pa_operation* update = pa_stream_update_timing_info(stream, nullptr, nullptr)) pa_operation_unref(update);
}

void on_timing(pa_stream*, void* data) {
  PulseOutput* output = static_cast<PulseOutput*>(data);
  output_pull(output->system, nullptr, 0, stream_delay(output));
}

// Asks for fresh timing (on_timing reports it), unless the last asking is still unanswered.
void on_timing_tick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* data) {
  PulseOutput* output = static_cast<PulseOutput*>(data);
  if (output->timing_asked && pa_operation_get_state(output->timing_asked) != PA_OPERATION_RUNNING) {
    pa_operation_unref(output->timing_asked);
    output->timing_asked = nullptr;
  }
  if (!output->timing_asked && output->playing)
    output->timing_asked = pa_stream_update_timing_info(output->stream, nullptr, nullptr);
  pa_context_rttime_restart(output->context, event, pa_rtclock_now() + timing_every_ms * PA_USEC_PER_MSEC);
}

void on_context_state(pa_context* context, void* data) {
  PulseOutput* output = static_cast<PulseOutput*>(data);
  // The first call comes from pa_context_connect, on the main thread; the loop's own come later.
  if (pa_threaded_mainloop_in_thread(output->loop)) sound_thread_seen(&output->loop_thread);
  const pa_context_state_t state = pa_context_get_state(context);
  if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && output->playing)
    output_lost(output->system, std::string("connection lost: ") + pa_strerror(pa_context_errno(context)));
  pa_threaded_mainloop_signal(output->loop, 0);
}

void on_server_info(pa_context*, const pa_server_info* info, void* data) {
  PulseOutput* output = static_cast<PulseOutput*>(data);
  output->on_pipewire = info && info->server_name && std::strstr(info->server_name, "on PipeWire");
  output->server_known = true;
  pa_threaded_mainloop_signal(output->loop, 0);
}

void on_stream_state(pa_stream* stream, void* data) {
  PulseOutput* output = static_cast<PulseOutput*>(data);
  if (pa_stream_get_state(stream) == PA_STREAM_FAILED && output->playing)
    output_lost(output->system, std::string("the stream failed: ") + pa_strerror(pa_context_errno(output->context)));
  pa_threaded_mainloop_signal(output->loop, 0);
}

// Start-up's alarm clock: the waits below look at the time at least every tick.
void on_tick(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* data) {
  PulseOutput* output = static_cast<PulseOutput*>(data);
  pa_threaded_mainloop_signal(output->loop, 0);
  (void)api;
  pa_context_rttime_restart(output->context, event, pa_rtclock_now() + 50 * PA_USEC_PER_MSEC);
}

void stop_tick(PulseOutput* output) {
  if (!output->tick) return;
  pa_threaded_mainloop_get_api(output->loop)->time_free(output->tick);
  output->tick = nullptr;
}

void close_pulse(AudioSystem* system) {
  PulseOutput* output = output_record_of<PulseOutput>(system);
  if (!output) return;
  if (output->loop) {
    pa_threaded_mainloop_lock(output->loop);
    stop_tick(output);
    if (output->timing_tick) pa_threaded_mainloop_get_api(output->loop)->time_free(output->timing_tick);
    output->timing_tick = nullptr;
    if (output->timing_asked) {
      pa_operation_cancel(output->timing_asked);
      pa_operation_unref(output->timing_asked);
      output->timing_asked = nullptr;
    }
    output->playing = false;
    if (output->stream) {
      pa_stream_set_write_callback(output->stream, nullptr, nullptr);
      pa_stream_disconnect(output->stream);
      pa_stream_unref(output->stream);
    }
    if (output->context) {
      pa_context_disconnect(output->context);
      pa_context_unref(output->context);
    }
    pa_threaded_mainloop_unlock(output->loop);
    pa_threaded_mainloop_stop(output->loop);
    pa_threaded_mainloop_free(output->loop);
  }
  delete output;
}

// Waits, loop locked, until ready() or a failed state or the timeout; true when ready.
template <typename Ready, typename Failed>
bool wait_for(PulseOutput* output, Ready ready, Failed failed) {
  const double give_up = monotonic_seconds() + output_deadline_seconds;
  while (!ready()) {
    if (failed()) return false;
    if (monotonic_seconds() > give_up) {
      output->timed_out = true;
      return false;
    }
    pa_threaded_mainloop_wait(output->loop);
  }
  return true;
}

bool open_pulse(AudioSystem* system, std::string* reason) {
  const std::string no_answer = "the PulseAudio server did not answer within " + output_deadline_text();
  PulseOutput* output = new PulseOutput;
  output->system = system;
  output_keep(system, output);
  output_opened(system, pulse_rate, pulse_channels, pulse_block);

  output->loop = pa_threaded_mainloop_new();
  if (!output->loop) return output_fails(reason, "cannot make a PulseAudio loop");
  output->context = pa_context_new(pa_threaded_mainloop_get_api(output->loop), "Marrowick");
  if (!output->context) return output_fails(reason, "cannot make a PulseAudio context");
  pa_context_set_state_callback(output->context, on_context_state, output);
  // Never start a server of our own: the show plays where a server already runs.
  if (pa_context_connect(output->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return output_fails(reason, std::string("no PulseAudio server: ") + pa_strerror(pa_context_errno(output->context)));
  output->tick = pa_context_rttime_new(output->context, pa_rtclock_now() + 50 * PA_USEC_PER_MSEC, on_tick, output);
  pa_threaded_mainloop_lock(output->loop);
  if (pa_threaded_mainloop_start(output->loop) < 0) {
    pa_threaded_mainloop_unlock(output->loop);
    return output_fails(reason, "cannot start the PulseAudio loop");
  }
  pa_context* context = output->context;
  const bool connected = wait_for(
      output, [&] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
      [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); });
  if (!connected) {
    pa_threaded_mainloop_unlock(output->loop);
    if (output->timed_out) return output_gave_up(system, reason, no_answer);
    return output_fails(reason, std::string("no PulseAudio server: ") + pa_strerror(pa_context_errno(context)));
  }
  // Which server this is, for what its latency leaves out (see the top of this file).
  if (pa_operation* asked = pa_context_get_server_info(context, on_server_info, output)) {
    const bool known = wait_for(
        output, [&] { return output->server_known; },
        [&] { return pa_operation_get_state(asked) == PA_OPERATION_CANCELLED; });
    pa_operation_unref(asked);
    if (!known && output->timed_out) {
      pa_threaded_mainloop_unlock(output->loop);
      return output_gave_up(system, reason, no_answer);
    }
  }
  // The loop's thread made itself known in the state callbacks.
  const bool deep = !sound_thread_make_realtime(&output->loop_thread, pulse_priority);
  if (deep) output_plays_deep(system);

  const pa_sample_spec spec = {PA_SAMPLE_FLOAT32NE, pulse_rate, pulse_channels};
  output->stream = pa_stream_new(context, "Marrowick", &spec, nullptr);
  pa_stream_set_state_callback(output->stream, on_stream_state, output);
  pa_stream_set_write_callback(output->stream, on_write, output);
  pa_stream_set_latency_update_callback(output->stream, on_timing, output);
  const uint32_t block_bytes = pulse_block * pulse_channels * sizeof(float);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // The whole latency, with ADJUST_LATENCY.
  attr.tlength = (deep ? pulse_deep_blocks : pulse_blocks) * block_bytes;
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = block_bytes;
  attr.fragsize = static_cast<uint32_t>(-1);
  // Not monotonic: libpulse would otherwise hold its time at the highest it ever interpolated,
  // which after a stall runs ahead of the sound for as long as the stall lasted. The heard clock
  // keeps the position from going back itself.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                    PA_STREAM_ADJUST_LATENCY | PA_STREAM_NOT_MONOTONIC);
  pa_stream* stream = output->stream;
  const bool ready = pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) == 0 &&
                     wait_for(
                         output, [&] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
                         [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); });
  if (!ready) {
    pa_threaded_mainloop_unlock(output->loop);
    if (output->timed_out) return output_gave_up(system, reason, no_answer);
    return output_fails(reason,
                        std::string("PulseAudio refused the stream: ") + pa_strerror(pa_context_errno(context)));
  }
  stop_tick(output);
  output->playing = true;
  // PipeWire's service dates its read index, which moves only as a cycle begins, to the moment of its
  // reply: timing asked for between cycles puts the clock up to a cycle late (16 ms on average at
  // 1024 frames). Its own replies come with each cycle's request for sound, which is often enough for
  // a clock that runs on for two of the longest cycles it uses (2048 frames).
  if (output->on_pipewire)
    output_news_every(system, pipewire_longest_cycle);
  else
    output->timing_tick =
        pa_context_rttime_new(context, pa_rtclock_now() + timing_every_ms * PA_USEC_PER_MSEC, on_timing_tick, output);
  pa_threaded_mainloop_unlock(output->loop);
  return true;
}

}  // namespace

const AudioOutput output_pulse = {"pulse", open_pulse, close_pulse};
