// Output to a PipeWire server through a pw_stream. The graph says, each cycle, how long the next
// frame of the stream takes to reach the device (pw_time: delay, plus what is still queued in the
// stream and its resampler). That next frame is the first of the buffer that the graph took from the
// stream at the start of this cycle, before asking for the one written now: so the frames written now
// are heard after all of that and that buffer.
//
// The context is made with PipeWire's real-time client configuration, whose module makes the
// stream's data thread real-time (directly where the limits allow, else through RTKit). Where that
// is refused, the stream asks the graph for cycles of a deeper buffer.
//
// Nothing of libpipewire's own is printed. Where no server's socket is there (a desktop that runs
// PulseAudio, a machine with libpipewire and no PipeWire), the output gives up before libpipewire is
// started at all; and libpipewire's log is off unless PIPEWIRE_DEBUG asks for it, because where the
// library is installed without PipeWire's client configuration (client-rt.conf, client.conf, which
// come with the server's package) making the context fails with five lines of its own. Its failures
// come back as this output's reason, which the audio layer prints when it matters.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include "audio/desktop/linux/realtime.h"
#include "audio/desktop/output.h"

namespace {

constexpr int pw_rate = 48000;
constexpr int pw_channels = 2;
constexpr int pw_block = 1024;       // frames per graph cycle asked for: 21 ms
constexpr int pw_deep_block = 4096;  // without real-time priority: 85 ms (the graph may cap it)
constexpr int pw_priority = 50;      // when we set it ourselves

struct PipewireOutput {
  AudioSystem* system = nullptr;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook core_listener{};
  spa_hook stream_listener{};
  pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
  std::string error;  // under the loop's lock
  bool streamed = false;
  int taken_frames = 0;  // frames of the buffer written at the previous cycle, which this cycle plays
  SoundThread data_thread;
};

void on_process(void* data) {
  PipewireOutput* output = static_cast<PipewireOutput*>(data);
  AudioSystem* system = output->system;
  sound_thread_seen(&output->data_thread);
  pw_buffer* buffer = pw_stream_dequeue_buffer(output->stream);
  if (!buffer) return;
  spa_data& plane = buffer->buffer->datas[0];
  float* samples = static_cast<float*>(plane.data);
  const int stride = static_cast<int>(sizeof(float)) * pw_channels;
  int frames = samples ? static_cast<int>(plane.maxsize / stride) : 0;
  if (buffer->requested > 0 && static_cast<uint64_t>(frames) > buffer->requested)
    frames = static_cast<int>(buffer->requested);
  pw_time time{};
  OutputDelay delay;
  if (pw_stream_get_time_n(output->stream, &time, sizeof time) == 0 && time.rate.denom > 0 && time.now > 0) {
    const double device_delay = static_cast<double>(time.delay) * time.rate.num / time.rate.denom * pw_rate;
    delay = output_delay(
        static_cast<double>(time.now) * 1e-9,
        device_delay + static_cast<double>(time.queued) + static_cast<double>(time.buffered) + output->taken_frames);
  }
  output_pull(system, samples, frames, delay);
  output->taken_frames = frames;
  plane.chunk->offset = 0;
  plane.chunk->stride = stride;
  plane.chunk->size = static_cast<uint32_t>(frames * stride);
  buffer->size = static_cast<uint64_t>(frames);
  pw_stream_queue_buffer(output->stream, buffer);
}

void on_state_changed(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  PipewireOutput* output = static_cast<PipewireOutput*>(data);
  output->state = state;
  if (state == PW_STREAM_STATE_STREAMING) output->streamed = true;
  if (state == PW_STREAM_STATE_ERROR || (output->streamed && state == PW_STREAM_STATE_UNCONNECTED)) {
    output->error = error ? error : "the stream was disconnected";
    output_lost(output->system, output->error);
  }
  pw_thread_loop_signal(output->loop, false);
}

void on_core_error(void* data, uint32_t id, int, int res, const char* message) {
  PipewireOutput* output = static_cast<PipewireOutput*>(data);
  if (id != PW_ID_CORE) return;
  output->error = std::string(message ? message : "error") + " (" + std::strerror(-res) + ")";
  if (output->streamed) output_lost(output->system, "connection lost: " + output->error);
  pw_thread_loop_signal(output->loop, false);
}

pw_stream_events make_stream_events() {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = on_state_changed;
  events.process = on_process;
  return events;
}
pw_core_events make_core_events() {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.error = on_core_error;
  return events;
}
const pw_stream_events stream_events = make_stream_events();
const pw_core_events core_events = make_core_events();

void close_pipewire(AudioSystem* system) {
  PipewireOutput* output = output_record_of<PipewireOutput>(system);
  if (!output) return;
  if (output->loop) {
    pw_thread_loop_lock(output->loop);
    if (output->stream) pw_stream_destroy(output->stream);
    if (output->core) pw_core_disconnect(output->core);
    pw_thread_loop_unlock(output->loop);
    pw_thread_loop_stop(output->loop);
  }
  if (output->context) pw_context_destroy(output->context);
  if (output->loop) pw_thread_loop_destroy(output->loop);
  delete output;
}

const char* set_variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Where libpipewire 0.3's native protocol connects: PIPEWIRE_REMOTE (a name, or an absolute path) or
// "pipewire-0", in the first of PIPEWIRE_RUNTIME_DIR, XDG_RUNTIME_DIR and USERPROFILE that is set.
// Empty when a name has no folder to be in.
std::string server_socket_path() {
  const char* remote = set_variable("PIPEWIRE_REMOTE");
  const std::string name = remote ? remote : "pipewire-0";
  if (name[0] == '/') return name;
  for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"}) {
    if (const char* dir = set_variable(variable)) return std::string(dir) + "/" + name;
  }
  return "";
}

