// Dropouts of the show's sound on a loaded machine. For each sound server (PulseAudio, PipeWire,
// each started privately with a null sink by scripts/sound-server.sh and stopped by its process ids)
// and each load beside it (none, `stress-ng --cpu 4`, `stress-ng --cpu 8 --io 2 --vm 1`), the real
// program plays the show on a virtual display of its own while two recorders, at real-time
// priority, record the sink's monitor: parecord, and beside it pw-record on PipeWire (its own client,
// not through the PulseAudio service) or a second parecord on PulseAudio. Each recording is aligned
// block by block (2 ms) against a decode of the MP3 at the program's own settings (48 kHz stereo
// float): a stretch of 2 ms or more that is missing or silent where the music is not (the recording
// does not match the track at the place that the stretches around it fix) is a dropout.
//
// On a loaded machine the recorders lose sound of their own, and not the same: one sound recorded
// twice gave 3 dropouts a minute in one recording and 7 in the other. A dropout in the sound that
// was played is in both recordings at the same place in the music; so the figure that judges the
// player is the dropouts that both recordings have ("both"), and each recorder's own count is
// printed beside it. Printed per run: those, missing milliseconds per minute (both), the load
// average, and the scheduling class of the program's threads as `ps -L -o cls,rtprio,comm` shows them.
//
// A plain player (pacat, with its own default buffer) as control: the same recorders, the same
// alignment; what it loses is the recorders' or the server's, not the show's.
//
//   bench_dropouts [--seconds N] [--servers pulse,pipewire] [--loads idle,cpu4,heavy]
//                  [--user NAME] [--user-realtime refused|server|granted|rtkit] [--control] [--keep DIR]
//                  [NAME=PROGRAM ...]
//   bench_dropouts [--seconds N] --analyse RECORDING   (one kept with --keep: its figures again)
// From the repository root (the programs find shaders/ and data/ there). NAME=PROGRAM names each
// show program to measure (default: now=build/marrowick); several are run side by side, one after
// the other under the same server and load. --user runs the servers, the programs and the control
// player as that user (for a user whose real-time priority may be refused); the recorder stays with
// the caller (root: real-time). Needs stress-ng, pulseaudio-utils, pipewire-bin (pw-record), xvfb, and root for --user.
//
// The servers run as a desktop runs them: PulseAudio with its real-time scheduling and high
// priority (its IO threads real-time, its main thread at nice -11), PipeWire and pipewire-pulse with
// their real-time module, each as far as the system lets them. Root may. A user gets real-time
// priority on a desktop through RTKit, or through limits that /etc/security/limits.d gives a group
// (Debian's audio or pipewire group: rtprio 95); --user-realtime says which the user's processes have:
//   refused  no RTKit and RLIMIT_RTPRIO 0: every thread of the user's is an ordinary one (default);
//   server   the servers may be real-time, the show and the control player may not;
//   granted  all of them may;
//   rtkit    none of them may by itself (no CAP_SYS_NICE, RLIMIT_RTPRIO 0), and a private system bus
//            with RTKit on it (scripts/private-rtkit.sh, stopped at the end) grants what they ask, as
//            on a desktop. polkit grants RTKit's requests to root, and to a user only in a login
//            session: without --user (and where no login manager runs) they run as root.
// Where the system's hard limits cannot be raised (a container without CAP_SYS_RESOURCE), the grant
// is CAP_SYS_NICE as an ambient capability, which lets the same calls succeed that such limits would.
// PulseAudio drops every capability at start and then asks only its limits or RTKit: there the
// benchmark, as root, gives its threads what RTKit would on its request (IO threads SCHED_RR 5, the
// main thread nice -11, as it takes them itself as root).
// Printed per run beside the program's threads: the servers' threads, the same way.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio/desktop/mp3_decoder.h"
#include "../bench_clock.h"

