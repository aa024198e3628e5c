// Video export: the frame plan, ffmpeg's command line, the encoder pipe, the progress line, and whole
// exports made by marrowick-frames and read back with ffprobe and ffmpeg.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "video_export.h"

namespace {

TEST(VideoExportPlan, FrameCountIsDurationTimesRateRounded) {
  struct Case {
    double duration;
    int rate;
    long frames;
  };
  const Case cases[] = {
      {0.5, 60, 30},       {10, 60, 600}, {155.244, 60, 9315},  // the whole show: 9314.64 frames
      {58.5, 25, 1463},                                         // 1462.5 rounds up
      {0.0125, 60, 1},                                          // 0.75 of a frame
      {1.0 / 3.0, 30, 10},                                      // 9.999... in binary
  };
  for (const Case& c : cases) {
    EXPECT_EQ(export_frame_count({0, c.duration, c.rate}), c.frames) << c.duration << " s at " << c.rate;
  }
}

TEST(VideoExportPlan, FrameTimesAreStartPlusKOverRateWithoutDrift) {
  const ExportRange range{12.5, 140, 60};
  double summed = range.start;
  bool drifted = false;
  for (long k = 0; k < export_frame_count(range); ++k) {
    ASSERT_EQ(export_frame_time(range, k), range.start + static_cast<double>(k) / 60.0) << k;
    drifted = drifted || summed != export_frame_time(range, k);
    summed += 1.0 / 60.0;
  }
  // Adding 1/60 frame after frame would not give these times.
  EXPECT_TRUE(drifted);
  // Frame 600 is exactly 10 s in.
  EXPECT_EQ(export_frame_time(range, 600), 22.5);
}

TEST(VideoExportPlan, EveryFrameOfTheWholeShowLiesInsideTheShow) {
  const ExportRange whole{0, 155.244, 60};
  ASSERT_EQ(check_export_range(whole), "");
  const long last = export_frame_count(whole) - 1;
  EXPECT_LT(export_frame_time(whole, last), 155.244);
  EXPECT_GE(export_frame_time(whole, last), 155.244 - 1.0 / 60.0);
}

TEST(VideoExportPlan, RangesOutsideTheShowAreRefusedWithTheReason) {
  struct Case {
    ExportRange range;
    const char* reason;
  };
  const Case cases[] = {
      {{-1, 2, 60}, "outside the show"},
      {{155.244, 1, 60}, "outside the show"},
      {{150, 6, 60}, "runs past the end of the show"},
      {{10, 0, 60}, "more than 0"},
      {{10, 0.008, 60}, "holds no frame"},
      {{10, 1, 0}, "frame rate"},
      {{10, 1, 241}, "frame rate"},
  };
  for (const Case& c : cases) {
    const std::string problem = check_export_range(c.range);
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
  // The second sequence to the very end, with the decimals' rounding.
  EXPECT_EQ(check_export_range({96.744, 58.5, 60}), "");
}

TEST(VideoExportPlan, SizesAndSupersamplingOutsideWhatIsMadeAreRefused) {
  const struct {
    VideoSettings settings;
    const char* problem;  // empty: accepted
  } cases[] = {
      {{1280, 720, 1, false}, ""},
      {{1920, 1080, 4, false}, ""},
      {{2560, 1440, 2, true}, ""},
      {{3840, 2160, 1, false}, ""},
      {{1600, 900, 1, false}, ""},
      {{1920, 1200, 1, false}, "16:9"},
      {{1024, 576, 1, false}, "from 1280x720"},
      {{7680, 4320, 1, false}, "to 3840x2160"},
      {{1920, 1080, 0, false}, "supersampling 0 is outside 1 to 4"},
      {{1920, 1080, 5, false}, "supersampling 5 is outside 1 to 4"},
  };
  for (const auto& c : cases) {
    const std::string problem = check_video_settings(c.settings);
    const std::string what = std::to_string(c.settings.width) + "x" + std::to_string(c.settings.height) + " x" +
                             std::to_string(c.settings.supersample);
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "") << what;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << what << ": " << problem;
    }
  }
  EXPECT_TRUE(is_master_file("show.mkv"));
  EXPECT_FALSE(is_master_file("show.mp4"));
  EXPECT_FALSE(is_master_file(".mkv/show.mp4"));
}

