// The instruments: subtractive voices (pad, bass, lead, pluck), an FM bell, and a drum kit made of
// sines and filtered noise.
#include "instruments.h"

#include <algorithm>
#include <cmath>

namespace music {
namespace {

// An Out with its pan gains worked out once per voice.
struct Sink {
  // Held by reference, so the Out must outlive the Sink; each voice function keeps its Sink local.
  const Out& out;
  double gl, gr;
  explicit Sink(const Out& o) : out(o) {
    pan_gains(o.pan, &gl, &gr);
    gl *= o.gain;
    gr *= o.gain;
  }
  // Pan gains are scaled so that the centre gives 1.0 on both sides and a hard pan gives about
  // 1.41 on one and 0 on the other. The sends are taken after pan and gain, so they follow the dry
  // level. The dry bus is required; the reverb and delay buses may be null.
  void put(long frame, double left, double right) const {
    const double l = left * gl, r = right * gr;
    out.dry->add(frame, l, r);
    if (out.reverb && out.reverb_send > 0.0) out.reverb->add(frame, l * out.reverb_send, r * out.reverb_send);
    if (out.delay && out.delay_send > 0.0) out.delay->add(frame, l * out.delay_send, r * out.delay_send);
  }
  void put(long frame, double v) const { put(frame, v, v); }
};

// Rises from 0 to 1 over `ramp` seconds: every voice starts through it, so none starts with a step.
double fade_in(double t, double ramp) { return t >= ramp ? 1.0 : (t <= 0.0 ? 0.0 : t / ramp); }

// Raised-cosine fade over the last `ramp` seconds of a voice that is cut rather than left to decay.
double fade_out(long frames_left, double ramp) {
  // Counts down in frames: a 3 ms ramp spans about 132 frames, so the gain is 1 until then and
  // almost 0 on the last frame.
  const double x = frames_left / (ramp * kRate);
  return x >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos(kPi * x);
}

// Turns a pitch offset into a frequency factor: 1200 cents is an octave, so 1200 gives 2 and -1200
// gives 0.5.
double cents(double c) { return std::pow(2.0, c / 1200.0); }

}  // namespace

// Each note becomes three saws, detuned and spread across the stereo field, and all of them share
// one filter per side and one envelope. The voice lasts for the hold plus the release.
void pad(const Out& out, double start, double hold, const std::vector<int>& notes, double bright, double attack,
         double release, double bright_end) {
  const Sink sink(out);
  // A negative end brightness means no sweep: the filter stays centred on bright.
  if (bright_end < 0.0) bright_end = bright;
  Adsr env{attack, 0.5, 0.85, release};
  const long first = to_sample(start);
  const long count = to_sample(env.length(hold));
  struct Voice {
    Oscillator osc;
    double hz;
    double side;  // -1 left .. +1 right
  };
  std::vector<Voice> voices;
  // The start phases depend only on the start frame and the number of notes, so rendering the same
  // score again gives the same samples.
  Noise seed(static_cast<uint32_t>(first * 2654435761u + notes.size()));
  const double detune[3] = {-9.0, 0.0, 8.0};
  const double side[3] = {-0.8, 0.0, 0.8};
  for (int note : notes) {
    for (int k = 0; k < 3; ++k) {
      Voice v;
      // Maps noise from -1..1 to a phase in 0..1; saws that all began at the same phase would add
      // up to a spike.
      v.osc.phase = 0.5 + 0.5 * seed.next();
      v.hz = midi_hz(note) * cents(detune[k]);
      v.side = side[k];
      voices.push_back(v);
    }
  }
  Svf fl, fr;
  // Unrelated notes add up in power, not in amplitude, so the level is divided by the square root
  // of their number: four notes give 0.11. The chord must hold at least one note.
  const double norm = 0.22 / std::sqrt(static_cast<double>(notes.size()));
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The filter is retuned every 16 frames, about 0.36 ms, because each set() costs a tangent.
    if ((i & 15) == 0) {
      // The brightness sweep spans the hold and then stays at its end value during the release;
      // the lower bound avoids dividing by a zero hold.
      const double u = std::min(1.0, t / std::max(hold, 0.001));
      const double b = bright + (bright_end - bright) * u;
      // The slow wobble runs on track time rather than note time, so overlapping pads move
      // together.
      const double lfo = 1.0 + 0.15 * std::sin(2.0 * kPi * 0.23 * (start + t));
      // Squaring gives finer control at the dark end: brightness 0 gives 180 Hz, 0.5 gives 1805 Hz
      // and 1 gives 6680 Hz, before the wobble.
      const double hz = (180.0 + b * b * 6500.0) * lfo;
      fl.set(hz, 0.8);
      fr.set(hz, 0.8);
    }
    double l = 0.0, r = 0.0;
    for (Voice& v : voices) {
      const double s = v.osc.next(Wave::saw, v.hz);
      // A voice at side -0.8 goes 0.9 to the left and 0.1 to the right; a centred one goes 0.5 to
      // each.
      l += s * (1.0 - v.side) * 0.5;
      r += s * (1.0 + v.side) * 0.5;
    }
    fl.run(l);
    fr.run(r);
    const double a = env.at(t, hold) * norm;
    sink.put(first + i, fl.low * a, fr.low * a);
  }
}

