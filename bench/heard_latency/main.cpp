// Music time (the position read off the heard clock) against the sound really played, end to end, on private sound
// servers. For a PulseAudio server and then a PipeWire server (each started here, privately, with a null sink, by
// scripts/sound-server.sh, and stopped by its process ids), and for each output of the audio layer that can reach it, a
// player process plays a click track through the layer and reads the position as the show does, about every
// millisecond, while the sink's monitor is recorded. For every click, the error is the position the player reported at
// the moment the click was played, less the click's time in the track. Each run is made twice: straight, and with the
// player held off the processor for 1 s (SIGSTOP at 5 s, SIGCONT at 6 s); clicks played while it is stopped are left
// out, as nobody reads the position then. The hold is the longest the reported position was seen to
// stand still while the music played (reads come about every millisecond and the position counts
// whole milliseconds, so a clock that runs holds about 1 ms).
//
// When a click is "played", two ways (--method):
//
// reference (the default on PulseAudio): this program plays a second stream into the same sink
// (reference.h), with a latency of its own far above the player's, of one-sample clicks that are
// opposite in its two channels and spaced so that a few gaps in a row name them, and asks the server
// for that stream's timing every 5 ms. A reply says which of its frames the sink was playing as the
// server answered: its read index less the latency the server states for it (the sink's, and what
// the stream has taken but not mixed), which on a null sink is its render clock: a frame is played
// when the sink's clock reaches it, the rendered frames running out at the sink's rate (the replies
// of a run lie on one line to within a quarter of a millisecond, nine in ten of them). The recording
// (parecord asking 1 s of latency, so that it never sets the sink's) is stereo: the player's clicks
// are in the channels' sum, the reference's in their difference, and each player click is placed
// against the reference's frames to the sample. So a click is played when, by the sink's own clock,
// the frame of the mix it is in plays. Nothing here asks the sink for a small latency: it runs at
// what the player's stream asks. BENCH_HEARD_LATENCY_REFERENCE=1 prints how far the replies stray.
//
// chunks (the way before; the default on PipeWire): parecord asks for 1024-frame chunks, and the
// earliest arrival of a chunk against its first sample (the lower envelope over half a second of
// chunks) fixes the sink's clock; a click is played when the sink renders it. One graph cycle of
// PipeWire a chunk (smaller ones would shrink the cycle, larger ones would span several and date
// their first frame a cycle late). A PipeWire graph renders a whole cycle at once, so there this
// moment is the start of the cycle that renders it, as the server itself counts (its null sink
// states no delay). But a recorder that asks for 21 ms chunks asks the sink for 21 ms of latency:
// PulseAudio's null sink then renders every 21.3 ms, whatever the player's stream asks for.
//
// --sink-latency: "own" records only as the reference method does, and the sink runs at the
// latency the player's stream asks (PulseAudio's null sink: 106.7 ms renders for the PulseAudio
// output); "21" records with the chunk recorder too, which holds the sink at 21.3 ms as the
// benchmark did before (both methods can then be shown for the same run, and a note says how far
// apart they put the same clicks); "both" runs each. Defaults: own on PulseAudio, 21 on PipeWire.
// On PipeWire 1024 frames is the graph's default cycle, which the pipewire output asks too; the
// pulse and alsa outputs ask 5120 and 2400 frames and on their own run at 2048 (clock.max-quantum).
// There the reference's replies are the PulseAudio service's, which moves the read index a cycle at
// a time and states two cycles less than is queued (output_pulse.cpp), so they are not the sink's
// clock, and nothing here measures PipeWire at the outputs' own cycle yet.
// Each click is matched with the click nearest to the position reported, so errors beyond +-45 ms
// (half the gap to a neighbour) fold.
//
// The WASAPI output of the Windows build is measured the same way: its player (bench_heard_player.exe,
// the same player.cpp cross-built) runs under Wine, whose PulseAudio driver plays into the private
// PulseAudio server. A Windows program under Wine keeps time with Wine's clock, so the player writes
// its clock on standard output before and after it plays, and the lowest lag of those lines as they
// arrive relates its clock to this program's (printed for every run as "clock offset").
//
//   bench_heard_latency [--windows-player EXE] [--method reference|chunks|both]
//       [--sink-latency own|21|both] [--no-stall] [SECONDS [SERVER:OUTPUT...]]
//       (from the repository root; 12 s a run unless told; every output on both servers unless
//       named, e.g. pipewire:pipewire; with a Windows player, pulse:wasapi is one more output)
//   bench_heard_latency --smoke     (one short run on PulseAudio, for CI)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/desktop/mp3_decoder.h"
#include "player.h"
#include "reference.h"
#include "test_mp3.h"
#include "../bench_clock.h"