TEST(VideoExportPlan, BitrateIsAboveTheRecommendationAndTheLevelHoldsIt) {
  const struct {
    int width, height, rate;
    int recommended_kbps;
    const char* level;
  } cases[] = {
      {1280, 720, 30, 5000, "3.1"},   {1280, 720, 60, 7500, "3.2"},   {1920, 1080, 30, 8000, "4"},
      {1920, 1080, 60, 12000, "4.2"}, {2560, 1440, 60, 24000, "5.1"}, {3840, 2160, 30, 40000, "5.1"},
      {3840, 2160, 60, 68000, "5.2"}, {3840, 2160, 120, 68000, "6"},  {1600, 900, 60, 12000, "4.2"},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.rate);
    EXPECT_EQ(recommended_video_kbps(c.height, c.rate), c.recommended_kbps) << what;
    EXPECT_GE(export_video_kbps(c.height, c.rate), c.recommended_kbps) << what;
    EXPECT_EQ(h264_level(c.width, c.height, c.rate, export_video_kbps(c.height, c.rate) * 3 / 2), c.level) << what;
  }
  // A bitrate past a level's High-profile limit (50 Mb/s x 1.25 at 4.2) needs the next one.
  EXPECT_EQ(h264_level(1920, 1080, 60, 62500), "4.2");
  EXPECT_EQ(h264_level(1920, 1080, 60, 62501), "5");
}

TEST(VideoExportCommand, UploadAndMasterArgumentsFollowTheSettings) {
  auto value_in = [](const std::vector<std::string>& args, const std::string& option) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == option) return args[i + 1];
    return std::string("(absent)");
  };
  const auto upload = ffmpeg_arguments({10, 2, 50}, "file:/m.mp3", "file:/o.mp4", {3840, 2160, 2, false});
  EXPECT_EQ(value_in(upload, "-video_size"), "3840x2160");
  EXPECT_EQ(value_in(upload, "-g"), "25");
  EXPECT_EQ(value_in(upload, "-keyint_min"), "25");
  EXPECT_EQ(value_in(upload, "-bf"), "2");
  EXPECT_EQ(value_in(upload, "-profile:v"), "high");
  EXPECT_EQ(value_in(upload, "-level:v"), "5.2");
  EXPECT_EQ(value_in(upload, "-b:v"), "85000k");
  EXPECT_EQ(value_in(upload, "-b:a"), "384k");
  EXPECT_EQ(value_in(upload, "-ar"), "48000");
  EXPECT_EQ(value_in(upload, "-threads"), "4");
  EXPECT_EQ(upload[upload.size() - 2], "mp4");
  const auto master = ffmpeg_arguments({10, 2, 60}, "file:/m.mp3", "file:/o.mkv", {1920, 1080, 1, true});
  EXPECT_EQ(value_in(master, "-video_size"), "1920x1080");
  EXPECT_EQ(value_in(master, "-c:v"), "ffv1");
  EXPECT_EQ(value_in(master, "-c:a"), "flac");
  EXPECT_EQ(master[master.size() - 2], "matroska");
  EXPECT_EQ(master.back(), "file:/o.mkv");
}

TEST(VideoExportCommand, PathsBecomeAbsoluteFileUrls) {
  EXPECT_EQ(ffmpeg_file_url("/tmp/a.mp4", "/home/x"), "file:/tmp/a.mp4");
  EXPECT_EQ(ffmpeg_file_url("a.mp4", "/home/x"), "file:/home/x/a.mp4");
  // Names that ffmpeg would otherwise take as an option or a protocol.
  EXPECT_EQ(ffmpeg_file_url("-version", "/home/x"), "file:/home/x/-version");
  EXPECT_EQ(ffmpeg_file_url("pipe:1", "/home/x"), "file:/home/x/pipe:1");
  EXPECT_EQ(ffmpeg_file_url("http://example.org/a.mp4", "/w"), "file:/w/http://example.org/a.mp4");
}