// A filtered saw over an unfiltered sine at the same pitch: the sine holds the low end steady
// while the filter closes on the saw.
void bass(const Out& out, double start, double hold, int note, double velocity, double cutoff) {
  const Sink sink(out);
  Adsr env{0.003, 0.25, 0.75, 0.05};
  const long first = to_sample(start);
  const long count = to_sample(env.length(hold));
  const double hz = midi_hz(note);
  Oscillator saw, sub;
  Svf f;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The note frequency is added so that the filter never closes below the fundamental. A cutoff
    // of 900 starts at 900 Hz above the note and settles 315 Hz above it.
    if ((i & 7) == 0) f.set(cutoff * (0.35 + 0.65 * std::exp(-t / 0.12)) + hz, 1.1);
    f.run(saw.next(Wave::saw, hz));
    const double s = 0.55 * f.low + 0.6 * sub.next(Wave::sine, hz);
    sink.put(first + i, s * env.at(t, hold) * velocity * 0.5);
  }
}

// Two detuned oscillators, one for each side, give the width; a square an octave lower goes
// equally into both filters and anchors the centre.
void lead(const Out& out, double start, double hold, int note, double velocity, double cutoff, Wave wave) {
  const Sink sink(out);
  Adsr env{0.012, 0.3, 0.7, 0.18};
  const long first = to_sample(start);
  const long count = to_sample(env.length(hold));
  const double hz = midi_hz(note);
  Oscillator a, b, c;
  // Starting half a cycle apart keeps the two sides from beginning as one identical wave.
  a.phase = 0.1;
  b.phase = 0.6;
  Svf fl, fr;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Vibrato begins 0.25 s into the note and reaches its full 14 cents at 0.65 s, so short notes
    // stay straight.
    const double depth = std::min(1.0, std::max(0.0, (t - 0.25) / 0.4)) * 14.0;
    const double vib = cents(depth * std::sin(2.0 * kPi * 5.3 * t));
    if ((i & 7) == 0) {
      // The filter opens at 1.4 times the cutoff and settles towards 0.6 times it.
      const double fc = cutoff * (0.6 + 0.8 * std::exp(-t / 0.2));
      fl.set(fc, 1.4);
      fr.set(fc, 1.4);
    }
    const double sa = a.next(wave, hz * vib * cents(-6.0));
    const double sb = b.next(wave, hz * vib * cents(6.0));
    const double sc = c.next(Wave::square, hz * vib * 0.5) * 0.35;
    fl.run(sa + sc);
    fr.run(sb + sc);
    const double e = env.at(t, hold) * velocity * 0.2;
    sink.put(first + i, fl.low * e, fr.low * e);
  }
}