namespace {

constexpr int rate = 48000;
constexpr int block = 96;  // 2 ms

struct Options {
  double seconds = 40;
  std::vector<std::string> servers = {"pulse", "pipewire"};
  std::vector<std::string> loads = {"idle", "cpu4", "heavy"};
  std::string user;
  std::string user_realtime = "refused";
  std::string rtkit_bus;  // with rtkit: DBUS_SYSTEM_BUS_ADDRESS=... of the private bus
  bool control = false;
  std::string keep;
  std::string analyse;  // a recording kept earlier: its figures only
  std::vector<std::pair<std::string, std::string>> programs;
};

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, by);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The command line that runs command as the user (or as ourselves), with env set; server: the
// command starts a sound server, which --user-realtime server lets be real-time.
std::string as_user(const Options& o, const std::string& env, const std::string& command, bool server = false) {
  const std::string inner = "env " + env + " " + command;
  if (o.user_realtime == "rtkit") {
    const std::string refused = "prlimit --rtprio=0:0 -- env " + shell_quote(o.rtkit_bus) + " " + inner;
    if (o.user.empty()) return "setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice " + refused;
    return "runuser -u " + shell_quote(o.user) + " -- " + refused;
  }
  if (o.user.empty()) return inner;
  const bool granted = o.user_realtime == "granted" || (server && o.user_realtime == "server");
  const std::string user = shell_quote(o.user);
  if (!granted) return "runuser -u " + user + " -- prlimit --rtprio=0:0 -- " + inner;
  return "setpriv --reuid=" + user + " --regid=" + user +
         " --init-groups --inh-caps=+sys_nice --ambient-caps=+sys_nice -- env USER=" + user + " LOGNAME=" + user + " " +
         inner;
}

// Starts sh -c command in a process group of its own, output to out_path (or nowhere); its pid.
pid_t spawn(const std::string& command, const std::string& out_path = "/dev/null") {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 1);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 2);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

// Ends a process group started by spawn: TERM, then KILL after a second.
void end_group(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  for (int i = 0; i < 20; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      kill(-pid, SIGKILL);  // whatever of the group is left
      return;
    }
    usleep(100000);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::string run_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

std::string load_average() {
  std::string text = run_output("cat /proc/loadavg");
  const std::vector<std::string> parts = split(text, ' ');
  return parts.size() >= 3 ? parts[0] + " " + parts[1] + " " + parts[2] : text;
}

// The threads of the processes (a comma-separated list of ids) as ps shows them, folded:
// name class[priority] xcount.
std::string scheduling(const std::string& pids) {
  const std::string text = run_output("ps -L -o cls=,rtprio=,comm= -p " + pids);
  std::map<std::string, int> counts;
  for (const std::string& line : split(text, '\n')) {
    std::stringstream in(line);
    std::string cls, prio, comm, rest;
    in >> cls >> prio;
    std::getline(in, rest);
    comm = rest.substr(rest.find_first_not_of(' ') == std::string::npos ? 0 : rest.find_first_not_of(' '));
    counts[comm + " " + cls + (prio == "-" ? "" : prio)]++;
  }
  std::string out;
  for (const auto& [key, count] : counts)
    out += (out.empty() ? "" : ", ") + key + (count > 1 ? " x" + std::to_string(count) : "");
  return out.empty() ? "?" : out;
}

// What RTKit grants PulseAudio on its request: SCHED_RR 5 for the IO threads, nice -11 for the main one.
void grant_like_rtkit(const std::string& pid_list) {
  std::stringstream in(pid_list);
  for (std::string pid; in >> pid;) {
    DIR* tasks = opendir(("/proc/" + pid + "/task").c_str());
    if (!tasks) continue;
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      const int tid = std::atoi(entry->d_name);
      if (std::to_string(tid) == pid) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), -11);
      } else {
        sched_param param{};
        param.sched_priority = 5;
        sched_setscheduler(tid, SCHED_RR | SCHED_RESET_ON_FORK, &param);
      }
    }
    closedir(tasks);
  }
}

std::vector<float> read_floats(const std::string& path) {
  std::vector<float> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  std::vector<float> buffer(1 << 16);
  size_t n;
  while ((n = std::fread(buffer.data(), sizeof(float), buffer.size(), f)) > 0)
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
  std::fclose(f);
  return out;
}

