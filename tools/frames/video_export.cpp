// Video export through ffmpeg over a pipe: the frame plan, ffmpeg's command line, the encoder process,
// the progress bar and the loop that draws, reads back and sends each frame.
#include "video_export.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/frame_loop.h"
#include "export_picture.h"
#include "gpu/graphics.h"

long export_frame_count(const ExportRange& range) { return std::lround(range.duration * range.rate); }

double export_frame_time(const ExportRange& range, long k) { return range.start + static_cast<double>(k) / range.rate; }

double export_video_seconds(const ExportRange& range) {
  return static_cast<double>(export_frame_count(range)) / range.rate;
}

std::string check_export_range(const ExportRange& range) {
  char text[200];
  if (!(range.start >= 0.0) || range.start >= show_end) {
    std::snprintf(text, sizeof text, "the start %.3f s is outside the show (0 up to but not including %.3f s)",
                  range.start, show_end);
    return text;
  }
  if (range.rate < 1 || range.rate > 240) {
    std::snprintf(text, sizeof text, "the frame rate %d is outside 1 to 240 frames per second", range.rate);
    return text;
  }
  if (!(range.duration > 0.0)) return "the duration must be more than 0 s";
  // A small allowance for decimals that are not exact in binary, such as 96.744 + 58.5.
  if (range.start + range.duration > show_end + 1e-9) {
    std::snprintf(text, sizeof text, "%.3f s from %.3f s runs past the end of the show at %.3f s", range.duration,
                  range.start, show_end);
    return text;
  }
  if (export_frame_count(range) < 1) {
    std::snprintf(text, sizeof text, "%.6f s holds no frame at %d frames per second", range.duration, range.rate);
    return text;
  }
  return "";
}

std::string ffmpeg_file_url(const std::string& path, const std::string& base_dir) {
  if (!path.empty() && path[0] == '/') return "file:" + path;
  return "file:" + base_dir + "/" + path;
}

namespace {

std::string seconds_text(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

}  // namespace

std::string check_video_settings(const VideoSettings& settings) {
  char text[200];
  const long w = settings.width, h = settings.height;
  if (w * 9 != h * 16 || w < 1280 || w > 3840 || h % 2 != 0) {
    std::snprintf(
        text, sizeof text,
        "a video is 16:9 with an even height, from 1280x720 to 3840x2160 (for instance 1920x1080), not %ldx%ld", w, h);
    return text;
  }
  if (settings.supersample < 1 || settings.supersample > 4) {
    std::snprintf(text, sizeof text, "the supersampling %d is outside 1 to 4", settings.supersample);
    return text;
  }
  return "";
}

bool is_master_file(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".mkv") == 0;
}

int recommended_video_kbps(int height, int rate) {
  const struct {
    int height, standard_kbps, high_rate_kbps;
  } steps[] = {{720, 5000, 7500}, {1080, 8000, 12000}, {1440, 16000, 24000}, {2160, 40000, 68000}};
  for (const auto& step : steps) {
    if (height <= step.height) return rate > 30 ? step.high_rate_kbps : step.standard_kbps;
  }
  return rate > 30 ? steps[3].high_rate_kbps : steps[3].standard_kbps;
}

int export_video_kbps(int height, int rate) { return recommended_video_kbps(height, rate) * 5 / 4; }

namespace {

// The level leaves room for a stretch at 1.5 times the average.
int peak_video_kbps(int height, int rate) { return export_video_kbps(height, rate) * 3 / 2; }

}  // namespace