// There is no held length: the note runs for six decay times, so a decay of 0.12 s gives 0.72 s.
void pluck(const Out& out, double start, int note, double velocity, double cutoff, double decay) {
  const Sink sink(out);
  const long first = to_sample(start);
  const long count = to_sample(decay * 6.0);
  const double hz = midi_hz(note);
  Oscillator a, b;
  // Start phases differ from note to note, so notes struck together do not spike as one.
  Noise phases(static_cast<uint32_t>(first * 2654435761u) ^ static_cast<uint32_t>(note * 40503));
  a.phase = 0.5 + 0.5 * phases.next();
  b.phase = 0.5 + 0.5 * phases.next();
  Svf f;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The filter closes twice as fast as the level falls, and ends near the fundamental, so the
    // pluck grows dull before it fades.
    if ((i & 7) == 0) f.set(hz + cutoff * std::exp(-t / (decay * 0.5)), 1.6);
    f.run(a.next(Wave::saw, hz) * 0.7 + b.next(Wave::square, hz * cents(7.0)) * 0.3);
    // The amplitude reaches exactly zero at the end of the note.
    const double tail = 1.0 - static_cast<double>(i) / count;
    const double e = fade_in(t, 0.002) * std::exp(-t / decay) * tail * velocity * 0.25;
    sink.put(first + i, f.low * e);
  }
}

// One sine modulates the phase of another at 3.5 times its frequency, which places partials
// between the harmonics; a quieter plain sine adds the octave.
void bell(const Out& out, double start, int note, double velocity, double ring) {
  const Sink sink(out);
  const long first = to_sample(start);
  const long count = to_sample(ring * 5.0);
  const double hz = midi_hz(note);
  double pc = 0.0, pm = 0.0, pm2 = 0.0;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The modulation depth falls from 2.5 to 0.3 within a fraction of the ring, so the strike is
    // bright and what remains is close to a pure tone.
    const double index = 2.2 * std::exp(-t / (ring * 0.25)) + 0.3;
    const double m = std::sin(2.0 * kPi * pm);
    const double v = std::sin(2.0 * kPi * pc + index * m) + 0.25 * std::sin(2.0 * kPi * pm2);
    pc += hz / kRate;
    pm += hz * 3.5 / kRate;
    pm2 += hz * 2.0 / kRate;
    // Dropping whole cycles leaves the sines unchanged and keeps the phases small, so precision
    // does not fade over a long ring.
    pc -= std::floor(pc);
    pm -= std::floor(pm);
    pm2 -= std::floor(pm2);
    const double tail = 1.0 - static_cast<double>(i) / count;
    sink.put(first + i, v * fade_in(t, 0.002) * std::exp(-t / ring) * tail * velocity * 0.2);
  }
}

void kick(const Out& out, double start, double velocity) {
  const Sink sink(out);
  const long first = to_sample(start);
  const long count = to_sample(0.55);
  double phase = 0.0;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The pitch drops from 466 Hz towards 46 Hz: the fastest term makes the click, the slower one
    // the punch. Phase is accumulated step by step, because multiplying a changing frequency by t
    // would bend the sweep.
    const double hz = 46.0 + 120.0 * std::exp(-t / 0.035) + 300.0 * std::exp(-t / 0.004);
    phase += hz / kRate;
    const double body = std::sin(2.0 * kPi * phase);
    const double tail = 1.0 - static_cast<double>(i) / count;
    const double e = fade_in(t, 0.0008) * std::exp(-t / 0.22) * tail;
    // The tanh flattens the peaks of the sine and adds harmonics, so the low note carries on small
    // speakers. It comes before the envelope, so the drive stays the same as the kick fades.
    sink.put(first + i, std::tanh(body * 1.4) * e * velocity * 0.8);
  }
}

void tom(const Out& out, double start, double hz, double velocity, uint32_t seed) {
  const Sink sink(out);
  const long first = to_sample(start);
  const long count = to_sample(0.6);
  Noise noise(seed);
  Svf lp;
  // The noise of the stroke is tuned with the drum: a 98 Hz tom has its low-pass at 588 Hz.
  lp.set(hz * 6.0, 0.8);
  double phase = 0.0;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The pitch starts at 1.6 times hz and drops back within a few hundredths of a second, like a
    // skin that was struck hard.
    phase += hz * (1.0 + 0.6 * std::exp(-t / 0.03)) / kRate;
    lp.run(noise.next());
    const double tail = 1.0 - static_cast<double>(i) / count;
    const double v = std::sin(2.0 * kPi * phase) * std::exp(-t / 0.2) + lp.low * std::exp(-t / 0.03) * 0.4;
    sink.put(first + i, v * fade_in(t, 0.0008) * tail * velocity * 0.55);
  }
}

