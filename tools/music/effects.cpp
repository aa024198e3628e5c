// Reverb from parallel damped combs and series all-passes (the classic Schroeder-Moorer layout), and
// a ping-pong delay with a darkening feedback path.
#include "effects.h"

#include <vector>

namespace music {
namespace {

// A feedback delay of n samples whose loop passes through a one-pole low-pass, so high frequencies
// die away faster than low ones. The length must be at least one, since run reads the buffer
// before it moves the index.
struct Comb {
  std::vector<float> buf;
  size_t idx = 0;
  double store = 0.0;
  explicit Comb(size_t n) : buf(n, 0.0f) {}
  double run(double in, double feedback, double damp) {
    const double out = buf[idx];
    // With damp at 0 the loop keeps its full brightness; nearer to 1, the store follows the output
    // more slowly and the tail gets duller.
    store = flush_tiny(out * (1.0 - damp) + store * damp);
    buf[idx] = static_cast<float>(flush_tiny(in + store * feedback));
    if (++idx == buf.size()) idx = 0;
    return out;
  }
};

// Smears the comb echoes into a denser tail. The old sample is read before its slot is
// overwritten, which is what makes the delay exactly the buffer length.
struct AllPass {
  std::vector<float> buf;
  size_t idx = 0;
  explicit AllPass(size_t n) : buf(n, 0.0f) {}
  double run(double in) {
    const double held = buf[idx];
    buf[idx] = static_cast<float>(flush_tiny(in + held * 0.5));
    if (++idx == buf.size()) idx = 0;
    return held - in;
  }
};

}  // namespace

// Both sides are fed the same mono sum; the right side's delay lines are 23 samples longer, and
// that difference alone makes the tail stereo. Frames are indexed directly, so mix must be at
// least as long as send.
void reverb(const Bus& send, Bus* mix, double size, double damp, double wet) {
  const size_t comb_lengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  const size_t allpass_lengths[4] = {556, 441, 341, 225};
  const size_t spread = 23;
  std::vector<Comb> comb_l, comb_r;
  std::vector<AllPass> ap_l, ap_r;
  for (size_t n : comb_lengths) {
    comb_l.emplace_back(n);
    comb_r.emplace_back(n + spread);
  }
  for (size_t n : allpass_lengths) {
    ap_l.emplace_back(n);
    ap_r.emplace_back(n + spread);
  }
  // A size from 0 to 1 maps to 0.70 to 0.98. It has to stay below 1, or the combs would never
  // decay.
  const double feedback = 0.7 + 0.28 * size;
  const double damping = damp * 0.4;
  const size_t predelay = static_cast<size_t>(0.02 * kRate);
  Svf low_cut;
  low_cut.set(220.0, 0.7);
  const double w1 = wet * 0.9, w2 = wet * 0.1;  // wide stereo image
  for (size_t i = 0; i < send.size(); ++i) {
    // The index is unsigned, so the subtraction is made only once the 20 ms predelay (882 samples)
    // has passed.
    const size_t j = i >= predelay ? i - predelay : 0;
    const double in_raw = i >= predelay ? (send.l[j] + send.r[j]) * 0.5 : 0.0;
    low_cut.run(in_raw);
    // The high-pass output keeps low bass out of the tail, and the small factor offsets the
    // build-up in eight resonant combs.
    const double in = low_cut.high * 0.03;
    double l = 0.0, r = 0.0;
    for (size_t k = 0; k < 8; ++k) {
      l += comb_l[k].run(in, feedback, damping);
      r += comb_r[k].run(in, feedback, damping);
    }
    for (size_t k = 0; k < 4; ++k) {
      l = ap_l[k].run(l);
      r = ap_r[k].run(r);
    }
    mix->l[i] += static_cast<float>(l * w1 + r * w2);
    mix->r[i] += static_cast<float>(r * w1 + l * w2);
  }
}

// The mono send enters the left line only, and each line feeds the other. With feedback 0.5 the
// echoes arrive left at d with gain 1, right at 2d with 0.5 and left at 3d with 0.25, before the
// tone filters. Both target buses must be at least as long as send.
void ping_pong_delay(const Bus& send, Bus* mix, Bus* reverb_send, double seconds, double feedback, double wet,
                     double reverb_amount) {
  const size_t d = static_cast<size_t>(seconds * kRate);
  std::vector<float> bl(send.size(), 0.0f), br(send.size(), 0.0f);
  Svf tone_l, tone_r;
  // These filters sit only in the feedback path, so the first echo is undulled and each later one
  // is darker.
  tone_l.set(3500.0, 0.7);
  tone_r.set(3500.0, 0.7);
  for (size_t i = 0; i < send.size(); ++i) {
    const double out_l = i >= d ? bl[i - d] : 0.0;
    const double out_r = i >= d ? br[i - d] : 0.0;
    tone_l.run(out_l);
    tone_r.run(out_r);
    bl[i] = static_cast<float>(flush_tiny((send.l[i] + send.r[i]) * 0.5 + tone_r.low * feedback));
    br[i] = static_cast<float>(flush_tiny(tone_l.low * feedback));
    mix->l[i] += static_cast<float>(out_l * wet);
    mix->r[i] += static_cast<float>(out_r * wet);
    if (reverb_send) {
      reverb_send->l[i] += static_cast<float>(out_l * wet * reverb_amount);
      reverb_send->r[i] += static_cast<float>(out_r * wet * reverb_amount);
    }
  }
}

}  // namespace music
