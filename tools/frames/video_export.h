// Video export: the show drawn at a fixed frame rate and piped as raw RGBA frames into ffmpeg, which
// encodes them to H.264 and muxes in the soundtrack as AAC. No frame touches the disk on the way.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct GLFWwindow;

struct ExportRange {
  double start = 0;     // seconds of music
  double duration = 0;  // seconds
  int rate = 60;        // frames per second
};

// What the video is made as: its size (16:9, 1280x720 to 3840x2160), the supersampling (the show
// drawn at 1 to 4 times the size and filtered down), and whether it is the lossless master (FFV1 and
// FLAC in Matroska, for editing) rather than the MP4 for upload.
struct VideoSettings {
  int width = 1280;
  int height = 720;
  int supersample = 1;
  bool master = false;
};

// Empty when the settings can be made, else what is wrong with them.
std::string check_video_settings(const VideoSettings& settings);
// A file whose name ends in ".mkv" is the lossless master.
bool is_master_file(const std::string& path);

// The video bitrate recommended for uploads (SDR, H.264) at that height and frame rate, in kb/s:
// 5000, 8000, 16000, 40000 at 720, 1080, 1440, 2160 lines up to 30 frames per second; 7500, 12000,
// 24000, 68000 above. A height between two of them takes the larger one's.
int recommended_video_kbps(int height, int rate);
// The average bitrate the export aims at: a quarter above the recommendation, so that a whole video
// lands above it.
int export_video_kbps(int height, int rate);
// The lowest H.264 level (as "4.2") whose frame size, macroblock rate and High-profile bitrate hold
// that video; "6.2" beyond every level.
std::string h264_level(int width, int height, int rate, int peak_kbps);

// round(duration x rate): the frames whose times start + k / rate lie inside the range.
long export_frame_count(const ExportRange& range);
// Frame k shows start + k / rate, computed afresh for every k so that no error accumulates.
double export_frame_time(const ExportRange& range, long k);
// The length the video has: frame count / rate. The soundtrack is cut to the same length.
double export_video_seconds(const ExportRange& range);

// Empty when the range fits the show, else what is wrong with it.
std::string check_export_range(const ExportRange& range);

// The path as an absolute "file:" URL for ffmpeg, so that no name (one starting with '-', one that
// looks like "pipe:1" or "http://...") is read as an option or a protocol. Relative paths are taken
// from base_dir.
std::string ffmpeg_file_url(const std::string& path, const std::string& base_dir);

// ffmpeg's whole command line: raw RGBA frames on standard input, the soundtrack cut to the video's
// length, H.264 + AAC into an MP4 file made as video sites ask for uploads (High profile, a closed GOP
// of half the frame rate, 2 B frames, BT.709, 48 kHz AAC-LC at 384 kb/s, the index first), or the
// lossless master; with settings that make two runs give the same file on any machine.
std::vector<std::string> ffmpeg_arguments(const ExportRange& range, const std::string& music_url,
                                          const std::string& output_url, const VideoSettings& settings = {});

// ffmpeg running with a pipe to its standard input.
struct EncoderProcess {
  pid_t pid = -1;
  int input = -1;  // write end of the pipe
};

// Starts argv[0] (looked up in PATH) with no shell in between. On failure sets error and returns false.
bool start_encoder(const std::vector<std::string>& argv, EncoderProcess* encoder, std::string* error);
// Writes all of data; false when the encoder has gone away (its read end closed).
bool write_to_encoder(EncoderProcess* encoder, const void* data, size_t size);
// Closes the pipe, waits for the encoder and returns true when it ended with status 0; else sets
// error to how it ended.
bool finish_encoder(EncoderProcess* encoder, std::string* error);

// One line of the progress bar, for instance
// "[#######.............]   455/1200 frames  23.4 fps  0:32 left".
std::string progress_line(long done, long total, double elapsed_seconds);

// Draws the frames of range one after the other with window's context (current, graphics started)
// into a picture of the settings' size, reads each back and hands it to ffmpeg, which writes
// output_path. Progress goes to standard error. Returns true when the whole video was written; else
// prints one line saying why.
bool export_video(GLFWwindow* window, const ExportRange& range, const VideoSettings& settings,
                  const std::string& music_path, const std::string& output_path, const std::string& base_dir);
