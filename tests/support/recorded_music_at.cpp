// recorded_music_at: what a recording of a sound output holds of the show's music, for the tests that
// record a private sound server's monitor while the real program plays from a point S.
//   recorded_music_at RECORDING TRACK S
// RECORDING is raw 32-bit float little-endian, 48000 Hz, stereo (parecord --raw --format=float32le
// --rate=48000 --channels=2), begun before the program started; TRACK the show's MP3, decoded by the
// show's own decoder. It finds the first sound in the recording (the silence before is the null sink's
// zeros) and, by cross-correlation with the track, the music time of the recording's first second of
// sound, then of its last second. It prints the recording's level, each time with its correlation, and
// the best correlation at least 0.25 s away. Status 0 when the sound is heard (above -50 dBFS), each
// match is clear (see clear()), the sound begins at S (within 0.1 s) and its last second lies as far
// past that as the recording says: the sound ran on, without a seek or a stop (up to 0.1 s ahead, up
// to 1 s behind for gaps). Else 1, with the reason. Plain C++ and the decoder only: the Windows tests
// cross-build it and run it under Wine.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/desktop/mp3_decoder.h"

namespace {

const int recording_rate = 48000;
const int factor = 4;  // correlated at 12 kHz: the music's body, and a lag step of 1/12000 s
const double margin = 8.0;

using Complex = std::complex<double>;

void fft(std::vector<Complex>& a, bool inverse) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2 * M_PI / static_cast<double>(len) * (inverse ? 1 : -1);
    const Complex step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      Complex w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        const Complex u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// Mono, averaged over groups of factor frames.
std::vector<double> reduce(const std::vector<float>& mono) {
  std::vector<double> out(mono.size() / factor);
  for (size_t i = 0; i < out.size(); ++i) {
    double sum = 0;
    for (int k = 0; k < factor; ++k) sum += mono[i * factor + k];
    out[i] = sum / factor;
  }
  return out;
}

int fail(const std::string& why) {
  std::printf("FAIL: %s\n", why.c_str());
  return 1;
}

struct Located {
  double at = 0;                               // music time of the segment's first sample
  double correlation = 0;                      // normalised: 1 for the same sound
  double other_at = 0, other_correlation = 0;  // the best at least 0.25 s away
};

// Where segment (mono, 48 kHz) lies in the track (mono, 48 kHz, its first frame at track_start s),
// within [low, high] of music time for the segment's first sample.
Located locate(const std::vector<float>& segment, const std::vector<float>& track, double track_start, double low,
               double high) {
  const auto first = static_cast<size_t>(std::max(0.0, (low - track_start) * recording_rate)) / factor * factor;
  const auto last = std::min(
      track.size(), static_cast<size_t>(std::max(0.0, (high - track_start) * recording_rate)) + segment.size());
  Located found;
  if (last <= first + segment.size()) return found;
  const std::vector<double> r = reduce(segment);
  const std::vector<double> t =
      reduce(std::vector<float>(track.begin() + static_cast<long>(first), track.begin() + static_cast<long>(last)));
  size_t n = 1;
  while (n < t.size() + r.size()) n <<= 1;
  std::vector<Complex> ft(n), fr(n);
  std::copy(t.begin(), t.end(), ft.begin());
  std::copy(r.begin(), r.end(), fr.begin());
  fft(ft, false);
  fft(fr, false);
  for (size_t i = 0; i < n; ++i) ft[i] *= std::conj(fr[i]);
  fft(ft, true);
  // Normalised by the energies of the segment and of the track's stretch under it at each lag.
  double r_energy = 0;
  for (double v : r) r_energy += v * v;
  std::vector<double> prefix(t.size() + 1, 0);
  for (size_t i = 0; i < t.size(); ++i) prefix[i + 1] = prefix[i] + t[i] * t[i];
  const size_t lags = t.size() - r.size() + 1;
  std::vector<double> correlation(lags);
  for (size_t lag = 0; lag < lags; ++lag) {
    const double t_energy = prefix[lag + r.size()] - prefix[lag];
    correlation[lag] = t_energy > 0 && r_energy > 0 ? ft[lag].real() / n / std::sqrt(r_energy * t_energy) : 0;
  }
  const auto best = static_cast<size_t>(std::max_element(correlation.begin(), correlation.end()) - correlation.begin());
  const double lag_seconds = static_cast<double>(factor) / recording_rate;
  const auto apart = static_cast<size_t>(0.25 / lag_seconds);
  size_t other = best == 0 ? lags - 1 : 0;
  for (size_t lag = 0; lag < lags; ++lag) {
    const size_t distance = lag > best ? lag - best : best - lag;
    if (distance >= apart && correlation[lag] > correlation[other]) other = lag;
  }
  const double base = track_start + static_cast<double>(first) / recording_rate;
  found.at = base + best * lag_seconds;
  found.correlation = correlation[best];
  found.other_at = base + other * lag_seconds;
  found.other_correlation = correlation[other];
  return found;
}

// The show's music, clearly at one place: well correlated, and better there than a quarter of a second
// or more away (the music repeats itself: bars a few seconds apart correlate up to about 0.8). A short
// gap in the sound (an output starting unevenly, as Wine's does) lowers the correlation of the second
// it falls in: 30 ms gaps 0.3 s apart leave about 0.5.
bool clear(const Located& found) {
  return found.correlation >= 0.4 && found.correlation >= found.other_correlation + 0.1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: recorded_music_at RECORDING TRACK S\n");
    return 2;
  }
  const double from = std::atof(argv[3]);