struct Gap {
  double music_s;  // where in the track the recording stops matching it
  double ms;       // how long the recording misses or is silent
};

struct Figures {
  double analysed_s = 0;
  int dropouts = 0;
  double missing_ms = 0;
  double longest_ms = 0;
  std::vector<Gap> gaps;  // the dropouts counted above
  std::string note;
};

// The dropouts of a that b has too, at the same place in the music: a gap in the sound that was
// played, which every recording of it has; a recorder's own losses are its alone.
Figures in_both(const Figures& a, const Figures& b) {
  Figures both;
  both.analysed_s = std::min(a.analysed_s, b.analysed_s);
  for (const Gap& gap : a.gaps) {
    const bool shared = std::any_of(b.gaps.begin(), b.gaps.end(), [&](const Gap& other) {
      // Overlapping, give or take a block at each end.
      return gap.music_s < other.music_s + other.ms / 1000 + 0.004 &&
             other.music_s < gap.music_s + gap.ms / 1000 + 0.004;
    });
    if (!shared) continue;
    both.gaps.push_back(gap);
    ++both.dropouts;
    both.missing_ms += gap.ms;
    both.longest_ms = std::max(both.longest_ms, gap.ms);
  }
  return both;
}

// The track's energy up to each frame, so that a block's is known before comparing it.
std::vector<double> track_energy;

bool matches(const std::vector<float>& rec, const std::vector<float>& trk, long r, long t, int frames) {
  if (t < 0 || static_cast<size_t>((t + frames) * 2) > trk.size() || static_cast<size_t>((r + frames) * 2) > rec.size())
    return false;
  const double energy = track_energy[static_cast<size_t>(t + frames)] - track_energy[static_cast<size_t>(t)];
  // The server may hold the sound as 16-bit samples: a little noise, far below any real difference.
  const double allowed = 1e-3 * energy + frames * 2 * 1e-8;
  double error = 0;
  for (long i = 0; i < frames * 2; ++i) {
    const double a = rec[static_cast<size_t>(r * 2 + i)], b = trk[static_cast<size_t>(t * 2 + i)];
    error += (a - b) * (a - b);
    if (error > allowed) return false;
  }
  return true;
}

bool silent(const std::vector<float>& rec, long r, int frames) {
  for (long i = r * 2; i < (r + frames) * 2; ++i)
    if (std::fabs(rec[static_cast<size_t>(i)]) > 1e-4f) return false;
  return true;
}

// The lag (recording frame - track frame) at which 20 ms of the recording from r match the track,
// searched from low to high; LONG_MIN when none does.
long find_lag(const std::vector<float>& rec, const std::vector<float>& trk, long r, long low, long high) {
  constexpr int span = 960;
  for (long lag = low; lag <= high; ++lag)
    if (matches(rec, trk, r, r - lag, block) && matches(rec, trk, r, r - lag, span)) return lag;
  return LONG_MIN;
}