void snare(const Out& out, double start, double velocity, uint32_t seed) {
  const Sink sink(out);
  const long first = to_sample(start);
  const long count = to_sample(0.4);
  Noise noise(seed);
  Svf hp, bp;
  hp.set(1800.0, 0.7);
  bp.set(5200.0, 0.9);
  double p1 = 0.0, p2 = 0.0;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The lower of the two drum tones slides from 225 Hz to 185 Hz, while the other stays at 330
    // Hz.
    p1 += (185.0 + 40.0 * std::exp(-t / 0.01)) / kRate;
    p2 += 330.0 / kRate;
    const double tone = (std::sin(2.0 * kPi * p1) + 0.5 * std::sin(2.0 * kPi * p2)) * std::exp(-t / 0.05);
    const double n = noise.next();
    // Both filters hear the same noise sample, so the rattle is one sound shaped twice rather than
    // two separate layers.
    hp.run(n);
    bp.run(n);
    const double rattle = (hp.high * 0.7 + bp.band * 0.6) * std::exp(-t / 0.11);
    const double tail = 1.0 - static_cast<double>(i) / count;
    sink.put(first + i, (tone * 0.45 + rattle) * fade_in(t, 0.0008) * tail * velocity * 0.5);
  }
}

void clap(const Out& out, double start, double velocity, uint32_t seed) {
  const Sink sink(out);
  const long first = to_sample(start);
  const long count = to_sample(0.35);
  // Separate noise for each side, together with slightly different filter centres, makes the clap
  // wide.
  Noise nl(seed), nr(seed * 7u + 1u);
  Svf fl, fr;
  fl.set(1300.0, 1.2);
  fr.set(1450.0, 1.2);
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Three quick bursts, then the tail: many hands, not quite together.
    double e = 0.0;
    // The strongest burst wins instead of the sum, so each strike peaks at the same level. Just
    // before the second strike at 11 ms, the first has fallen to about 0.16.
    for (double b : {0.0, 0.011, 0.022}) {
      if (t >= b) e = std::max(e, std::exp(-(t - b) / 0.006));
    }
    // The slower tail starts with the third strike at 0.55 and overtakes it about 4 ms later.
    if (t >= 0.022) e = std::max(e, 0.55 * std::exp(-(t - 0.022) / 0.09));
    fl.run(nl.next());
    fr.run(nr.next());
    const double tail = 1.0 - static_cast<double>(i) / count;
    const double g = e * fade_in(t, 0.0006) * tail * velocity * 0.9;
    sink.put(first + i, fl.band * g, fr.band * g);
  }
}

void hat(const Out& out, double start, double velocity, double decay, uint32_t seed) {
  const Sink sink(out);
  const long first = to_sample(start);
  // Five decay times: a decay of 0.03 s lasts 0.15 s, and an open hat of 0.22 s lasts 1.1 s.
  const long count = to_sample(decay * 5.0);
  Noise noise(seed);
  Svf hp, bp;
  hp.set(7500.0, 0.7);
  bp.set(10500.0, 1.5);
  // Six detuned squares give the metal its inharmonic ring.
  const double ratios[6] = {2.0, 3.0, 4.16, 5.43, 6.79, 8.21};
  Oscillator metal[6];
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double m = 0.0;
    // The highest of these tones is about 2600 Hz, below the 7500 Hz high-pass, so mainly their
    // upper harmonics come through.
    for (int k = 0; k < 6; ++k) m += metal[k].next(Wave::square, 317.0 * ratios[k]);
    const double n = noise.next();
    hp.run(n + m * 0.12);
    // Fed from the high-passed signal, so the band-pass adds an edge without bringing the low part
    // of the squares back.
    bp.run(hp.high);
    const double tail = 1.0 - static_cast<double>(i) / count;
    const double e = fade_in(t, 0.0005) * std::exp(-t / decay) * tail * velocity * 0.3;
    sink.put(first + i, (hp.high * 0.6 + bp.band * 0.8) * e);
  }
}

