// The music clock against the sound really played, end to end, on private sound servers.
// For a PulseAudio server and then a PipeWire server (each started here, privately, with a null
// sink, by scripts/sound-server.sh, and stopped by its process ids), and for each output of the
// audio layer that can reach it, a player process
// plays a click track through the layer and reads the position as the show does, about every
// millisecond, while parecord records the sink's monitor. For every click, the error is the
// position the player reported at the moment the click was played, less the click's time in the
// track. Each run is made twice: straight, and with the player held off the processor for 1 s
// (SIGSTOP at 5 s, SIGCONT at 6 s); clicks played while it is stopped are left out, as nobody reads
// the position then.
//
// When a click is "played": parecord's chunks arrive as the sink renders them, and the earliest
// arrival of a chunk against its first sample (the lower envelope over half a second of chunks)
// fixes the sink's clock; a click is played when the sink renders it. The recorder asks for
// 1024-frame chunks, one graph cycle of PipeWire each (smaller ones would shrink the cycle, larger
// ones would span several and date their first frame a cycle late). A PipeWire graph renders a
// whole cycle at once, so there this moment is the start of the cycle that renders it, as the
// server itself counts (its null sink states no delay). Clicks come every 100 ms and each is
// matched with the click nearest to the position reported, so errors beyond +-50 ms fold.
//
// The WASAPI output of the Windows build is measured the same way: its player (bench_heard_player.exe,
// the same player.cpp cross-built) runs under Wine, whose PulseAudio driver plays into the private
// PulseAudio server. A Windows program under Wine keeps time with Wine's clock, so the player writes
// its clock on standard output before and after it plays, and the lowest lag of those lines as they
// arrive relates its clock to this program's (printed for every run as "clock offset").
//
//   bench_heard_latency [--windows-player EXE] [SECONDS [SERVER:OUTPUT...]]   (from the repository
//       root; 12 s a run unless told; every output on both servers unless named, e.g.
//       pipewire:pipewire; about 4 min; with a Windows player, pulse:wasapi is one more output)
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
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/desktop/mp3_decoder.h"
#include "player.h"
#include "test_mp3.h"
#include "../bench_clock.h"