Figures analyse(const std::vector<float>& rec, const std::vector<float>& trk) {
  Figures f;
  track_energy.assign(trk.size() / 2 + 1, 0.0);
  for (size_t i = 0; i < trk.size() / 2; ++i)
    track_energy[i + 1] = track_energy[i] + double(trk[i * 2]) * trk[i * 2] + double(trk[i * 2 + 1]) * trk[i * 2 + 1];
  const long frames = static_cast<long>(rec.size() / 2);
  // The start: the first sound in the recording, matched to the track near its first sound.
  long first = 0;
  while (first < frames && silent(rec, first, 1)) ++first;
  long track_first = 0;
  while (static_cast<size_t>(track_first * 2) < trk.size() &&
         std::fabs(trk[static_cast<size_t>(track_first * 2)]) <= 1e-4f &&
         std::fabs(trk[static_cast<size_t>(track_first * 2 + 1)]) <= 1e-4f)
    ++track_first;
  if (first + 4800 >= frames) {
    f.note = "no sound recorded";
    return f;
  }
  long lag = find_lag(rec, trk, first, first - track_first - 4800, first - track_first + 4800);
  // Sound so broken at its start that it does not match: the first place, within 10 s, that does
  // (late by up to 5 s: the gaps so far), and the figures from there.
  for (long later = first + rate / 10; lag == LONG_MIN && later < first + 10 * rate && later + 4800 < frames;
       later += rate / 10) {
    if (silent(rec, later, block)) continue;
    lag = find_lag(rec, trk, later, first - track_first - 4800, first - track_first + 5 * rate);
    if (lag != LONG_MIN) first = later;
  }
  if (lag == LONG_MIN) {
    f.note = "the recording does not match the track";
    return f;
  }
  // The music's first half second is too quiet to align reliably: the figures start after it.
  first += rate / 2;
  const long settled = find_lag(rec, trk, first, lag - 4800, lag + 4800);
  if (settled != LONG_MIN) lag = settled;
  // The end: the last block that matches, so that the program's own end is not counted.
  long end = frames - block;
  // Walk: a missing stretch ends where the recording matches again, at this lag or at a new one
  // (the sound late after a gap of silence, or ahead after lost sound).
  long r = first;
  long miss_from = -1;
  long last_match = first;
  long last_search = LONG_MIN / 2;
  bool last_sound = true;
  long miss_lag = 0;
  struct Miss {
    long from, to, lag;
  };
  std::vector<Miss> misses;
  while (r + block <= end) {
    if (matches(rec, trk, r, r - lag, block)) {
      last_sound = true;
      if (miss_from >= 0) misses.push_back({miss_from, r, miss_lag});
      miss_from = -1;
      last_match = r + block;
      r += block;
      continue;
    }
    if (miss_from < 0) {
      miss_from = r;
      miss_lag = lag;
    }
    // Searched at the first sound after silence, then every 10 ms (a search is the costly part).
    const bool sound = !silent(rec, r, block);
    if (sound && (!last_sound || r - last_search >= 5 * block)) {
      last_search = r;
      const long found = find_lag(rec, trk, r, lag - 4800, lag + 2 * rate);
      if (found != LONG_MIN) {
        lag = found;
        continue;  // matches now: the stretch ends here
      }
    }
    last_sound = sound;
    r += block;
  }
  // A stretch still open at the end is the program ending, not a dropout.
  f.analysed_s = static_cast<double>(last_match - first) / rate;
  for (const auto& [from, to, at_lag] : misses) {
    if (to > last_match) continue;
    const double ms = static_cast<double>(to - from) * 1000.0 / rate;
    const double music_s = static_cast<double>(from - at_lag) / rate;
    if (std::getenv("BENCH_DROPOUTS_LIST"))  // every stretch, for a closer look
      std::fprintf(stderr, "  missing from %.3f s of the recording (%.3f s into the track): %.0f ms\n",
                   static_cast<double>(from) / rate, music_s, ms);
    if (ms < 2) continue;
    f.gaps.push_back({music_s, ms});
    ++f.dropouts;
    f.missing_ms += ms;
    f.longest_ms = std::max(f.longest_ms, ms);
  }
  return f;
}

struct Row {
  std::string server, load, who, program, sched, server_sched, loadavg;
  Figures figures;  // the first recorder's
  Figures second;   // the second recorder's
  Figures both;     // the dropouts that both recordings have
};