std::string h264_level(int width, int height, int rate, int peak_kbps) {
  // Annex A: the largest frame (macroblocks), macroblocks a second, and the bitrate (kb/s, times 1.25
  // for High profile) of each level from 3.1 on.
  const struct {
    const char* name;
    long frame_macroblocks, macroblocks_a_second, kbps;
  } levels[] = {{"3.1", 3600, 108000, 14000},     {"3.2", 5120, 216000, 20000},     {"4", 8192, 245760, 20000},
                {"4.1", 8192, 245760, 50000},     {"4.2", 8704, 522240, 50000},     {"5", 22080, 589824, 135000},
                {"5.1", 36864, 983040, 240000},   {"5.2", 36864, 2073600, 240000},  {"6", 139264, 4177920, 240000},
                {"6.1", 139264, 8355840, 480000}, {"6.2", 139264, 16711680, 800000}};
  const long macroblocks = static_cast<long>((width + 15) / 16) * ((height + 15) / 16);
  for (const auto& level : levels) {
    if (macroblocks <= level.frame_macroblocks && macroblocks * rate <= level.macroblocks_a_second &&
        peak_kbps <= level.kbps * 5 / 4)
      return level.name;
  }
  return "6.2";
}

std::vector<std::string> ffmpeg_arguments(const ExportRange& range, const std::string& music_url,
                                          const std::string& output_url, const VideoSettings& settings) {
  const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
  // The soundtrack is decoded from its start and cut by samples, which is exact where a seek in an
  // MP3 file need not be; it is cut to the video's length, frame count / rate, and resampled to 48 kHz.
  const std::string audio_cut = "atrim=start=" + seconds_text(range.start) +
                                ":duration=" + seconds_text(export_video_seconds(range)) +
                                ",asetpts=PTS-STARTPTS,aresample=48000";
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
      // Input 0: the frames, top row first, as the GL drew them, at a constant rate.
      "-f", "rawvideo", "-pix_fmt", "rgba", "-video_size", size, "-framerate", std::to_string(range.rate), "-i",
      "pipe:0",
      // Input 1: the soundtrack.
      "-i", music_url, "-map", "0:v:0", "-map", "1:a:0", "-fps_mode", "cfr",
      // The same number of encoder threads whatever the machine has: x264's choices depend on it.
      "-threads", "4"};
  const std::vector<std::string> tail = {
      "-filter:a", audio_cut, "-ar", "48000", "-ac", "2", "-shortest",
      // No encoder versions, dates or other metadata: the same frames make the same file.
      "-fflags", "+bitexact", "-flags:a", "+bitexact", "-map_metadata", "-1", "-map_chapters", "-1"};
  if (settings.master) {
    // Lossless: the drawn RGB as it is (FFV1 holds planar GBR, 4:4:4), in slices of fixed number.
    const std::vector<std::string> master = {
        "-filter:v", "format=gbrp", "-color_primaries", "bt709",     "-color_trc", "bt709", "-colorspace", "rgb",
        "-c:v",      "ffv1",        "-level",           "3",         "-g",         "1",     "-slices",     "4",
        "-slicecrc", "1",           "-flags:v",         "+bitexact", "-c:a",       "flac"};
    args.insert(args.end(), master.begin(), master.end());
    args.insert(args.end(), tail.begin(), tail.end());
    args.insert(args.end(), {"-f", "matroska", output_url});
    return args;
  }
  const int kbps = export_video_kbps(settings.height, range.rate);
  const int peak = peak_video_kbps(settings.height, range.rate);
  const std::string gop = std::to_string(std::max(1, range.rate / 2));
  const std::vector<std::string> upload = {
      // Video sites and players take HD video as BT.709 in limited range; convert (with swscale's exact
      // C arithmetic, the same on every processor) and say so in the container and the bitstream.
      "-filter:v", "scale=out_color_matrix=bt709:out_range=tv:flags=bicubic+accurate_rnd+bitexact,format=yuv420p",
      "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv", "-c:v",
      "libx264", "-preset", "medium", "-profile:v", "high", "-level:v",
      h264_level(settings.width, settings.height, range.rate, peak),
      // A variable bitrate aimed above the recommendation for the size and rate. No VBV cap (video sites
      // ask for none): with x264's frame threads a cap makes its choices depend on their timing.
      "-b:v", std::to_string(kbps) + "k",
      // A closed GOP of half the frame rate, with no extra keyframes at cuts, and 2 B frames.
      "-g", gop, "-keyint_min", gop, "-sc_threshold", "0", "-bf", "2", "-flags:v", "+bitexact+cgop", "-c:a", "aac",
      "-profile:a", "aac_low", "-b:a", "384k", "-movflags", "+faststart"};
  args.insert(args.end(), upload.begin(), upload.end());
  args.insert(args.end(), tail.begin(), tail.end());
  args.insert(args.end(), {"-f", "mp4", output_url});
  return args;
}