TEST(VideoExportCommand, ArgumentsReadFramesFromThePipeAndWriteOneMp4File) {
  const std::vector<std::string> args =
      ffmpeg_arguments({100.25, 2.5, 30}, "file:/r/data/whathappened.mp3", "file:/o/-y.mp4");
  auto value_of = [&](const std::string& option) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == option) return args[i + 1];
    return std::string("(absent)");
  };
  ASSERT_GE(args.size(), 3u);
  EXPECT_EQ(args[0], "ffmpeg");
  // The output comes last, once, with its format given rather than guessed from the name.
  EXPECT_EQ(args.back(), "file:/o/-y.mp4");
  EXPECT_EQ(args[args.size() - 3], "-f");
  EXPECT_EQ(args[args.size() - 2], "mp4");
  EXPECT_EQ(std::count(args.begin(), args.end(), "file:/o/-y.mp4"), 1);
  EXPECT_EQ(value_of("-video_size"), "1280x720");
  EXPECT_EQ(value_of("-pix_fmt"), "rgba");
  EXPECT_EQ(value_of("-framerate"), "30");
  EXPECT_EQ(value_of("-c:v"), "libx264");
  EXPECT_EQ(value_of("-c:a"), "aac");
  // Inputs in order: the frames on standard input, then the soundtrack.
  std::vector<std::string> inputs;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-i") inputs.push_back(args[i + 1]);
  EXPECT_EQ(inputs, (std::vector<std::string>{"pipe:0", "file:/r/data/whathappened.mp3"}));
  // The soundtrack is cut at the range's start to the video's length, 75 frames at 30.
  EXPECT_EQ(value_of("-filter:a"), "atrim=start=100.250000:duration=2.500000,asetpts=PTS-STARTPTS,aresample=48000");
}

TEST(VideoExportEncoder, AProgramThatCannotRunIsNamed) {
  EncoderProcess encoder;
  std::string error;
  EXPECT_FALSE(start_encoder({"marrowick-no-such-encoder"}, &encoder, &error));
  EXPECT_EQ(error, "cannot run marrowick-no-such-encoder: No such file or directory");
}

TEST(VideoExportEncoder, BytesReachTheEncodersInputAndItsStatusIsReported) {
  char dir_template[] = "/tmp/marrowick-export-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string copy = std::string(dir_template) + "/copy";
  EncoderProcess encoder;
  std::string error;
  ASSERT_TRUE(start_encoder({"sh", "-c", "cat > \"$0\"", copy}, &encoder, &error)) << error;
  std::vector<unsigned char> frame(3 << 20);  // more than a pipe holds
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 7);
  ASSERT_TRUE(write_to_encoder(&encoder, frame.data(), frame.size()));
  ASSERT_TRUE(finish_encoder(&encoder, &error)) << error;
  FILE* file = std::fopen(copy.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<unsigned char> read_back(frame.size() + 1);
  EXPECT_EQ(std::fread(read_back.data(), 1, read_back.size(), file), frame.size());
  std::fclose(file);
  read_back.resize(frame.size());
  EXPECT_EQ(read_back, frame);

  // An encoder that stops reading and fails: the writes fail instead of ending this process.
  std::signal(SIGPIPE, SIG_IGN);
  ASSERT_TRUE(start_encoder({"sh", "-c", "exit 3"}, &encoder, &error)) << error;
  EXPECT_FALSE(write_to_encoder(&encoder, frame.data(), frame.size()));
  EXPECT_FALSE(finish_encoder(&encoder, &error));
  EXPECT_EQ(error, "ffmpeg failed with exit status 3");
  std::remove(copy.c_str());
  rmdir(dir_template);
}