void crash(const Out& out, double start, double velocity, uint32_t seed) {
  const Sink sink(out);
  const long first = to_sample(start);
  const long count = to_sample(3.5);
  Noise nl(seed), nr(seed ^ 0x5bd1e995u);
  Svf hl, hr;
  hl.set(3800.0, 0.6);
  hr.set(4100.0, 0.6);
  const double ratios[6] = {1.0, 1.48, 1.93, 2.61, 3.37, 4.02};
  Oscillator metal[6];
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double m = 0.0;
    for (int k = 0; k < 6; ++k) m += metal[k].next(Wave::square, 583.0 * ratios[k]);
    hl.run(nl.next() + m * 0.1);
    hr.run(nr.next() + m * 0.1);
    const double tail = 1.0 - static_cast<double>(i) / count;
    // A fast part of 0.6 gives the splash and a slow part of 0.4 the wash. The squared tail is
    // down to a quarter at half time and brings the end smoothly to zero.
    const double e =
        fade_in(t, 0.001) * (0.6 * std::exp(-t / 0.08) + 0.4 * std::exp(-t / 1.1)) * tail * tail * velocity * 0.3;
    sink.put(first + i, hl.high * e, hr.high * e);
  }
}

void riser(const Out& out, double start, double end, double velocity, uint32_t seed) {
  const Sink sink(out);
  const long first = to_sample(start);
  // Both ends are rounded to frames before subtracting, so the noise stops on the frame where a
  // hit placed at end begins. If end is not after start, the loop does not run.
  const long count = to_sample(end) - first;
  Noise nl(seed), nr(seed + 99u);
  Svf fl, fr;
  for (long i = 0; i < count; ++i) {
    const double u = static_cast<double>(i) / count;
    if ((i & 15) == 0) {
      // The sweep is even in pitch, not in hertz: halfway it stands at about 1550 Hz, the
      // geometric mean of 300 and 8000.
      const double hz = 300.0 * std::pow(8000.0 / 300.0, u);
      fl.set(hz, 2.5);
      fr.set(hz * 1.07, 2.5);
    }
    fl.run(nl.next());
    fr.run(nr.next());
    // Swells as u^2 and is cut over the last 3 ms, so the hit that follows stands alone.
    const double cut = fade_out(count - i, 0.003);
    const double e = u * u * cut * velocity * 0.5;
    sink.put(first + i, fl.band * e, fr.band * e);
  }
}

// Unlike the riser, the filters stay fixed and only the level moves, so this is a growing hiss
// without a pitch.
void swell(const Out& out, double start, double end, double velocity, uint32_t seed) {
  const Sink sink(out);
  const long first = to_sample(start);
  const long count = to_sample(end) - first;
  Noise nl(seed), nr(seed + 7u);
  Svf fl, fr;
  fl.set(5000.0, 0.6);
  fr.set(5300.0, 0.6);
  for (long i = 0; i < count; ++i) {
    const double u = static_cast<double>(i) / count;
    fl.run(nl.next());
    fr.run(nr.next());
    const double cut = fade_out(count - i, 0.004);
    // The cube keeps it low for long: halfway through, the level is one eighth of its final value.
    const double e = std::pow(u, 3.0) * cut * velocity * 0.25;
    sink.put(first + i, fl.high * e, fr.high * e);
  }
}

void whoosh(const Out& out, double start, double length, double velocity, uint32_t seed) {
  const Sink sink(out);
  const long first = to_sample(start);
  const long count = to_sample(length);
  Noise nl(seed), nr(seed + 13u);
  Svf fl, fr;
  for (long i = 0; i < count; ++i) {
    const double u = static_cast<double>(i) / count;
    // One half sine drives both loudness and filter, so the sound is loudest when it is brightest,
    // at the middle.
    const double arc = std::sin(kPi * u);
    if ((i & 15) == 0) {
      const double hz = 400.0 * std::pow(10.0, arc);  // up to 4 kHz at the middle and back
      fl.set(hz, 1.8);
      fr.set(hz * 1.12, 1.8);
    }
    fl.run(nl.next());
    fr.run(nr.next());
    // The squared arc is zero at the start and almost zero at the end, so no separate fades are
    // needed.
    const double e = arc * arc * velocity * 0.4;
    // The sound travels from one side to the other as it passes.
    sink.put(first + i, fl.band * e * (1.0 - u), fr.band * e * u);
  }
}

