// make_music: renders the soundtrack, masters it, writes it as MP3, then decodes the MP3 to check its
// true peak, and masters again with a lower ceiling if the encoding lifted the peaks too high.
// Usage: make_music [--wav mastered.wav] [output.mp3]   (default output "data/whathappened.mp3")
//        make_music --balance   prints the loudness of each part in each section, and writes nothing
#include <mpg123.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "meter.h"
#include "mp3_writer.h"
#include "music.h"
#include "onset.h"

namespace {

// The highest true peak allowed in the released file, and the margin kept below it.
constexpr double kPeakLimitDb = -1.0;
constexpr double kPeakMarginDb = 0.25;
constexpr double kLoudness = -14.0;

// Appends the decoded samples to `out`, so the caller passes an empty bus. After a read error the
// samples decoded so far stay in it and the result is false.
bool decode(const char* path, music::Bus* out) {
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  if (!mh) return false;
  // The float flag and gapless trimming are set before the file is opened. Gapless uses the delay
  // and padding from the info frame that write_mp3 fills in, so the track is measured without the
  // encoder's added silence.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS, 0.0);
  bool ok = mpg123_open(mh, path) == MPG123_OK;
  if (ok) {
    // Clearing the accepted formats first leaves one possible output, stereo 32-bit float at
    // kRate. The read loop depends on it, because it takes the raw bytes as pairs of left and
    // right floats.
    mpg123_format_none(mh);
    ok = mpg123_format(mh, music::kRate, MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK;
  }
  std::vector<float> block(4096 * 2);
  while (ok) {
    size_t bytes = 0;
    const int rc =
        mpg123_read(mh, reinterpret_cast<unsigned char*>(block.data()), block.size() * sizeof(float), &bytes);
    // The samples are taken before the status is looked at, since a call can deliver data along
    // with a status other than MPG123_OK.
    for (size_t i = 0; i + 1 < bytes / sizeof(float); i += 2) {
      out->l.push_back(block[i]);
      out->r.push_back(block[i + 1]);
    }
    if (rc == MPG123_DONE) break;
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) ok = false;
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return ok;
}

bool write_wav(const music::Bus& audio, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const uint32_t frames = static_cast<uint32_t>(audio.size());
  const uint32_t data_bytes = frames * 2 * 4;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  // Besides the samples, 38 bytes follow: 4 for WAVE, 8 + 18 for the format chunk and 8 for the
  // header of the data chunk.
  u32(38 + data_bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(18);
  u16(3);  // IEEE float
  u16(2);
  u32(music::kRate);
  u32(music::kRate * 8);
  u16(8);
  u16(32);
  u16(0);  // no extension
  std::fwrite("data", 1, 4, f);
  u32(data_bytes);
  for (size_t i = 0; i < audio.size(); ++i) {
    std::fwrite(&audio.l[i], 4, 1, f);
    std::fwrite(&audio.r[i], 4, 1, f);
  }
  return std::fclose(f) == 0;
}

// Loudness of each part alone, section by section, before mastering: the balance of the mix.
void print_balance() {
  struct Section {
    const char* name;
    double from, to;
  };
  // Each section starts where the one before it ends. The offsets are not checked against the mix,
  // so the last end has to stay within kTrackSeconds.
  const Section sections[] = {{"open", 0.0, 10.0},      {"rise", 10.0, 15.311},    {"logo", 15.311, 19.806},
                              {"groove", 19.806, 30.1}, {"middle", 30.1, 49.192},  {"accents", 49.192, 73.0},
                              {"later", 73.0, 96.744},  {"second", 96.744, 144.0}, {"credits", 144.0, 155.244}};
  std::printf("%-8s", "LUFS");
  for (const Section& s : sections) std::printf("%9s", s.name);
  std::printf("\n");
  std::vector<std::pair<const char*, unsigned>> rows;
  for (const music::PartName& p : music::kPartNames) rows.emplace_back(p.name, p.part);
  rows.emplace_back("all", music::all_parts);
  for (const auto& [name, parts] : rows) {
    // Every row renders the whole track again with its own part mask, so the echoes and reverb of
    // a part count towards its loudness.
    const music::Bus mix = music::render_mix(parts);
    std::printf("%-8s", name);
    for (const Section& s : sections) {
      const size_t from = static_cast<size_t>(s.from * music::kRate);
      const size_t count = static_cast<size_t>((s.to - s.from) * music::kRate);
      const double l = music::integrated_loudness(mix.l.data() + from, mix.r.data() + from, count);
      // A silent section measures as minus infinity and a failed one as NaN; both print as -99.0.
      std::printf("%9.1f", std::isfinite(l) ? l : -99.0);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = "data/whathappened.mp3";
  const char* wav = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--balance") == 0) {
      print_balance();
      return 0;
    }
    if (std::strcmp(argv[i], "--wav") == 0 && i + 1 < argc) {
      wav = argv[++i];
    } else {
      path = argv[i];
    }
  }
  const music::Bus mix = music::render_mix();

  // The first ceiling is -1.0 - 0.25 - 0.5 = -1.75 dBTP, which lets the encoder lift the peaks by
  // 0.5 dB before a round fails on them.
  double ceiling = kPeakLimitDb - kPeakMarginDb - 0.5;
  double target = kLoudness;
  for (int round = 0; round < 6; ++round) {
    // master() works in place, so every round starts from a copy of the untouched mix and not from
    // an already limited track.
    music::Bus track = mix;
    const music::MasterResult m = music::master(&track, target, ceiling);
    std::printf(
        "mastered: gain %+.2f dB, loudness %.2f LUFS, true peak %.2f dBTP (ceiling %.2f); limiter at most "
        "%.1f dB, over 1 dB on %.1f %% of the track\n",
        m.gain_db, m.loudness_lufs, m.true_peak_db, ceiling, m.deepest_limit_db, 100.0 * m.limited_share);
    if (round == 0) {
      std::vector<float> mono(track.size());
      for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (track.l[i] + track.r[i]);
      double worst = 0.0;
      for (double t : music::accent_times()) {
        const music::Onset onset = music::find_onset(mono, music::kRate, t, 0.03);
        // An accent without an onset counts as a full second and prints as +1000 ms. The check
        // only reports; it does not change the exit status.
        const double error = onset.found ? onset.time - t : 1.0;
        if (std::fabs(error) > std::fabs(worst)) worst = error;
      }
      std::printf("accents: worst onset error %+.2f ms\n", worst * 1000.0);
    }
    if (wav && !write_wav(track, wav)) {
      std::fprintf(stderr, "make_music: %s: cannot write\n", wav);
      return 1;
    }
    std::string error;
    if (!music::write_mp3(track, 192, path, &error)) {
      std::fprintf(stderr, "make_music: %s\n", error.c_str());
      return 1;
    }
    music::Bus decoded;
    if (!decode(path, &decoded)) {
      std::fprintf(stderr, "make_music: %s: cannot decode the file just written\n", path);
      return 1;
    }
    const double peak = music::to_db(music::true_peak(decoded.l.data(), decoded.r.data(), decoded.size()));
    const double loudness = music::integrated_loudness(decoded.l.data(), decoded.r.data(), decoded.size());
    std::printf("encoded %s: %.3f s, loudness %.2f LUFS, true peak %.2f dBTP\n", path,
                static_cast<double>(decoded.size()) / music::kRate, loudness, peak);
    const bool peak_ok = peak <= kPeakLimitDb - kPeakMarginDb;
    if (peak_ok && std::fabs(loudness - kLoudness) <= 0.15) return 0;
    // The encoder's low-pass takes off a little loudness and its quantisation lifts some peaks.
    if (!peak_ok) ceiling -= peak - (kPeakLimitDb - kPeakMarginDb) + 0.05;
    // The corrections add up over the rounds: a file decoded at -14.3 LUFS raises the next target
    // by 0.3.
    target += kLoudness - loudness;
  }
  std::fprintf(stderr, "make_music: %s: cannot reach %.1f LUFS with true peaks below %.2f dBTP\n", path, kLoudness,
               kPeakLimitDb);
  return 1;
}