TEST(VideoExportProgress, LineShowsFramesRateAndTimeLeft) {
  EXPECT_EQ(progress_line(0, 1200, 0), "[....................]    0/1200 frames  -- fps  --:-- left");
  EXPECT_EQ(progress_line(300, 1200, 10), "[#####...............]  300/1200 frames  30.0 fps  0:30 left");
  EXPECT_EQ(progress_line(1200, 1200, 40), "[####################] 1200/1200 frames  30.0 fps  0:00 left");
  EXPECT_EQ(progress_line(60, 9315, 30), "[....................]   60/9315 frames  2.0 fps  1:17:08 left");
}

// Whole exports, through the real tool, ffmpeg and ffprobe.
class VideoExportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/marrowick-export-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir = dir_template;
  }
  void TearDown() override { run_command({"rm", "-rf", dir}); }
  ChildResult export_range(const std::string& output, const std::string& start, const std::string& duration,
                           const std::string& rate, const std::string& root = MARROWICK_SOURCE_DIR) {
    return run_command(
        {frames_tool, "--video", output, "--start", start, "--duration", duration, "--rate", rate, "--root", root},
        300);
  }
  std::string probe(const std::string& path, const std::string& stream, const std::string& entries) {
    return run_command({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream, "-show_entries",
                        "stream=" + entries, "-of", "csv=p=0", path})
        .out;
  }
  std::string decoded_frames(const std::string& path) {
    const ChildResult result = run_command({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"});
    // The header names the input; the rest is one line per decoded frame.
    std::string lines;
    size_t at = 0;
    while (at < result.out.size()) {
      const size_t end = result.out.find('\n', at);
      const std::string line = result.out.substr(at, end - at);
      if (!line.empty() && line[0] != '#') lines += line + "\n";
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return lines;
  }
  std::string dir;
  const std::string frames_tool = std::string(MARROWICK_BINARY_DIR) + "/tools/frames/marrowick-frames";
};

TEST_F(VideoExportRun, ExportAcrossBothSequencesHoldsTheAskedFramesAndTheSoundtrack) {
  // Five frames at 10 per second, from 96.5 s: three of the first sequence, two of the second.
  const std::string path = dir + "/show.mp4";
  const ChildResult result = export_range(path, "96.5", "0.5", "10");
  ASSERT_TRUE(result.exited && result.status == 0) << result.err;
  EXPECT_EQ(probe(path, "v:0", "codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames"),
            "h264,1280,720,yuv420p,10/1,5\n");
  const std::string audio = probe(path, "a:0", "codec_name,sample_rate,channels,duration");
  EXPECT_EQ(audio.rfind("aac,48000,2,", 0), 0u) << audio;
  const double audio_seconds = std::atof(audio.substr(audio.rfind(',') + 1).c_str());
  EXPECT_NEAR(audio_seconds, 0.5, 0.03) << audio;
  // Not a terminal: progress comes as whole lines, the last one complete.
  EXPECT_NE(result.err.find("5/5 frames"), std::string::npos) << result.err;
}

// The settings that video sites ask of an upload, read back with ffprobe from a 1080p60 export across
// both sequences; and the same export's bytes under one processor and under all of them.
TEST_F(VideoExportRun, A1080pExportIsMadeForUploadAndTheSameOnAnyNumberOfProcessors) {
  const std::string path = dir + "/upload.mp4";
  const std::vector<std::string> export_args = {frames_tool,         "--video", path,     "--start",   "96.2",
                                                "--duration",        "0.6",     "--size", "1920x1080", "--root",
                                                MARROWICK_SOURCE_DIR};
  std::vector<std::string> on_one = {"taskset", "-c", "0"};
  on_one.insert(on_one.end(), export_args.begin(), export_args.end());
  const ChildResult one = run_command(on_one, 300);
  ASSERT_TRUE(one.exited && one.status == 0) << one.err;
  EXPECT_NE(one.err.find("36/36 frames"), std::string::npos) << one.err;
  const std::string on_one_sha = run_command({"sha256sum", path}).out.substr(0, 64);

  auto entries = [&](const std::string& stream, const std::string& names) {
    return run_command({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", "stream=" + names, "-of",
                        "default=nw=1", path})
        .out;
  };
  EXPECT_EQ(entries("v:0",
                    "codec_name,profile,level,width,height,pix_fmt,field_order,has_b_frames,color_range,color_space,"
                    "color_transfer,color_primaries,r_frame_rate,avg_frame_rate"),
            "codec_name=h264\nprofile=High\nwidth=1920\nheight=1080\nhas_b_frames=2\npix_fmt=yuv420p\nlevel=42\n"
            "color_range=tv\ncolor_space=bt709\ncolor_transfer=bt709\ncolor_primaries=bt709\n"
            "field_order=progressive\nr_frame_rate=60/1\navg_frame_rate=60/1\n");
  EXPECT_EQ(entries("a:0", "codec_name,profile,sample_rate,channels"),
            "codec_name=aac\nprofile=LC\nsample_rate=48000\nchannels=2\n");
  // Bitrates: the video at or above the 12 Mb/s recommended for 1080p60, the sound near 384 kb/s.
  const long video_bps = std::atol(entries("v:0", "bit_rate").substr(9).c_str());
  const long audio_bps = std::atol(entries("a:0", "bit_rate").substr(9).c_str());
  EXPECT_GE(video_bps, 12000000) << video_bps;
  EXPECT_NEAR(audio_bps, 384000, 20000);
  // A closed GOP of half the frame rate: a key frame (an IDR, which nothing after it looks past) at
  // frames 0 and 30, in display order, and 2 B frames at most in a row.
  const std::string frames = run_command({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "frame=key_frame,pict_type", "-of", "csv=p=0", path})
                                 .out;
  std::vector<int> keys;
  int frame = 0, b_run = 0, longest_b_run = 0;
  for (size_t at = 0; at < frames.size(); at = frames.find('\n', at) + 1) {
    if (frames[at] == '\n') continue;  // ffprobe's blank line after a frame with side data
    if (frames.compare(at, 2, "1,") == 0) keys.push_back(frame);
    b_run = frames.compare(at, 3, "0,B") == 0 ? b_run + 1 : 0;
    longest_b_run = std::max(longest_b_run, b_run);
    ++frame;
  }
  EXPECT_EQ(frame, 36);
  EXPECT_EQ(keys, (std::vector<int>{0, 30}));
  EXPECT_EQ(longest_b_run, 2);
  // Each key frame an IDR picture, which closes the GOP before it (an open GOP's would be plain I).
  const std::string headers = run_command({"ffmpeg", "-v", "debug", "-i", path, "-map", "0:v", "-c", "copy", "-bsf:v",
                                           "trace_headers", "-f", "null", "-"})
                                  .err;
  size_t idr_slices = 0;
  for (size_t at = headers.find("nal_unit_type"); at != std::string::npos; at = headers.find("nal_unit_type", at + 1))
    if (headers.compare(at, 40, "nal_unit_type                           ") == 0 &&
        headers.find("00101 = 5", at) < headers.find('\n', at))
      ++idr_slices;
  EXPECT_EQ(idr_slices, keys.size());
  // Fast start: the index (moov) before the media (mdat).
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string head(4096, '\0');
  head.resize(std::fread(&head[0], 1, head.size(), file));
  std::fclose(file);
  ASSERT_NE(head.find("moov"), std::string::npos);
  EXPECT_LT(head.find("moov"), head.find("mdat"));

  // Now on every processor this process may use: x264's thread count is the same, and so are the bytes.
  const ChildResult all = run_command(export_args, 300);
  ASSERT_TRUE(all.exited && all.status == 0) << all.err;
  const std::string on_all_sha = run_command({"sha256sum", path}).out.substr(0, 64);
  EXPECT_EQ(on_one_sha, on_all_sha);
  std::printf("sha256 on one processor %s, on %ld: %s\n", on_one_sha.c_str(), sysconf(_SC_NPROCESSORS_ONLN),
              on_all_sha.c_str());
}

TEST_F(VideoExportRun, TheSameRangeTwiceGivesTheSameFramesWhateverTheOutputName) {
  const std::string first = dir + "/first.mp4";
  // A name that ffmpeg would read as its output protocol if it were handed over as it is, relative to
  // the directory the tool starts in (not to the asset root).
  const std::string second_name = "pipe:1.mp4";
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const ChildResult a = export_range(first, "100", "0.4", "10");
  const ChildResult b = export_range(second_name, "100", "0.4", "10");
  ASSERT_EQ(chdir(MARROWICK_SOURCE_DIR), 0);
  ASSERT_TRUE(a.exited && a.status == 0) << a.err;
  ASSERT_TRUE(b.exited && b.status == 0) << b.err;
  EXPECT_EQ(b.out, "");  // nothing went to standard output
  const std::string frames_a = decoded_frames(first);
  const std::string frames_b = decoded_frames(dir + "/" + second_name);
  EXPECT_EQ(std::count(frames_a.begin(), frames_a.end(), '\n'), 4);
  EXPECT_EQ(frames_a, frames_b);
}

TEST_F(VideoExportRun, BadOutputPathsAndOptionsAreNamedBeforeAnythingIsDrawn) {
  const ChildResult missing_dir = export_range(dir + "/no/such/dir/x.mp4", "10", "1", "10");
  EXPECT_TRUE(missing_dir.exited && missing_dir.status == 1);
  EXPECT_EQ(missing_dir.err, dir + "/no/such/dir/x.mp4: cannot create the video file: No such file or directory\n");

  // The soundtrack named another way is still the soundtrack, and is not overwritten. The assets come
  // from a root of links, with a copy of the track, so that a failure here cannot spoil the real one.
  const std::string root = dir + "/root";
  ASSERT_EQ(run_command({"mkdir", "-p", root + "/data"}).status, 0);
  ASSERT_EQ(run_command({"sh", "-c",
                         "ln -s \"$0\"/shaders \"$1\"/shaders && ln -s \"$0\"/data/* \"$1\"/data/ && "
                         "rm \"$1\"/data/whathappened.mp3 && cp \"$0\"/data/whathappened.mp3 \"$1\"/data/",
                         MARROWICK_SOURCE_DIR, root})
                .status,
            0);
  const std::string music = root + "/data/whathappened.mp3";
  struct stat before, after;
  ASSERT_EQ(stat(music.c_str(), &before), 0);
  const ChildResult onto_music = export_range(root + "/data/../data/whathappened.mp3", "10", "1", "10", root);
  EXPECT_TRUE(onto_music.exited && onto_music.status == 1);
  EXPECT_NE(onto_music.err.find("that is the soundtrack itself"), std::string::npos) << onto_music.err;
  ASSERT_EQ(stat(music.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  const ChildResult past_end = export_range(dir + "/x.mp4", "150", "6", "60");
  EXPECT_TRUE(past_end.exited && past_end.status == 2);
  EXPECT_NE(past_end.err.find("6.000 s from 150.000 s runs past the end of the show at 155.244 s"), std::string::npos)
      << past_end.err;

  const ChildResult with_times = run_command({frames_tool, "12", "--video", dir + "/x.mp4"});
  EXPECT_TRUE(with_times.exited && with_times.status == 2);
  EXPECT_NE(with_times.err.find("either times or --video"), std::string::npos) << with_times.err;
  struct stat info;
  EXPECT_NE(stat((dir + "/x.mp4").c_str(), &info), 0);
}

}  // namespace