namespace {

constexpr int rate = 48000;
constexpr double first_click_ms = 500, click_every_ms = 100;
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
  for (double at = first_click_ms; at < seconds * 1000 - 100; at += click_every_ms) {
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

struct Recording {
  pid_t pid = -1;
  int fd = -1;
  std::thread reader;
  std::vector<float> mono;
  std::vector<Chunk> chunks;
};

void start_recording(Recording* r) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  r->pid = fork();
  if (r->pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execlp("parecord", "parecord", "--raw", "--format=float32le", "--rate=48000", "--channels=1", "--latency=4096",
           "-d", "@DEFAULT_MONITOR@", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  r->fd = pipe_fds[0];
  r->reader = std::thread([r] {
    std::vector<char> buffer(1 << 16);
    std::vector<char> carry;
    for (;;) {
      const ssize_t n = read(r->fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      const double now = monotonic_ms();
      carry.insert(carry.end(), buffer.begin(), buffer.begin() + n);
      const size_t samples = carry.size() / sizeof(float);
      r->chunks.push_back({now, r->mono.size()});
      const size_t old = r->mono.size();
      r->mono.resize(old + samples);
      std::memcpy(r->mono.data() + old, carry.data(), samples * sizeof(float));
      carry.erase(carry.begin(), carry.begin() + static_cast<long>(samples * sizeof(float)));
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

// The position the player reported at t (linear between reads); NAN outside the reads.
double position_at(const std::vector<Read>& reads, double t) {
  auto after = std::lower_bound(reads.begin(), reads.end(), t, [](const Read& r, double v) { return r.t_ms < v; });
  if (after == reads.begin() || after == reads.end()) return NAN;
  const Read& b = *after;
  const Read& a = *(after - 1);
  if (b.t_ms - a.t_ms > 20) return a.position_ms;  // a gap (the player was stopped): the last read stands
  return a.position_ms + (b.position_ms - a.position_ms) * (t - a.t_ms) / (b.t_ms - a.t_ms);
}

struct Row {
  std::string server, output;
  bool stall;
  int clicks = 0;
  double mean = 0, spread = 0, worst = 0, within5 = 0;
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

// player: the command that plays (this program, or the Windows player under Wine, whose clock is
// its own and is related to this one through its clock lines).
Row run(const std::string& server, const std::string& output, bool stall, const std::string& track,
        const std::vector<double>& clicks_ms, double seconds, const std::vector<std::string>& player_command,
        bool same_clock, const std::string& dir) {
  Row row;
  row.server = server;
  row.output = output;
  row.stall = stall;
  Recording recording;
  start_recording(&recording);
  usleep(500000);
  const std::string reads_path = dir + "/reads.bin";
  std::remove(reads_path.c_str());
  std::vector<std::string> args = player_command;
  for (const std::string& a : {std::string("--play"), track, std::to_string(seconds), reads_path}) args.push_back(a);
  int clock_pipe[2];
  if (pipe(clock_pipe) != 0) {
    row.note = "no pipe";
    return row;
  }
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
  if (stall) {
    usleep(5000000);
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
  stop_recording(&recording);
  player_clock_offset(player_clock, &row.clock_offset_ms, &row.clock_drift_ms);

  std::vector<Read> reads;
  if (std::FILE* f = std::fopen(reads_path.c_str(), "rb")) {
    Read r;
    while (std::fread(&r, sizeof r, 1, f) == 1) reads.push_back(r);
    std::fclose(f);
  }
  if (reads.empty() || recording.chunks.empty()) {
    row.note = "no reads or no recording";
    return row;
  }
  // A player with a clock of its own: its reads onto this program's clock.
  if (!same_clock) {
    if (std::isnan(row.clock_offset_ms)) {
      row.note = "the player's clock is unknown (no clock lines)";
      return row;
    }
    for (Read& r : reads) r.t_ms += row.clock_offset_ms;
  }
  // The sink's clock from the chunks that arrived within half a second after a click's chunk: a
  // recorder that falls behind and drops data shifts the clock only from where it dropped.
  std::vector<double> offsets;  // per chunk: arrival less the time of its first frame
  for (const Chunk& c : recording.chunks) offsets.push_back(c.arrival_ms - c.first_frame * 1000.0 / rate);
  std::vector<double> errors, times;
  size_t chunk = 0;
  for (double s : onsets(recording.mono)) {
    while (chunk + 1 < recording.chunks.size() && recording.chunks[chunk + 1].first_frame <= s) ++chunk;
    double origin = offsets[chunk];
    for (size_t j = chunk;
         j < recording.chunks.size() && recording.chunks[j].arrival_ms < recording.chunks[chunk].arrival_ms + 500; ++j)
      origin = std::min(origin, offsets[j]);
    const double played = origin + s * 1000.0 / rate;
    const double reported = position_at(reads, played);
    // While the player is stopped nobody reads the position: such clicks say nothing of the clock.
    if (std::isnan(reported) || (played >= stopped && played < continued)) continue;
    // The click this is: the nearest to the position reported (errors beyond half the spacing of
    // the clicks cannot be told from another click).
    const auto nearest = std::min_element(clicks_ms.begin(), clicks_ms.end(), [&](double a, double b) {
      return std::fabs(a - reported) < std::fabs(b - reported);
    });
    // A fresh null sink renders far ahead for its first second: the figures start after it.
    if (*nearest < skip_ms) continue;
    errors.push_back(reported - *nearest);
    times.push_back(played);
    if (std::getenv("BENCH_HEARD_LATENCY_CLICKS"))  // every click, for a closer look
      std::fprintf(stderr, "  click at %.0f ms of track, played %.0f ms after the start: %+.2f ms\n", *nearest,
                   played - started, reported - *nearest);
  }
  row.clicks = static_cast<int>(errors.size());
  if (errors.empty()) return row;
  double sum = 0, worst = 0;
  int within = 0;
  for (double e : errors) {
    sum += e;
    worst = std::max(worst, std::fabs(e));
    within += std::fabs(e) <= 5;
  }
  row.mean = sum / errors.size();
  double var = 0;
  for (double e : errors) var += (e - row.mean) * (e - row.mean);
  row.spread = std::sqrt(var / errors.size());
  row.worst = worst;
  row.within5 = 100.0 * within / errors.size();
  if (stall) {
    size_t last_bad = 0;
    bool any_bad = false;
    for (size_t k = 0; k < errors.size(); ++k)
      if (times[k] > continued && std::fabs(errors[k]) > 5) {
        last_bad = k;
        any_bad = true;
      }
    for (size_t k = any_bad ? last_bad + 1 : 0; k < errors.size(); ++k)
      if (times[k] > continued) {
        row.recovery_ms = times[k] - continued;
        break;
      }
  }
  return row;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--play") == 0) return play_click_track(argv[2], std::atof(argv[3]), argv[4]);
  std::string windows_player;
  if (argc > 2 && std::strcmp(argv[1], "--windows-player") == 0) {
    windows_player = argv[2];
    argv += 2;
    argc -= 2;
  }
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const double seconds = smoke ? 8.0 : (argc > 1 ? std::atof(argv[1]) : 12.0);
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
  };
  std::vector<Server> servers = {{"pulse", {"pulse", "alsa"}}, {"pipewire", {"pipewire", "pulse", "alsa"}}};
  if (!windows_player.empty()) servers[0].outputs.push_back("wasapi");
  if (smoke) servers = {{"pulse", {"pulse"}}};
  if (!smoke && argc > 2) {
    for (Server& server : servers) {
      std::vector<std::string> named;
      for (int i = 2; i < argc; ++i)
        for (const std::string& output : server.outputs)
          if (std::string(server.kind) + ":" + output == argv[i]) named.push_back(output);
      server.outputs = named;
    }
  }
  std::vector<Row> rows;
  for (const Server& server : servers) {
    if (server.outputs.empty()) continue;
    const std::string server_dir = dir.file(std::string("server-") + server.kind);
    if (!start_server(server.kind, server_dir)) {
      std::fprintf(stderr, "bench_heard_latency: the %s server did not start\n", server.kind);
      stop_server(server_dir);
      continue;
    }
    for (const std::string& output : server.outputs)
      for (bool stall : smoke ? std::vector<bool>{false} : std::vector<bool>{false, true}) {
        std::fprintf(stderr, "%s server, %s output%s...\n", server.kind, output.c_str(), stall ? ", 1 s stall" : "");
        const bool under_wine = output == "wasapi";
        const std::vector<std::string> player =
            under_wine ? std::vector<std::string>{"wine", windows_player} : std::vector<std::string>{self};
        rows.push_back(run(server.kind, output, stall, track, clicks, seconds, player, !under_wine, dir.path));
      }
    stop_server(server_dir);
  }

  std::printf(
      "reported position - played position, per click, in ms (runs of %.0f s, a click every %.0f ms, "
      "from %.1f s of track on)\n",
      seconds, click_every_ms, skip_ms / 1000);
  std::printf("%-9s %-9s %-6s %6s %8s %7s %7s %9s %12s %13s  %s\n", "server", "output", "stall", "clicks", "mean",
              "spread", "worst", "<=5 ms %", "back after", "clock offset", "");
  for (const Row& r : rows) {
    char back[32] = "";
    if (r.stall) {
      if (std::isnan(r.recovery_ms))
        std::snprintf(back, sizeof back, "never");
      else
        std::snprintf(back, sizeof back, "%.0f ms", r.recovery_ms);
    }
    // The clocks' offset, and how much the least lag moved from before the run to after it.
    char offset[48] = "";
    if (!std::isnan(r.clock_offset_ms))
      std::snprintf(offset, sizeof offset, "%.2f%+.2f", r.clock_offset_ms, r.clock_drift_ms);
    std::printf("%-9s %-9s %-6s %6d %+8.2f %7.2f %7.2f %9.1f %12s %13s  %s\n", r.server.c_str(), r.output.c_str(),
                r.stall ? "1 s" : "-", r.clicks, r.mean, r.spread, r.worst, r.within5, back, offset, r.note.c_str());
  }
  // The smoke run fails when nothing was measured: no server, no sound recorded or no reads.
  return smoke && (rows.empty() || rows[0].clicks == 0) ? 1 : 0;
}
