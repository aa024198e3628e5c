// The heard-latency benchmark's reference: a second stream, played by the benchmark itself through
// libpulse into the same sink as the player's, with a large latency of its own so that it never
// decides the sink's. It carries clicks of one sample, opposite in its two channels (left +c,
// right -c), so that they vanish from the sum of the channels, where the player's clicks (the same in
// both) are, and the player's vanish from the difference, where these are. While it plays it asks the
// server for its timing every 5 ms and keeps every reply: from them, when each of its frames was
// played by the sink's own clock. Placed against these clicks in a recording of the sink's monitor,
// the player's clicks are dated by the same clock, to the sample, however late the recorded sound
// arrives and however large the sink's latency.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace reference {

constexpr int rate = 48000;
constexpr int64_t first_click = 9600;  // frames: the first click 200 ms into the stream
constexpr float click_level = 0.25f;   // each channel's; the channels' difference is twice this
// Frames from click k to click k + 1: 20 to 30 ms, in 1 ms steps, in an order that does not repeat,
// so that a few gaps in a row say which clicks they are, wherever a recording starts.
int64_t click_gap(int64_t k);
// How many gaps in a row name a click: 11^6 orders, which a run's few hundred clicks almost never
// share (an order that two clicks share names neither).
constexpr int gaps_that_name = 6;

// One reply of the server: at t_ms (this machine's monotonic clock) the sink was playing the
// reference's frame `frame` (its read index less the latency the server states for it).
struct Timing {
  double t_ms;
  double frame;
  double latency_ms;  // the latency stated: the sink's, and what the stream has taken but not mixed
};

struct Stream {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  int64_t frames_written = 0;
  int64_t next_click = first_click, clicks_written = 0;
  bool asking = false;                 // an asking for timing is unanswered
  bool clocks_unsynchronized = false;  // a reply whose timestamps libpulse could not trust
  std::vector<Timing> timings;
  double sink_latency_ms = -1;  // the sink's configured latency, as the server last said
  bool stopped = false;
};

// Connects to the default server (PULSE_SERVER) and starts playing into its default sink, with
// latency_ms asked of the sink. false, with why, when it cannot.
bool start(Stream* s, double latency_ms, std::string* why);
// Asks the server for its sink's configured latency (sink_latency_ms), now.
void ask_sink_latency(Stream* s);
void stop(Stream* s);

// When the reference's frame was played (this machine's monotonic clock, ms), by the replies within
// a second of it: their lowest tenth of (reply time less frame time), as a reply is only ever late.
// NAN when no reply is near.
double played_ms(const std::vector<Timing>& timings, double frame);

}  // namespace reference