bool start_encoder(const std::vector<std::string>& argv, EncoderProcess* encoder, std::string* error) {
  int data_pipe[2];
  int exec_pipe[2];  // carries errno from the child when exec fails; closed by a successful exec
  if (pipe2(data_pipe, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(data_pipe[0]);
    close(data_pipe[1]);
    return false;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
    for (int fd : {data_pipe[0], data_pipe[1], exec_pipe[0], exec_pipe[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    // dup2 clears close-on-exec on the copy, so only standard input survives exec.
    if (dup2(data_pipe[0], 0) >= 0) execvp(args[0], args.data());
    const int code = errno;
    (void)!write(exec_pipe[1], &code, sizeof code);
    _exit(127);
  }
  close(data_pipe[0]);
  close(exec_pipe[1]);
  int code = 0;
  ssize_t got;
  do {
    got = read(exec_pipe[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  close(exec_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof code)) {
    close(data_pipe[1]);
    waitpid(pid, nullptr, 0);
    *error = std::string("cannot run ") + argv[0] + ": " + std::strerror(code);
    return false;
  }
  // A frame is 3.6 MB; a larger pipe lets the encoder take whole frames while the next one is drawn.
  fcntl(data_pipe[1], F_SETPIPE_SZ, 1 << 20);
  encoder->pid = pid;
  encoder->input = data_pipe[1];
  return true;
}

bool write_to_encoder(EncoderProcess* encoder, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(encoder->input, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool finish_encoder(EncoderProcess* encoder, std::string* error) {
  if (encoder->input >= 0) close(encoder->input);
  encoder->input = -1;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(encoder->pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  encoder->pid = -1;
  if (done < 0) {
    *error = std::string("cannot wait for ffmpeg: ") + std::strerror(errno);
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFEXITED(status)) {
    *error = "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
  } else {
    *error = "ffmpeg was ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  return false;
}

namespace {

std::string clock_text(double seconds) {
  const long total = std::lround(seconds);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

}  // namespace

std::string progress_line(long done, long total, double elapsed_seconds) {
  constexpr int bar_width = 20;
  const int filled = total > 0 ? static_cast<int>(done * bar_width / total) : bar_width;
  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(bar_width - filled), '.') + "]";
  char figures[128];
  const int digits = static_cast<int>(std::to_string(total).size());
  if (done > 0 && elapsed_seconds > 0) {
    const double fps = done / elapsed_seconds;
    std::snprintf(figures, sizeof figures, " %*ld/%ld frames  %.1f fps  %s left", digits, done, total, fps,
                  clock_text((total - done) / fps).c_str());
  } else {
    std::snprintf(figures, sizeof figures, " %*ld/%ld frames  -- fps  --:-- left", digits, done, total);
  }
  return line + figures;
}

namespace {

// Redraws one line in place on a terminal; elsewhere (a log file) prints a line every tenth.
struct ProgressBar {
  long total;
  bool terminal = isatty(2) != 0;
  std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_shown = began;
  long last_tenth = 0;

  void show(long done) {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - began).count();
    if (terminal) {
      if (done < total && now - last_shown < std::chrono::milliseconds(100)) return;
      last_shown = now;
      std::fprintf(stderr, "\r%s\033[K", progress_line(done, total, elapsed).c_str());
      if (done == total) std::fputc('\n', stderr);
    } else {
      const long tenth = done * 10 / total;
      if (tenth == last_tenth && done < total) return;
      last_tenth = tenth;
      std::fprintf(stderr, "%s\n", progress_line(done, total, elapsed).c_str());
    }
    std::fflush(stderr);
  }
};

// Frames on their way to ffmpeg. The GL copies each drawn frame into one of a ring of pixel buffer
// objects without making the drawing wait for the copy; the frame is mapped only once the next one has
// been drawn, and a writer thread turns its rows top first (the GL hands the bottom row first) and
// sends it to ffmpeg, while the main thread draws on. So the drawing, the sending and ffmpeg's
// encoding run side by side. Only the main thread, which owns the context, makes GL calls.
constexpr int ring_size = 3;

struct FrameWriter {
  EncoderProcess* encoder;
  int width, height;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<const unsigned char*> to_send;  // mapped frames, in frame order
  int in_flight = 0;                         // frames mapped and not yet sent
  bool closing = false;
  bool failed = false;  // ffmpeg stopped reading
  std::thread thread;

  void run() {
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<unsigned char> top_down(row * static_cast<size_t>(height));
    for (;;) {
      const unsigned char* bottom_up;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return closing || !to_send.empty(); });
        if (to_send.empty()) return;
        bottom_up = to_send.front();
        to_send.pop_front();
      }
      for (int y = 0; y < height; ++y) {
        std::memcpy(top_down.data() + static_cast<size_t>(y) * row,
                    bottom_up + static_cast<size_t>(height - 1 - y) * row, row);
      }
      const bool sent = write_to_encoder(encoder, top_down.data(), top_down.size());
      std::lock_guard<std::mutex> lock(mutex);
      --in_flight;
      if (!sent) {
        failed = true;
        for (; !to_send.empty(); to_send.pop_front()) --in_flight;
      }
      changed.notify_all();
      if (!sent) return;
    }
  }
  // Hands a mapped frame to the writer.
  void send(const unsigned char* pixels) {
    std::lock_guard<std::mutex> lock(mutex);
    ++in_flight;
    to_send.push_back(pixels);
    changed.notify_all();
  }
  // Waits until at most `count` frames are mapped and unsent; false when ffmpeg stopped reading.
  bool wait_until_in_flight(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return failed || in_flight <= count; });
    return !failed;
  }
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      closing = true;
      changed.notify_all();
    }
    thread.join();
  }
};

struct ReadbackRing {
  int width = 0, height = 0;
  size_t frame_bytes = 0;
  GLuint buffers[ring_size] = {};
  bool mapped[ring_size] = {};

  void create(int frame_width, int frame_height) {
    width = frame_width;
    height = frame_height;
    frame_bytes = static_cast<size_t>(width) * height * 4;
    glGenBuffers(ring_size, buffers);
    for (GLuint buffer : buffers) {
      glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
      glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(frame_bytes), nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }
  // Starts the copy of the finished frame (the bound read framebuffer) into slot i.
  void read_into(int i) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[i]);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }
  // The pixels of slot i, once its copy has finished; null when the driver cannot map it.
  const unsigned char* map(int i) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[i]);
    void* pixels = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(frame_bytes), GL_MAP_READ_BIT);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    mapped[i] = pixels != nullptr;
    return static_cast<const unsigned char*>(pixels);
  }
  void unmap(int i) {
    if (!mapped[i]) return;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[i]);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    mapped[i] = false;
  }
  void destroy() {
    for (int i = 0; i < ring_size; ++i) unmap(i);
    glDeleteBuffers(ring_size, buffers);
  }
};