void impact(const Out& out, double start, double velocity, uint32_t seed) {
  const Sink sink(out);
  const long first = to_sample(start);
  const long count = to_sample(3.0);
  Noise noise(seed);
  Svf lp;
  lp.set(900.0, 0.7);
  double phase = 0.0;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The boom drops from 92 Hz to 32 Hz, again by accumulated phase.
    phase += (32.0 + 60.0 * std::exp(-t / 0.15)) / kRate;
    lp.run(noise.next());
    const double tail = 1.0 - static_cast<double>(i) / count;
    const double boom = std::sin(2.0 * kPi * phase) * std::exp(-t / 0.9);
    // Low-passed noise gives the blow its body and is mostly gone after half a second, leaving the
    // boom to ring.
    const double burst = lp.low * std::exp(-t / 0.25) * 1.5;
    sink.put(first + i, (boom + burst) * fade_in(t, 0.002) * tail * velocity * 0.8);
  }
}

// Two layers begin on the same frame: a drum hit mixed through out and a chord stab through
// stab_out, each with its own pan, gain and sends.
void accent_hit(const Out& out, const Out& stab_out, double start, const std::vector<int>& stab_notes, double velocity,
                uint32_t seed) {
  const Sink sink(out);
  const long first = to_sample(start);
  const long count = to_sample(0.6);
  Noise nc(seed), ns(seed * 31u + 5u);
  Svf clap_bp, snare_hp;
  clap_bp.set(1600.0, 0.9);
  snare_hp.set(3000.0, 0.6);
  double thump = 0.0;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    clap_bp.run(nc.next());
    snare_hp.run(ns.next());
    thump += (55.0 + 95.0 * std::exp(-t / 0.03)) / kRate;
    const double tail = 1.0 - static_cast<double>(i) / count;
    // Three parts with their own decays: a clap-like snap with a short and a longer fall, a bright
    // snare hiss, and a thump sliding from 150 Hz to 55 Hz.
    const double hit = clap_bp.band * (std::exp(-t / 0.018) + 0.5 * std::exp(-t / 0.12)) * 1.2 +
                       snare_hp.high * std::exp(-t / 0.07) * 0.9 +
                       std::sin(2.0 * kPi * thump) * std::exp(-t / 0.12) * 0.9;
    sink.put(first + i, hit * fade_in(t, 0.0005) * tail * velocity * 0.7);
  }
  const Sink stab_sink(stab_out);
  // The stab: a bright saw chord whose filter snaps shut.
  const long stab_count = to_sample(0.5);
  const double norm = 0.5 / std::sqrt(static_cast<double>(stab_notes.size()));
  // Two oscillators for each note: index 2k is tuned 7 cents flat for the left, and 2k + 1 is 7
  // cents sharp for the right.
  std::vector<Oscillator> osc(stab_notes.size() * 2);
  // Spread start phases: saws that all begin together add up to one tall spike.
  Noise phases(seed ^ 0xA5A5A5A5u);
  for (Oscillator& o : osc) o.phase = 0.5 + 0.5 * phases.next();
  Svf fl, fr;
  for (long i = 0; i < stab_count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    if ((i & 7) == 0) {
      // The cutoff falls from 7700 Hz towards 700 Hz with a time constant of 60 ms, quicker than
      // the 160 ms decay of the level.
      const double fc = 700.0 + 7000.0 * std::exp(-t / 0.06);
      fl.set(fc, 1.3);
      fr.set(fc * 1.05, 1.3);
    }
    double l = 0.0, r = 0.0;
    for (size_t k = 0; k < stab_notes.size(); ++k) {
      const double hz = midi_hz(stab_notes[k]);
      l += osc[2 * k].next(Wave::saw, hz * cents(-7.0));
      r += osc[2 * k + 1].next(Wave::saw, hz * cents(7.0));
    }
    fl.run(l);
    fr.run(r);
    const double tail = 1.0 - static_cast<double>(i) / stab_count;
    const double e = fade_in(t, 0.0005) * std::exp(-t / 0.16) * tail * velocity * norm;
    stab_sink.put(first + i, fl.low * e, fr.low * e);
  }
}

}  // namespace music