namespace {

constexpr int rate = 48000;
// Clicks 90 to 110 ms apart, 100 on average, in an order that repeats every 21 clicks: evenly spaced
// clicks would meet a clock that holds every 50 or 100 ms (ALSA's periods) at the same moment of its
// hold every time, and say nothing of the rest.
constexpr double first_click_ms = 500, click_every_ms = 100;
double click_gap_ms(int k) { return 90 + (k * 13) % 21; }
constexpr double skip_ms = 1500;  // clicks before this track time are left out of the figures

// Onsets: the first sample above the threshold after at least 20 ms below it.
std::vector<double> onsets(const std::vector<float>& mono, double threshold = 0.25) {
  std::vector<double> found;
  size_t quiet = 0;
  for (size_t i = 0; i < mono.size(); ++i) {
    if (std::fabs(mono[i]) > threshold) {
      if (quiet >= static_cast<size_t>(rate / 50)) found.push_back(static_cast<double>(i));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return found;
}

std::vector<float> click_track(double seconds) {
  std::vector<float> stereo(static_cast<size_t>(seconds * rate) * 2, 0.0f);
  int k = 0;
  for (double at = first_click_ms; at < seconds * 1000 - 120; at += click_gap_ms(k++)) {
    const size_t first = static_cast<size_t>(at * rate / 1000);
    for (size_t i = 0; i < 48; ++i) {  // a 1 ms burst
      const float v = 0.9f * static_cast<float>(std::sin(3.14159265 * static_cast<double>(i) / 48));
      stereo[(first + i) * 2] = stereo[(first + i) * 2 + 1] = v;
    }
  }
  return stereo;
}

// Track-time onsets of the clicks, as the layer decodes them.
std::vector<double> track_onsets_ms(const std::string& path) {
  std::string error;
  Mp3Decoder* decoder = mp3_decoder_open_as(path.c_str(), rate, 1, &error);
  std::vector<float> mono(1 << 16);
  std::vector<float> all;
  size_t got;
  while (decoder && (got = mp3_decoder_read(decoder, mono.data(), mono.size())) > 0)
    all.insert(all.end(), mono.begin(), mono.begin() + static_cast<long>(got));
  mp3_decoder_close(decoder);
  std::vector<double> ms;
  for (double s : onsets(all)) ms.push_back(s * 1000.0 / rate);
  return ms;
}

struct Chunk {
  double arrival_ms;
  size_t first_frame;
};

// parecord of the sink's monitor: float samples as they arrive, and when each chunk came.
struct Recording {
  int channels = 1;
  pid_t pid = -1;
  int fd = -1;
  std::thread reader;
  std::vector<float> samples;  // interleaved
  std::vector<Chunk> chunks;   // first_frame in frames
};

// latency: parecord's --latency=BYTES or --latency-msec=MS argument.
void start_recording(Recording* r, int channels, const std::string& latency) {
  r->channels = channels;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  const std::string channels_arg = "--channels=" + std::to_string(channels);
  r->pid = fork();
  if (r->pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execlp("parecord", "parecord", "--raw", "--format=float32le", "--rate=48000", channels_arg.c_str(), latency.c_str(),
           "-d", "@DEFAULT_MONITOR@", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  r->fd = pipe_fds[0];
  r->reader = std::thread([r] {
    std::vector<char> buffer(1 << 16);
    std::vector<char> carry;
    const size_t frame_bytes = sizeof(float) * static_cast<size_t>(r->channels);
    for (;;) {
      const ssize_t n = read(r->fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      const double now = monotonic_ms();
      carry.insert(carry.end(), buffer.begin(), buffer.begin() + n);
      const size_t frames = carry.size() / frame_bytes;
      r->chunks.push_back({now, r->samples.size() / static_cast<size_t>(r->channels)});
      const size_t old = r->samples.size();
      r->samples.resize(old + frames * static_cast<size_t>(r->channels));
      std::memcpy(r->samples.data() + old, carry.data(), frames * frame_bytes);
      carry.erase(carry.begin(), carry.begin() + static_cast<long>(frames * frame_bytes));
    }
  });
}

void stop_recording(Recording* r) {
  if (r->pid > 0) {
    kill(r->pid, SIGTERM);
    waitpid(r->pid, nullptr, 0);
  }
  if (r->reader.joinable()) r->reader.join();
  if (r->fd >= 0) close(r->fd);
}

// A click of the player's as recorded: the recording's frame where it starts, and when it was played
// (this program's monotonic clock, ms).
struct Heard {
  double frame;
  double played_ms;
};

// The chunk method: the sink's clock from the chunks that arrived within half a second after a
// click's chunk: a recorder that falls behind and drops data shifts the clock only from where it dropped.
std::vector<Heard> heard_by_chunks(const Recording& recording) {
  std::vector<double> offsets;  // per chunk: arrival less the time of its first frame
  for (const Chunk& c : recording.chunks) offsets.push_back(c.arrival_ms - c.first_frame * 1000.0 / rate);
  std::vector<Heard> heard;
  size_t chunk = 0;
  for (double s : onsets(recording.samples)) {
    while (chunk + 1 < recording.chunks.size() && recording.chunks[chunk + 1].first_frame <= s) ++chunk;
    double origin = offsets[chunk];
    for (size_t j = chunk;
         j < recording.chunks.size() && recording.chunks[j].arrival_ms < recording.chunks[chunk].arrival_ms + 500; ++j)
      origin = std::min(origin, offsets[j]);
    heard.push_back({s, origin + s * 1000.0 / rate});
  }
  return heard;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double at = p * static_cast<double>(v.size() - 1);
  const size_t below = static_cast<size_t>(at);
  const size_t above = std::min(below + 1, v.size() - 1);
  return v[below] + (v[above] - v[below]) * (at - static_cast<double>(below));
}

// The reference method (see the top and reference.h). note: what went wrong, if anything did.
std::vector<Heard> heard_by_reference(const Recording& recording, const reference::Stream& ref, std::string* note) {
  const size_t frames = recording.samples.size() / 2;
  std::vector<float> sum(frames);
  std::vector<size_t> marks;  // recording frames of the reference's clicks
  for (size_t i = 0; i < frames; ++i) {
    const float left = recording.samples[2 * i], right = recording.samples[2 * i + 1];
    sum[i] = 0.5f * (left + right);
    if (std::fabs(left - right) > reference::click_level && (marks.empty() || i - marks.back() > 100))
      marks.push_back(i);
  }
  std::vector<Heard> heard;
  if (marks.empty()) {
    *note = "no reference clicks recorded";
    return heard;
  }
  // Which click each mark is: the gaps from it to the next few marks name it (reference.h). A mark
  // that none name (a click lost in the mix, or one too near the end) takes its shift from the last
  // mark named before it.
  std::map<std::vector<int64_t>, int64_t> named_by;  // gaps from click k on -> k
  std::vector<int64_t> click_frames = {reference::first_click};
  for (int64_t k = 0; click_frames.back() < ref.frames_written; ++k)
    click_frames.push_back(click_frames.back() + reference::click_gap(k));
  for (size_t k = 0; k + reference::gaps_that_name < click_frames.size(); ++k) {
    std::vector<int64_t> gaps;
    for (int g = 0; g < reference::gaps_that_name; ++g) gaps.push_back(click_frames[k + g + 1] - click_frames[k + g]);
    named_by[gaps] = named_by.count(gaps) ? -1 : static_cast<int64_t>(k);  // -1: named twice
  }
  std::vector<double> shift(marks.size(), NAN);  // recording frame less reference frame, per mark
  int unnamed = 0;
  std::set<double> shifts;
  for (size_t i = 0; i < marks.size(); ++i) {
    const auto found = [&]() -> int64_t {
      if (i + reference::gaps_that_name >= marks.size()) return -1;
      std::vector<int64_t> gaps;
      for (int g = 0; g < reference::gaps_that_name; ++g)
        gaps.push_back(static_cast<int64_t>(marks[i + g + 1]) - static_cast<int64_t>(marks[i + g]));
      const auto it = named_by.find(gaps);
      return it == named_by.end() ? -1 : it->second;
    }();
    if (found >= 0) {
      shift[i] = static_cast<double>(marks[i]) - static_cast<double>(click_frames[static_cast<size_t>(found)]);
      shifts.insert(shift[i]);
    } else {
      shift[i] = i > 0 ? shift[i - 1] : NAN;
      unnamed += i + reference::gaps_that_name < marks.size();
    }
  }
  if (unnamed > 0) *note = std::to_string(unnamed) + " reference clicks unnamed";
  if (shifts.size() > 1)
    *note += (note->empty() ? "" : "; ") + std::string("the mix moved against the reference ") +
             std::to_string(shifts.size() - 1) + " times";
  for (double s : onsets(sum)) {
    const auto after = std::upper_bound(marks.begin(), marks.end(), static_cast<size_t>(s));
    if (after == marks.begin()) continue;
    const double frame = s - shift[static_cast<size_t>(after - marks.begin()) - 1];
    if (std::isnan(frame)) continue;
    const double played = reference::played_ms(ref.timings, frame);
    if (!std::isnan(played)) heard.push_back({s, played});
  }
  if (std::getenv("BENCH_HEARD_LATENCY_REFERENCE") && !ref.timings.empty()) {  // how steady the replies are
    std::vector<double> origins;
    for (const reference::Timing& t : ref.timings) origins.push_back(t.t_ms - t.frame * 1e3 / reference::rate);
    const double low = percentile(origins, 0.1);
    std::fprintf(stderr,
                 "  reference: %zu replies; reply time less frame time, from its 10th percentile: "
                 "min %+.3f, 50th %+.3f, 90th %+.3f, 99th %+.3f, max %+.3f ms\n",
                 origins.size(), percentile(origins, 0) - low, percentile(origins, 0.5) - low,
                 percentile(origins, 0.9) - low, percentile(origins, 0.99) - low, percentile(origins, 1) - low);
  }
  if (ref.clocks_unsynchronized) *note += (note->empty() ? "" : "; ") + std::string("server clock unsynchronized");
  return heard;
}

// The position the player reported at t (linear between reads); NAN outside the reads.
double position_at(const std::vector<Read>& reads, double t) {
  auto after = std::lower_bound(reads.begin(), reads.end(), t, [](const Read& r, double v) { return r.t_ms < v; });
  if (after == reads.begin() || after == reads.end()) return NAN;
  const Read& b = *after;
  const Read& a = *(after - 1);
  if (b.t_ms - a.t_ms > 20) return a.position_ms;  // a gap (the player was stopped): the last read stands
  return a.position_ms + (b.position_ms - a.position_ms) * (t - a.t_ms) / (b.t_ms - a.t_ms);
}

// The longest the position stood still while the music played: from the first read of a position to
// the last read of the same position (a reader held off the processor sees the clock move between two
// reads, not stand), from skip_ms of track on, leaving out stretches that take in the player's stop.
double longest_hold_ms(const std::vector<Read>& reads, double stopped, double continued) {
  double longest = 0;
  size_t first = 0;
  for (size_t i = 1; i <= reads.size(); ++i) {
    if (i < reads.size() && reads[i].position_ms == reads[first].position_ms) continue;
    const Read& last = reads[i - 1];
    const bool stall = !std::isnan(stopped) && reads[first].t_ms < continued && last.t_ms > stopped;
    if (reads[first].position_ms >= skip_ms && i < reads.size() && !stall)
      longest = std::max(longest, last.t_ms - reads[first].t_ms);
    first = i;
  }
  return longest;
}

struct Row {
  std::string server, output, sink, method;
  bool stall;
  int clicks = 0;
  double mean = 0, p5 = 0, p95 = 0, worst = 0, within5 = 0, hold_ms = 0;
  double sink_latency_ms = -1;   // the sink's configured latency during the run, as the server said
  double recovery_ms = NAN;      // from SIGCONT to the first click after which all are within 5 ms
  double clock_offset_ms = NAN;  // this program's clock less the player's (see read_player_clock)
  double clock_drift_ms = NAN;   // the least lag after the run less the least lag before it
  std::string note;
};

// The player's clock lines ("clock T", player.h) as they arrive. The lag of a line (its arrival on
// this program's clock less T) is the clocks' offset plus the time the line took; the least lag of a
// batch bounds the offset from above, to within the quickest delivery (tens of microseconds here).
struct PlayerClock {
  int fd = -1;
  std::thread reader;
  std::atomic<bool> player_ended{false};
  std::vector<double> lags;  // in order of arrival
};

void read_player_clock(PlayerClock* c) {
  c->reader = std::thread([c] {
    std::string line;
    char buffer[4096];
    for (;;) {
      // Wine's own services, when the player starts them, inherit its standard output and keep the
      // pipe open: once the player has ended, a quiet pipe is the end.
      pollfd ready{c->fd, POLLIN, 0};
      const int polled = poll(&ready, 1, 100);
      if (polled <= 0) {
        if (c->player_ended.load()) break;
        continue;
      }
      const ssize_t n = read(c->fd, buffer, sizeof buffer);
      if (n <= 0) break;
      const double now = monotonic_ms();
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
          line += buffer[i];
          continue;
        }
        double t = 0;
        if (std::sscanf(line.c_str(), "clock %lf", &t) == 1) c->lags.push_back(now - t);
        line.clear();
      }
    }
  });
}

// The clocks' offset: the least lag of all lines (the clocks keep the same pace over a run), and how
// much the least lag of the batch after the run differs from that of the batch before (a figure far
// from zero says a batch was held up, or the clocks' paces differ).
void player_clock_offset(const PlayerClock& c, double* offset, double* moved) {
  *offset = *moved = NAN;
  if (c.lags.size() < 2 * static_cast<size_t>(player_clock_lines)) return;
  const auto middle = c.lags.begin() + player_clock_lines;
  const double before = *std::min_element(c.lags.begin(), middle);
  const double after = *std::min_element(middle, c.lags.end());
  *offset = std::min(before, after);
  *moved = after - before;
}

// The figures of one method: every click heard, against the position reported when it was played.
// played_by_click: track click time -> when it was played, for comparing methods.
void figures(Row* row, const std::vector<Heard>& heard, const std::vector<Read>& reads,
             const std::vector<double>& clicks_ms, double started, double stopped, double continued,
             std::map<double, double>* played_by_click) {
  std::vector<double> errors, times;
  for (const Heard& h : heard) {
    const double reported = position_at(reads, h.played_ms);
    // While the player is stopped nobody reads the position: such clicks say nothing of the clock.
    if (std::isnan(reported) || (h.played_ms >= stopped && h.played_ms < continued)) continue;
    // The click this is: the nearest to the position reported (errors beyond half the spacing of
    // the clicks cannot be told from another click).
    const auto nearest = std::min_element(clicks_ms.begin(), clicks_ms.end(), [&](double a, double b) {
      return std::fabs(a - reported) < std::fabs(b - reported);
    });
    // A fresh null sink renders far ahead for its first second: the figures start after it.
    if (*nearest < skip_ms) continue;
    errors.push_back(reported - *nearest);
    times.push_back(h.played_ms);
    (*played_by_click)[*nearest] = h.played_ms;
    if (std::getenv("BENCH_HEARD_LATENCY_CLICKS"))  // every click, for a closer look
      std::fprintf(stderr, "  %s: click at %.0f ms of track, played %.1f ms after the start: %+.2f ms\n",
                   row->method.c_str(), *nearest, h.played_ms - started, reported - *nearest);
  }
  row->clicks = static_cast<int>(errors.size());
  if (errors.empty()) return;
  double sum = 0, worst = 0;
  int within = 0;
  for (double e : errors) {
    sum += e;
    worst = std::max(worst, std::fabs(e));
    within += std::fabs(e) <= 5;
  }
  row->mean = sum / errors.size();
  row->p5 = percentile(errors, 0.05);
  row->p95 = percentile(errors, 0.95);
  row->worst = worst;
  row->within5 = 100.0 * within / errors.size();
  if (!std::isnan(stopped)) {
    size_t last_bad = 0;
    bool any_bad = false;
    for (size_t k = 0; k < errors.size(); ++k)
      if (times[k] > continued && std::fabs(errors[k]) > 5) {
        last_bad = k;
        any_bad = true;
      }
    for (size_t k = any_bad ? last_bad + 1 : 0; k < errors.size(); ++k)
      if (times[k] > continued) {
        row->recovery_ms = times[k] - continued;
        break;
      }
  }
}

struct Methods {
  bool reference = true, chunks = true;
};

// One run of the player; a row for each method measured. pinned: the chunk recorder runs (and holds
// the sink at its 21 ms). player: the command that plays (this program, or the Windows player under
// Wine, whose clock is its own and is related to this one through its clock lines).
std::vector<Row> run(const std::string& server, const std::string& output, bool stall, bool pinned, Methods methods,
                     const std::string& track, const std::vector<double>& clicks_ms, double seconds,
                     const std::vector<std::string>& player_command, bool same_clock, const std::string& dir) {
  Row row;
  row.server = server;
  row.output = output;
  row.stall = stall;
  row.sink = pinned ? "21" : "own";
  methods.chunks = methods.chunks && pinned;
  methods.reference = methods.reference || !methods.chunks;  // PipeWire at its own latency: see the top
  auto failed = [&](const std::string& why) {
    row.note = why;
    row.method = methods.reference ? "reference" : "chunks";
    return std::vector<Row>{row};
  };
  Recording chunk_recording, reference_recording;
  if (pinned) start_recording(&chunk_recording, 1, "--latency=4096");
  if (methods.reference) start_recording(&reference_recording, 2, "--latency-msec=1000");
  reference::Stream ref;
  std::string why;
  // Far above the player's: the player's stream, or the chunk recorder, sets the sink's latency.
  if (methods.reference && !reference::start(&ref, 1000, &why)) {
    reference::stop(&ref);
    stop_recording(&chunk_recording);
    stop_recording(&reference_recording);
    return failed("the reference stream: " + why);
  }
  usleep(500000);
  const std::string reads_path = dir + "/reads.bin";
  std::remove(reads_path.c_str());
  std::vector<std::string> args = player_command;
  for (const std::string& a : {std::string("--play"), track, std::to_string(seconds), reads_path}) args.push_back(a);
  int clock_pipe[2];
  if (pipe(clock_pipe) != 0) return failed("no pipe");
  const pid_t player = fork();
  if (player == 0) {
    dup2(clock_pipe[1], 1);
    close(clock_pipe[0]);
    close(clock_pipe[1]);
    setenv("MARROWICK_AUDIO", output.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(clock_pipe[1]);
  PlayerClock player_clock;
  player_clock.fd = clock_pipe[0];
  read_player_clock(&player_clock);
  const double started = monotonic_ms();
  double stopped = NAN, continued = NAN;
  usleep(3000000);
  reference::ask_sink_latency(&ref);
  if (stall) {
    usleep(2000000);
    stopped = monotonic_ms();
    kill(player, SIGSTOP);
    usleep(1000000);
    kill(player, SIGCONT);
    continued = monotonic_ms();
  }
  int status = 0;
  waitpid(player, &status, 0);
  player_clock.player_ended = true;
  if (player_clock.reader.joinable()) player_clock.reader.join();
  close(player_clock.fd);
  usleep(300000);
  stop_recording(&chunk_recording);
  stop_recording(&reference_recording);
  reference::stop(&ref);
  row.sink_latency_ms = ref.sink_latency_ms;
  player_clock_offset(player_clock, &row.clock_offset_ms, &row.clock_drift_ms);

  std::vector<Read> reads;
  if (std::FILE* f = std::fopen(reads_path.c_str(), "rb")) {
    Read r;
    while (std::fread(&r, sizeof r, 1, f) == 1) reads.push_back(r);
    std::fclose(f);
  }
  if (reads.empty()) return failed("no reads");
  // A player with a clock of its own: its reads onto this program's clock.
  if (!same_clock) {
    if (std::isnan(row.clock_offset_ms)) return failed("the player's clock is unknown (no clock lines)");
    for (Read& r : reads) r.t_ms += row.clock_offset_ms;
  }
  row.hold_ms = longest_hold_ms(reads, stopped, continued);
  std::vector<Row> rows;
  std::map<double, double> played_reference, played_chunks;
  if (methods.reference) {
    Row r = row;
    r.method = "reference";
    if (reference_recording.samples.empty()) r.note = "nothing recorded";
    const std::vector<Heard> heard = heard_by_reference(reference_recording, ref, &r.note);
    // PipeWire's PulseAudio service moves the read index a graph cycle at a time and states less
    // latency than there is (output_pulse.cpp): its replies are not the sink's clock.
    if (server == "pipewire") r.note += (r.note.empty() ? "" : "; ") + std::string("not the sink's clock here");
    figures(&r, heard, reads, clicks_ms, started, stopped, continued, &played_reference);
    rows.push_back(r);
  }
  if (methods.chunks) {
    Row r = row;
    r.method = "chunks";
    if (chunk_recording.chunks.empty()) r.note = "nothing recorded";
    figures(&r, heard_by_chunks(chunk_recording), reads, clicks_ms, started, stopped, continued, &played_chunks);
    rows.push_back(r);
  }
  // Both methods on one run: how far apart they put the same clicks.
  if (!played_reference.empty() && !played_chunks.empty()) {
    std::vector<double> apart;
    for (const auto& [click, at] : played_reference) {
      const auto other = played_chunks.find(click);
      if (other != played_chunks.end()) apart.push_back(at - other->second);
    }
    char line[160] = "";
    if (!apart.empty())
      std::snprintf(line, sizeof line, "reference less chunks: median %+.2f ms, 5th-95th %+.2f..%+.2f ms",
                    percentile(apart, 0.5), percentile(apart, 0.05), percentile(apart, 0.95));
    rows.back().note += (rows.back().note.empty() ? "" : "; ") + std::string(line);
  }
  return rows;
}

bool start_server(const std::string& kind, const std::string& dir) {
  const std::string command = "scripts/sound-server.sh start " + kind + " " + dir;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  char line[512];
  int set = 0;
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n')) s.pop_back();
    const size_t eq = s.find('=');
    if (eq == std::string::npos) continue;
    setenv(s.substr(0, eq).c_str(), s.substr(eq + 1).c_str(), 1);
    ++set;
  }
  return pclose(p) == 0 && set >= 2;
}

void stop_server(const std::string& dir) {
  const std::string command = "scripts/sound-server.sh stop " + dir;
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench_heard_latency: could not stop %s\n", dir.c_str());
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_heard_latency [--windows-player EXE] [--method reference|chunks|both]\n"
               "       [--sink-latency own|21|both] [--no-stall] [SECONDS [SERVER:OUTPUT...]]\n"
               "       bench_heard_latency --smoke\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--play") == 0) return play_click_track(argv[2], std::atof(argv[3]), argv[4]);
  std::string windows_player, method_arg, sink_arg;
  bool smoke = false, no_stall = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--windows-player" || a == "--method" || a == "--sink-latency") && i + 1 < argc) {
      (a == "--windows-player" ? windows_player : a == "--method" ? method_arg : sink_arg) = argv[++i];
    } else if (a == "--smoke") {
      smoke = true;
    } else if (a == "--no-stall") {
      no_stall = true;
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "bench_heard_latency: unknown option '%s'\n", a.c_str());
      return usage();
    } else {
      positional.push_back(a);
    }
  }
  if (!method_arg.empty() && method_arg != "reference" && method_arg != "chunks" && method_arg != "both") {
    std::fprintf(stderr, "bench_heard_latency: --method is reference, chunks or both, not '%s'\n", method_arg.c_str());
    return usage();
  }
  if (!sink_arg.empty() && sink_arg != "own" && sink_arg != "21" && sink_arg != "both") {
    std::fprintf(stderr, "bench_heard_latency: --sink-latency is own, 21 or both, not '%s'\n", sink_arg.c_str());
    return usage();
  }
  if (method_arg == "chunks" && sink_arg == "own") {
    std::fprintf(stderr,
                 "bench_heard_latency: the chunk method holds the sink at 21 ms; it cannot measure at its own\n");
    return usage();
  }
  const double seconds = smoke ? 8.0 : (!positional.empty() ? std::atof(positional[0].c_str()) : 12.0);
  if (!(seconds >= 4)) {
    std::fprintf(stderr, "bench_heard_latency: a run lasts at least 4 s, not '%s'\n", positional[0].c_str());
    return usage();
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;

  TempDir dir;
  const std::string track = dir.file("clicks.mp3");
  if (!write_test_mp3(track, click_track(seconds + 1), rate, 2)) {
    std::fprintf(stderr, "bench_heard_latency: cannot write the click track\n");
    return 1;
  }
  const std::vector<double> clicks = track_onsets_ms(track);
  unsetenv("PULSE_SERVER");
  unsetenv("PIPEWIRE_REMOTE");

  struct Server {
    const char* kind;
    std::vector<std::string> outputs;
    const char* default_sink;  // the sink latency unless told (see the top)
  };
  std::vector<Server> servers = {{"pulse", {"pulse", "alsa"}, "own"},
                                 {"pipewire", {"pipewire", "pulse", "alsa"}, "21"}};
  if (!windows_player.empty()) servers[0].outputs.push_back("wasapi");
  if (smoke) servers = {{"pulse", {"pulse"}, "own"}};
  if (!smoke && positional.size() > 1) {
    for (Server& server : servers) {
      std::vector<std::string> named;
      for (size_t i = 1; i < positional.size(); ++i)
        for (const std::string& output : server.outputs)
          if (std::string(server.kind) + ":" + output == positional[i]) named.push_back(output);
      server.outputs = named;
    }
  }
  std::vector<Row> rows;
  for (const Server& server : servers) {
    if (server.outputs.empty()) continue;
    const std::string sink = sink_arg.empty() ? (method_arg == "chunks" ? "21" : server.default_sink) : sink_arg;
    std::vector<bool> pinned_runs;
    if (sink != "21") pinned_runs.push_back(false);
    if (sink != "own") pinned_runs.push_back(true);
    Methods methods;
    // Chunks only where the chunk recorder runs (21), the reference where nothing else measures.
    methods.reference = method_arg.empty() ? std::string(server.kind) == "pulse" : method_arg != "chunks";
    methods.chunks = method_arg != "reference";
    const std::string server_dir = dir.file(std::string("server-") + server.kind);
    if (!start_server(server.kind, server_dir)) {
      std::fprintf(stderr, "bench_heard_latency: the %s server did not start\n", server.kind);
      stop_server(server_dir);
      continue;
    }
    for (const std::string& output : server.outputs)
      for (bool pinned : pinned_runs)
        for (bool stall : smoke || no_stall ? std::vector<bool>{false} : std::vector<bool>{false, true}) {
          std::fprintf(stderr, "%s server, %s output, sink latency %s%s...\n", server.kind, output.c_str(),
                       pinned ? "21 ms (the chunk recorder's)" : "its own", stall ? ", 1 s stall" : "");
          const bool under_wine = output == "wasapi";
          const std::vector<std::string> player =
              under_wine ? std::vector<std::string>{"wine", windows_player} : std::vector<std::string>{self};
          for (Row& r :
               run(server.kind, output, stall, pinned, methods, track, clicks, seconds, player, !under_wine, dir.path))
            rows.push_back(r);
        }
    stop_server(server_dir);
  }

  std::printf(
      "reported position - played position, per click, in ms (runs of %.0f s, a click every %.0f ms on "
      "average, "
      "from %.1f s of track on); sink: the latency asked (own: the player's stream's; 21: the chunk "
      "recorder's) and, in brackets, the sink's configured latency as the server said\n",
      seconds, click_every_ms, skip_ms / 1000);
  std::printf("%-9s %-7s %-13s %-9s %-5s %6s %7s %7s %7s %7s %7s %7s %10s %13s  %s\n", "server", "output", "sink",
              "method", "stall", "clicks", "mean", "p5", "p95", "worst", "<=5ms%", "hold", "back after", "clock offset",
              "");
  for (const Row& r : rows) {
    char back[32] = "";
    if (r.stall) {
      if (std::isnan(r.recovery_ms))
        std::snprintf(back, sizeof back, "never");
      else
        std::snprintf(back, sizeof back, "%.0f ms", r.recovery_ms);
    }
    char sink[32];
    if (r.sink_latency_ms > 0)
      std::snprintf(sink, sizeof sink, "%s (%.1f)", r.sink.c_str(), r.sink_latency_ms);
    else
      std::snprintf(sink, sizeof sink, "%s", r.sink.c_str());
    // The clocks' offset, and how much the least lag moved from before the run to after it.
    char offset[48] = "";
    if (!std::isnan(r.clock_offset_ms))
      std::snprintf(offset, sizeof offset, "%.2f%+.2f", r.clock_offset_ms, r.clock_drift_ms);
    std::printf("%-9s %-7s %-13s %-9s %-5s %6d %+7.2f %+7.2f %+7.2f %7.2f %7.1f %7.1f %10s %13s  %s\n",
                r.server.c_str(), r.output.c_str(), sink, r.method.c_str(), r.stall ? "1 s" : "-", r.clicks, r.mean,
                r.p5, r.p95, r.worst, r.within5, r.hold_ms, back, offset, r.note.c_str());
  }
  // The smoke run fails when nothing was measured: no server, no sound recorded or no reads.
  return smoke && (rows.empty() || rows[0].clicks == 0) ? 1 : 0;
}