std::string current_dir() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? cwd : ".";
}

}  // namespace

bool export_video(GLFWwindow* window, const ExportRange& range, const VideoSettings& settings,
                  const std::string& music_path, const std::string& output_path, const std::string& base_dir) {
  if (access(music_path.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "%s: cannot read the soundtrack: %s\n", music_path.c_str(), std::strerror(errno));
    return false;
  }
  int fb_width = 0, fb_height = 0;
  glfwGetFramebufferSize(window, &fb_width, &fb_height);
  ExportPicture picture;
  std::string error;
  if (!create_export_picture(settings.width, settings.height, settings.supersample, &picture, &error)) {
    std::fprintf(stderr, "marrowick-frames: %s\n", error.c_str());
    destroy_export_picture(&picture, fb_width, fb_height);
    return false;
  }
  // Whatever way this returns, the window pass gets the window back.
  struct PictureGuard {
    ExportPicture* picture;
    int width, height;
    ~PictureGuard() { destroy_export_picture(picture, width, height); }
  } picture_guard{&picture, fb_width, fb_height};
  // Made here so that a bad output path is named before anything is drawn; ffmpeg then writes it.
  const std::string output_file = output_path[0] == '/' ? output_path : base_dir + "/" + output_path;
  struct stat music_info, output_info;
  if (stat(music_path.c_str(), &music_info) == 0 && stat(output_file.c_str(), &output_info) == 0 &&
      music_info.st_dev == output_info.st_dev && music_info.st_ino == output_info.st_ino) {
    std::fprintf(stderr, "%s: that is the soundtrack itself; the video needs a file of its own\n", output_path.c_str());
    return false;
  }
  const int probe = open(output_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (probe < 0) {
    std::fprintf(stderr, "%s: cannot create the video file: %s\n", output_path.c_str(), std::strerror(errno));
    return false;
  }
  close(probe);

  // A write to an encoder that has died fails with EPIPE instead of ending this process.
  std::signal(SIGPIPE, SIG_IGN);
  EncoderProcess encoder;
  const auto argv = ffmpeg_arguments(range, ffmpeg_file_url(music_path, current_dir()),
                                     ffmpeg_file_url(output_path, base_dir), settings);
  if (!start_encoder(argv, &encoder, &error)) {
    std::fprintf(stderr, "marrowick-frames: %s\n", error.c_str());
    return false;
  }

  const long frames = export_frame_count(range);
  ProgressBar progress{frames};
  progress.show(0);
  ReadbackRing ring;
  ring.create(settings.width, settings.height);
  FrameWriter writer;
  writer.encoder = &encoder;
  writer.width = settings.width;
  writer.height = settings.height;
  writer.thread = std::thread(&FrameWriter::run, &writer);
  // Frame k is drawn and its copy started; then frame k - 1, whose copy has had a whole frame's
  // drawing to finish, is mapped and handed to the writer. A slot is reused once the writer has sent
  // the frame it held: at most ring_size - 1 frames wait for the writer while the next one is drawn.
  bool sent_all = true;
  bool mapped_all = true;
  auto hand_over = [&](long k) {
    const unsigned char* pixels = ring.map(static_cast<int>(k % ring_size));
    if (!pixels) {
      mapped_all = false;
      return false;
    }
    writer.send(pixels);
    progress.show(k + 1);
    return true;
  };
  for (long k = 0; k < frames; ++k) {
    const int slot = static_cast<int>(k % ring_size);
    if (!writer.wait_until_in_flight(ring_size - 2)) {
      sent_all = false;
      break;
    }
    ring.unmap(slot);
    const double music_time = export_frame_time(range, k);
    if (k == 0) start_drawing_at(music_time);
    draw_frame(music_time);
    finish_export_frame(picture);
    ring.read_into(slot);
    // Nothing is presented, and each frame clears what it draws into.
    if (k > 0 && !hand_over(k - 1)) break;
  }
  if (sent_all && mapped_all && frames > 0) hand_over(frames - 1);
  writer.close();
  if (writer.failed) sent_all = false;
  ring.destroy();
  if (!mapped_all) {
    finish_encoder(&encoder, &error);
    std::fprintf(stderr, "%s: the video was not written: the GL could not map a frame it read back\n",
                 output_path.c_str());
    return false;
  }
  if (!sent_all) std::fputc('\n', stderr);
  const bool encoded = finish_encoder(&encoder, &error);
  if (!encoded) {
    std::fprintf(stderr, "%s: the video was not written: %s\n", output_path.c_str(), error.c_str());
    return false;
  }
  if (!sent_all) {
    std::fprintf(stderr, "%s: the video was not written: ffmpeg stopped reading frames\n", output_path.c_str());
    return false;
  }
  return true;
}