  std::vector<float> recorded;
  if (std::FILE* f = std::fopen(argv[1], "rb")) {
    float frame[2];
    while (std::fread(frame, sizeof frame, 1, f) == 1) recorded.push_back(0.5f * (frame[0] + frame[1]));
    std::fclose(f);
  } else {
    std::fprintf(stderr, "recorded_music_at: %s: cannot open\n", argv[1]);
    return 2;
  }
  size_t sound = 0;
  while (sound < recorded.size() && std::fabs(recorded[sound]) < 1e-4f) ++sound;
  double energy = 0;
  for (size_t i = sound; i < recorded.size(); ++i) energy += static_cast<double>(recorded[i]) * recorded[i];
  const size_t sounding = recorded.size() - sound;
  const double rms = sounding ? std::sqrt(energy / sounding) : 0;
  const double level = rms > 0 ? 20 * std::log10(rms) : -999;
  if (sounding == 0) {
    std::printf("recording: %.2f s, all silent\n", static_cast<double>(recorded.size()) / recording_rate);
    return fail("the recording is silent");
  }
  std::printf("recording: %.2f s, the sound from %.2f s on, at %.1f dBFS\n",
              static_cast<double>(recorded.size()) / recording_rate, static_cast<double>(sound) / recording_rate,
              level);
  if (level < -50) return fail("the recording is silent");
  if (sounding < static_cast<size_t>(2 * recording_rate)) return fail("less than 2 s of sound recorded");

  // The track from 8 s before S to 8 s past where the recording's end can be.
  std::string error;
  Mp3Decoder* decoder = mp3_decoder_open_as(argv[2], recording_rate, 1, &error);
  if (!decoder) {
    std::fprintf(stderr, "recorded_music_at: %s: %s\n", argv[2], error.c_str());
    return 2;
  }
  const size_t track_first = static_cast<size_t>(std::max(0.0, from - margin) * recording_rate);
  std::vector<float> track(static_cast<size_t>(2 * margin * recording_rate) + sounding);
  size_t got = 0;
  if (mp3_decoder_seek(decoder, track_first)) {
    while (got < track.size()) {
      const size_t n = mp3_decoder_read(decoder, track.data() + got, track.size() - got);
      if (n == 0) break;
      got += n;
    }
  }
  mp3_decoder_close(decoder);
  track.resize(got);
  const double track_start = static_cast<double>(track_first) / recording_rate;

  const size_t second = static_cast<size_t>(recording_rate);
  const std::vector<float> opening(recorded.begin() + static_cast<long>(sound),
                                   recorded.begin() + static_cast<long>(sound + second));
  const Located begins = locate(opening, track, track_start, from - margin, from + margin);
  std::printf("the sound begins at %.3f s of music (correlation %.3f; next best %.3f at %.3f s); expected %.3f s\n",
              begins.at, begins.correlation, begins.other_correlation, begins.other_at, from);
  if (!clear(begins)) return fail("the sound is not the show's music around that time");
  if (std::fabs(begins.at - from) > 0.1) return fail("the sound does not begin where the show was started");

  const size_t last_second = recorded.size() - second;
  const double expected = begins.at + static_cast<double>(last_second - sound) / recording_rate;
  const std::vector<float> closing(recorded.begin() + static_cast<long>(last_second), recorded.end());
  const Located ends = locate(closing, track, track_start, expected - margin, expected + margin);
  std::printf("its last second is at %.3f s of music (correlation %.3f; next best %.3f at %.3f s); expected %.3f s\n",
              ends.at, ends.correlation, ends.other_correlation, ends.other_at, expected);
  if (!clear(ends)) return fail("the end of the recording is not the show's music around that time");
  // Gaps in the sound (an output starved on a loaded machine) put the end behind, never ahead.
  if (ends.at > expected + 0.1 || ends.at < expected - 1.0) return fail("the sound did not run on from where it began");
  return 0;
}