const char* load_command(const std::string& load) {
  if (load == "cpu4") return "stress-ng --quiet --cpu 4";
  if (load == "heavy") return "stress-ng --quiet --cpu 8 --io 2 --vm 1";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--seconds")
      o.seconds = std::atof(next().c_str());
    else if (a == "--servers")
      o.servers = split(next(), ',');
    else if (a == "--loads")
      o.loads = split(next(), ',');
    else if (a == "--user")
      o.user = next();
    else if (a == "--user-realtime")
      o.user_realtime = next();
    else if (a == "--control")
      o.control = true;
    else if (a == "--keep")
      o.keep = next();
    else if (a == "--analyse")
      o.analyse = next();
    else if (a.find('=') != std::string::npos)
      o.programs.push_back({a.substr(0, a.find('=')), a.substr(a.find('=') + 1)});
    else {
      std::fprintf(stderr, "bench_dropouts: unknown argument %s (see the top of bench/dropouts/main.cpp)\n", a.c_str());
      return 2;
    }
  }
  if (o.user_realtime != "refused" && o.user_realtime != "server" && o.user_realtime != "granted" &&
      o.user_realtime != "rtkit") {
    std::fprintf(stderr, "bench_dropouts: --user-realtime is refused, server, granted or rtkit, not %s\n",
                 o.user_realtime.c_str());
    return 2;
  }
  if (o.user_realtime == "rtkit" && geteuid() != 0) {
    std::fprintf(stderr, "bench_dropouts: --user-realtime rtkit needs root (for RTKit's daemons)\n");
    return 2;
  }
  if (o.programs.empty()) o.programs.push_back({"now", "build/marrowick"});
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return 1;
  const std::string root = cwd;
  for (auto& [name, path] : o.programs)
    if (path[0] != '/') path = root + "/" + path;

  // The reference: the track as the program decodes it, and as raw samples for the control player.
  std::string error;
  Mp3Decoder* decoder = mp3_decoder_open_as("data/whathappened.mp3", rate, 2, &error);
  if (!decoder) {
    std::fprintf(stderr, "bench_dropouts: data/whathappened.mp3: %s (run from the repository root)\n", error.c_str());
    return 1;
  }
  std::vector<float> track(static_cast<size_t>((o.seconds + 15) * rate * 2));
  track.resize(mp3_decoder_read(decoder, track.data(), track.size() / 2) * 2);
  mp3_decoder_close(decoder);

  if (!o.analyse.empty()) {
    const Figures f = analyse(read_floats(o.analyse), track);
    std::printf("%s: %d dropouts, %.0f ms missing, longest %.0f ms, in %.1f s %s\n", o.analyse.c_str(), f.dropouts,
                f.missing_ms, f.longest_ms, f.analysed_s, f.note.c_str());
    return 0;
  }
  char dir_template[] = "/tmp/marrowick-dropouts.XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const std::string dir = dir_template;
  chmod(dir.c_str(), 0755);
  if (!o.user.empty() && std::system(("chown " + shell_quote(o.user) + " " + dir).c_str()) != 0) {
    std::fprintf(stderr, "bench_dropouts: no user %s\n", o.user.c_str());
    return 1;
  }
  const std::string track_raw = dir + "/track.raw";
  if (std::FILE* f = std::fopen(track_raw.c_str(), "wb")) {
    std::fwrite(track.data(), sizeof(float), track.size(), f);
    std::fclose(f);
  }
  chmod(track_raw.c_str(), 0644);
  const bool root_user = geteuid() == 0;
  std::string who = o.user.empty() ? (root_user ? "root" : "me") : o.user;
  if (o.user_realtime == "rtkit")
    who += "/rt-rtkit";
  else if (!o.user.empty() && o.user_realtime != "refused")
    who += "/rt-" + o.user_realtime;
  const std::string rtkit_dir = dir + "/rtkit";
  if (o.user_realtime == "rtkit") {
    for (const std::string& line : split(run_output(root + "/scripts/private-rtkit.sh start " + rtkit_dir), '\n'))
      if (line.rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) == 0) o.rtkit_bus = line;
    if (o.rtkit_bus.empty()) {
      std::fprintf(stderr, "bench_dropouts: the private RTKit did not start\n");
      std::system(("rm -rf " + dir).c_str());
      return 1;
    }
  }

  std::vector<Row> rows;
  for (const std::string& server : o.servers) {
    for (const std::string& load : o.loads) {
      const std::string server_dir = dir + "/server-" + server + "-" + load;
      const std::string env_text =
          run_output(as_user(o, "", root + "/scripts/sound-server.sh start " + server + " " + server_dir, true));
      std::string env = o.user.empty() ? "" : shell_quote("HOME=" + server_dir) + " ";
      for (const std::string& line : split(env_text, '\n')) env += shell_quote(line) + " ";
      if (env_text.find("XDG_RUNTIME_DIR=") == std::string::npos) {
        std::fprintf(stderr, "bench_dropouts: the %s server did not start\n", server.c_str());
        continue;
      }
      if (server == "pulse" && !o.user.empty() && o.user_realtime != "refused" && o.user_realtime != "rtkit")
        grant_like_rtkit(run_output("cat " + shell_quote(server_dir + "/pids")));
      std::string pulse_server, runtime_dir;
      for (const std::string& line : split(env_text, '\n')) {
        if (line.rfind("PULSE_SERVER=", 0) == 0) pulse_server = line;
        if (line.rfind("XDG_RUNTIME_DIR=", 0) == 0) runtime_dir = line;
      }
      pid_t stress = -1;
      if (const char* command = load_command(load)) {
        stress = spawn(command);
        sleep(2);
      }
      std::vector<std::pair<std::string, std::string>> players;
      if (o.control) players.push_back({"control", ""});
      for (const auto& p : o.programs) players.push_back(p);
      for (const auto& [name, program] : players) {
        std::fprintf(stderr, "%s, %s, %s, %s...\n", server.c_str(), load.c_str(), who.c_str(), name.c_str());
        const std::string rec_path = dir + "/" + server + "-" + load + "-" + name + ".raw";
        // The recorder: the caller's, real-time when the caller may.
        const std::string recorder = std::string(root_user ? "chrt -f 70 " : "") + "env " + shell_quote(pulse_server) +
                                     " parecord --raw --format=float32le --rate=48000 --channels=2 "
                                     "--latency-msec=20 -d @DEFAULT_MONITOR@";
        // A second recorder, as independent of the first as the server allows: PipeWire's own client
        // there, another PulseAudio client on PulseAudio.
        const std::string second_recorder =
            server == "pipewire" ? std::string(root_user ? "chrt -f 70 " : "") + "env " + shell_quote(runtime_dir) +
                                       " pw-record --rate 48000 --channels 2 --format f32 --latency 20ms"
                                       " -P '{ stream.capture.sink = true }' -"
                                 : recorder;
        const pid_t recording = spawn(recorder, rec_path);
        const pid_t second_recording = spawn(second_recorder, rec_path + ".2");
        usleep(700000);
        const std::string pid_file = dir + "/" + name + ".pid";
        unlink(pid_file.c_str());
        std::string command;
        if (name == "control") {
          command = as_user(o, env,
                            "sh -c " + shell_quote("echo $$ > " + pid_file +
                                                   "; exec pacat --raw --format=float32le "
                                                   "--rate=48000 --channels=2 " +
                                                   track_raw));
        } else {
          command = "cd " + shell_quote(root) + " && " +
                    as_user(o, "-u MARROWICK_AUDIO " + env,
                            "xvfb-run -a -s " + shell_quote("-screen 0 1280x720x24") + " sh -c " +
                                shell_quote("echo $$ > " + pid_file + "; exec " + shell_quote(program)));
        }
        const double began = monotonic_ms();
        const pid_t player = spawn(command);
        pid_t shown = -1;
        while (monotonic_ms() - began < 20000 && shown <= 0) {
          usleep(100000);
          if (std::FILE* f = std::fopen(pid_file.c_str(), "r")) {
            if (std::fscanf(f, "%d", &shown) != 1) shown = -1;
            std::fclose(f);
          }
        }
        // The music starts once the program has loaded its assets (seconds, on a loaded machine):
        // from the first sound in the recording, the run lasts the music's seconds.
        double music_began = NAN;
        size_t scanned = 0;
        while (std::isnan(music_began) && monotonic_ms() - began < 90000) {
          usleep(100000);
          std::FILE* f = std::fopen(rec_path.c_str(), "rb");
          if (!f) continue;
          std::fseek(f, static_cast<long>(scanned * sizeof(float)), SEEK_SET);
          float sample;
          while (std::isnan(music_began) && std::fread(&sample, sizeof sample, 1, f) == 1) {
            ++scanned;
            if (std::fabs(sample) > 1e-4f) music_began = monotonic_ms();
          }
          std::fclose(f);
        }
        if (std::isnan(music_began)) music_began = monotonic_ms();
        usleep(2000000);
        Row row;
        row.server = server;
        row.load = load;
        row.who = who;
        row.program = name;
        row.sched = shown > 0 ? scheduling(std::to_string(shown)) : "?";
        std::string server_pids;
        if (std::FILE* f = std::fopen((server_dir + "/pids").c_str(), "r")) {
          for (int pid; std::fscanf(f, "%d", &pid) == 1;)
            server_pids += (server_pids.empty() ? "" : ",") + std::to_string(pid);
          std::fclose(f);
        }
        row.server_sched = server_pids.empty() ? "?" : scheduling(server_pids);
        row.loadavg = load_average();
        while (monotonic_ms() - music_began < o.seconds * 1000) usleep(100000);
        end_group(player);
        usleep(300000);
        end_group(recording);
        end_group(second_recording);
        row.loadavg += " / " + load_average();
        row.figures = analyse(read_floats(rec_path), track);
        row.second = analyse(read_floats(rec_path + ".2"), track);
        row.both = in_both(row.figures, row.second);
        for (const std::string& path : {rec_path, rec_path + ".2"}) {
          if (o.keep.empty())
            unlink(path.c_str());
          else
            std::system(("mkdir -p " + shell_quote(o.keep) + " && mv " + path + " " + shell_quote(o.keep)).c_str());
        }
        rows.push_back(row);
        std::fprintf(stderr,
                     "  %d dropouts, %.0f ms missing in %.1f s (second recorder: %d; in both: %d); %s; server: %s\n",
                     row.figures.dropouts, row.figures.missing_ms, row.figures.analysed_s, row.second.dropouts,
                     row.both.dropouts, row.sched.c_str(), row.server_sched.c_str());
      }
      end_group(stress);
      run_output(root + "/scripts/sound-server.sh stop " + server_dir);
    }
  }
  if (!o.rtkit_bus.empty()) run_output(root + "/scripts/private-rtkit.sh stop " + rtkit_dir);
  std::system(("rm -rf " + dir).c_str());

  std::printf(
      "dropouts (>= 2 ms missing or silent) per minute of music, %.0f s runs, as two recorders heard them and as "
      "both did\n(a dropout in the sound played is in both recordings; a recorder's own losses are in its alone); "
      "load average 1/5/15 min 2 s into the music / at its end\n",
      o.seconds);
  std::printf("%-9s %-6s %-18s %-8s %9s %9s %9s %9s %8s %8s  %-31s %s | %s\n", "server", "load", "user", "program",
              "both/min", "ms/min", "rec1/min", "rec2/min", "longest", "seconds", "load average",
              "threads: class[rtprio]", "server threads");
  const auto per_minute = [](double count, const Figures& f) {
    return f.analysed_s > 0 ? count * 60 / f.analysed_s : NAN;
  };
  for (const Row& r : rows) {
    const Figures& f = r.figures;
    const std::string note = f.note.empty() ? r.second.note : f.note;
    std::printf("%-9s %-6s %-18s %-8s %9.1f %9.0f %9.1f %9.1f %8.0f %8.1f  %-31s %s | %s%s\n", r.server.c_str(),
                r.load.c_str(), r.who.c_str(), r.program.c_str(), per_minute(r.both.dropouts, r.both),
                per_minute(r.both.missing_ms, r.both), per_minute(f.dropouts, f),
                per_minute(r.second.dropouts, r.second), r.both.longest_ms, r.both.analysed_s, r.loadavg.c_str(),
                r.sched.c_str(), r.server_sched.c_str(), note.empty() ? "" : ("  " + note).c_str());
  }
  return 0;
}