bool open_pipewire(AudioSystem* system, std::string* reason) {
  const std::string socket_path = server_socket_path();
  struct stat socket_status {};
  if (socket_path.empty())
    return output_fails(reason,
                        "no PipeWire server: none of PIPEWIRE_RUNTIME_DIR, XDG_RUNTIME_DIR or USERPROFILE is set");
  if (stat(socket_path.c_str(), &socket_status) != 0 || !S_ISSOCK(socket_status.st_mode))
    return output_fails(reason, "no PipeWire server: no socket at " + socket_path);
  pw_init(nullptr, nullptr);
  if (!set_variable("PIPEWIRE_DEBUG")) pw_log_set_level(SPA_LOG_LEVEL_NONE);
  PipewireOutput* output = new PipewireOutput;
  output->system = system;
  output_keep(system, output);
  output_opened(system, pw_rate, pw_channels, pw_block);

  output->loop = pw_thread_loop_new("marrowick-audio", nullptr);
  if (!output->loop) return output_fails(reason, "cannot make a PipeWire loop");
  output->context = pw_context_new(pw_thread_loop_get_loop(output->loop),
                                   pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
  const int context_error = errno;
  // Without a configuration file (client-rt.conf, or client.conf in its place) there is no context.
  if (!output->context)
    return output_fails(reason,
                        std::string("cannot make a PipeWire context (is PipeWire's client configuration, client.conf, "
                                    "installed?): ") +
                            std::strerror(context_error));
  if (pw_thread_loop_start(output->loop) != 0) return output_fails(reason, "cannot start the PipeWire loop");

  pw_thread_loop_lock(output->loop);
  output->core = pw_context_connect(output->context, nullptr, 0);
  if (!output->core) {
    const int error = errno;
    pw_thread_loop_unlock(output->loop);
    return output_fails(reason, std::string("no PipeWire server: ") + std::strerror(error));
  }
  pw_core_add_listener(output->core, &output->core_listener, &core_events, output);

  char latency[32];
  std::snprintf(latency, sizeof latency, "%d/%d", pw_block, pw_rate);
  output->stream =
      pw_stream_new(output->core, "Marrowick",
                    pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE,
                                      "Music", PW_KEY_APP_NAME, "Marrowick", PW_KEY_NODE_LATENCY, latency, nullptr));
  if (!output->stream) {
    pw_thread_loop_unlock(output->loop);
    return output_fails(reason, "cannot make a PipeWire stream");
  }
  pw_stream_add_listener(output->stream, &output->stream_listener, &stream_events, output);

  uint8_t pod_space[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod_space, sizeof pod_space);
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_F32;
  info.rate = pw_rate;
  info.channels = pw_channels;
  info.position[0] = SPA_AUDIO_CHANNEL_FL;
  info.position[1] = SPA_AUDIO_CHANNEL_FR;
  const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
  const auto flags =
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
  if (pw_stream_connect(output->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) != 0) {
    pw_thread_loop_unlock(output->loop);
    return output_fails(reason, "cannot connect a PipeWire stream");
  }
  // Linked to a sink only when a session manager runs and a sink exists; without one nothing would play.
  const double give_up = monotonic_seconds() + output_deadline_seconds;
  while (output->state != PW_STREAM_STATE_STREAMING && output->state != PW_STREAM_STATE_ERROR &&
         output->error.empty() && monotonic_seconds() < give_up)
    pw_thread_loop_timed_wait(output->loop, 1);
  const bool streaming = output->state == PW_STREAM_STATE_STREAMING;
  const std::string error = output->error;
  pw_thread_loop_unlock(output->loop);
  if (!streaming && error.empty()) return output_gave_up(system, reason, "no PipeWire sink took the stream");
  if (!streaming) return output_fails(reason, "PipeWire: " + error);
  // The data thread shows itself at the first cycle. Not real-time (no module, or it was refused): try
  // ourselves and RTKit, and else ask for a deeper buffer.
  // (deliberate: a data thread that has not shown itself within the wait keeps the shallow cycle.)
  const double first_cycle = monotonic_seconds() + 0.5;
  while (!output->data_thread.known.load(std::memory_order_acquire) && monotonic_seconds() < first_cycle) usleep(2000);
  if (output->data_thread.known.load(std::memory_order_acquire) &&
      !sound_thread_make_realtime(&output->data_thread, pw_priority)) {
    output_plays_deep(system, pw_deep_block);
    std::snprintf(latency, sizeof latency, "%d/%d", pw_deep_block, pw_rate);
    const spa_dict_item items[] = {SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency)};
    const spa_dict dict = SPA_DICT_INIT(items, 1);
    pw_thread_loop_lock(output->loop);
    pw_stream_update_properties(output->stream, &dict);
    pw_thread_loop_unlock(output->loop);
  }
  return true;
}

}  // namespace

const AudioOutput output_pipewire = {"pipewire", open_pipewire, close_pipewire};
