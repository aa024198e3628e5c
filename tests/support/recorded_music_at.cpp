// recorded_music_at: where in the show's music a recording of a sound output lies, for the tests that
// record a private sound server's monitor while the real program plays.
//   recorded_music_at RECORDING TRACK LOW HIGH
// RECORDING is raw 32-bit float little-endian, 48000 Hz, stereo (parecord --raw --format=float32le
// --rate=48000 --channels=2); TRACK the show's MP3, decoded by the show's own decoder. The recording is
// cross-correlated with the track from LOW - 8 to HIGH + 8 s; it prints the recording's level, the
// music time at which the recording's first sample lies by the best correlation, that correlation, and
// the best one at least 0.25 s away from it. Status 0 when the recording is heard (above -50 dBFS), its
// best match is clear (correlation at least 0.5) and lies in [LOW, HIGH]; else 1, with the reason.
// Plain C++ and the decoder only: the Windows tests cross-build it and run it under Wine.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: recorded_music_at RECORDING TRACK LOW HIGH\n");
    return 2;
  }
  const double low = std::atof(argv[3]), high = std::atof(argv[4]);

  std::vector<float> recorded;
  if (std::FILE* f = std::fopen(argv[1], "rb")) {
    float frame[2];
    while (std::fread(frame, sizeof frame, 1, f) == 1) recorded.push_back(0.5f * (frame[0] + frame[1]));
    std::fclose(f);
  } else {
    std::fprintf(stderr, "recorded_music_at: %s: cannot open\n", argv[1]);
    return 2;
  }
  double energy = 0;
  for (float s : recorded) energy += static_cast<double>(s) * s;
  const double rms = recorded.empty() ? 0 : std::sqrt(energy / recorded.size());
  const double level = rms > 0 ? 20 * std::log10(rms) : -999;
  std::printf("recording: %.2f s, level %.1f dBFS\n", static_cast<double>(recorded.size()) / recording_rate, level);
  if (recorded.size() < static_cast<size_t>(recording_rate / 2)) return fail("less than half a second recorded");
  if (level < -50) return fail("the recording is silent");

  std::string error;
  Mp3Decoder* decoder = mp3_decoder_open_as(argv[2], recording_rate, 1, &error);
  if (!decoder) {
    std::fprintf(stderr, "recorded_music_at: %s: %s\n", argv[2], error.c_str());
    return 2;
  }
  const double from = std::max(0.0, low - margin);
  const size_t from_frame = static_cast<size_t>(from * recording_rate) / factor * factor;
  std::vector<float> track(static_cast<size_t>((high + margin - from) * recording_rate) + recorded.size());
  size_t got = 0;
  if (mp3_decoder_seek(decoder, from_frame)) {
    while (got < track.size()) {
      const size_t n = mp3_decoder_read(decoder, track.data() + got, track.size() - got);
      if (n == 0) break;
      got += n;
    }
  }
  mp3_decoder_close(decoder);
  track.resize(got);
  if (track.size() < recorded.size()) return fail("the track has no music around that time");

  const std::vector<double> r = reduce(recorded), t = reduce(track);
  size_t n = 1;
  while (n < t.size() + r.size()) n <<= 1;
  std::vector<Complex> ft(n), fr(n);
  std::copy(t.begin(), t.end(), ft.begin());
  std::copy(r.begin(), r.end(), fr.begin());
  fft(ft, false);
  fft(fr, false);
  for (size_t i = 0; i < n; ++i) ft[i] *= std::conj(fr[i]);
  fft(ft, true);
  // Normalised by the energies of the recording and of the track's stretch under it at each lag.
  double r_energy = 0;
  for (double s : r) r_energy += s * s;
  std::vector<double> prefix(t.size() + 1, 0);
  for (size_t i = 0; i < t.size(); ++i) prefix[i + 1] = prefix[i] + t[i] * t[i];
  const size_t lags = t.size() - r.size() + 1;
  std::vector<double> correlation(lags);
  for (size_t lag = 0; lag < lags; ++lag) {
    const double t_energy = prefix[lag + r.size()] - prefix[lag];
    correlation[lag] = t_energy > 0 ? ft[lag].real() / n / std::sqrt(r_energy * t_energy) : 0;
  }
  const size_t best = static_cast<size_t>(std::max_element(correlation.begin(), correlation.end()) - correlation.begin());
  const double lag_seconds = static_cast<double>(factor) / recording_rate;
  const size_t apart = static_cast<size_t>(0.25 / lag_seconds);
  size_t other = best == 0 ? lags - 1 : 0;
  for (size_t lag = 0; lag < lags; ++lag) {
    const size_t distance = lag > best ? lag - best : best - lag;
    if (distance >= apart && correlation[lag] > correlation[other]) other = lag;
  }
  const double at = static_cast<double>(from_frame) / recording_rate + best * lag_seconds;
  const double other_at = static_cast<double>(from_frame) / recording_rate + other * lag_seconds;
  std::printf("best match: the recording starts at %.3f s of music (correlation %.3f); next best %.3f at %.3f s; "
              "expected in [%.3f, %.3f]\n",
              at, correlation[best], correlation[other], other_at, low, high);
  if (correlation[best] < 0.5) return fail("the recording is not the show's music around that time");
  if (at < low || at > high) return fail("the recording is not at the expected time of the music");
  return 0;
}
