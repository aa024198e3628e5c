// The instruments of the track: each call renders one note or one hit into a bus, with optional sends
// to the reverb and delay buses. Times are in seconds from the start of the track.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp.h"

namespace music {

// Where a voice goes: a dry bus, level, pan, and how much of it feeds the shared effects.
struct Out {
  Bus* dry = nullptr;
  Bus* reverb = nullptr;
  Bus* delay = nullptr;
  double gain = 1.0;
  double pan = 0.0;
  double reverb_send = 0.0;
  double delay_send = 0.0;
};

// Detuned saws through a slowly opening low-pass; `bright` 0..1 sets the filter.
void pad(const Out& out, double start, double hold, const std::vector<int>& notes, double bright, double attack,
         double release, double bright_end = -1.0);
// Saw and sub-sine bass with a plucked filter.
void bass(const Out& out, double start, double hold, int note, double velocity, double cutoff);
// Two slightly detuned voices of `wave` over a soft square an octave down, with delayed vibrato.
void lead(const Out& out, double start, double hold, int note, double velocity, double cutoff, Wave wave = Wave::saw);
// Short filtered saw for arpeggios.
void pluck(const Out& out, double start, int note, double velocity, double cutoff, double decay);
// Two-operator FM bell with a long ring.
void bell(const Out& out, double start, int note, double velocity, double ring);

void kick(const Out& out, double start, double velocity);
void snare(const Out& out, double start, double velocity, uint32_t seed);
// A tuned drum: a sine that settles onto `hz`, with a little stick noise.
void tom(const Out& out, double start, double hz, double velocity, uint32_t seed);
void clap(const Out& out, double start, double velocity, uint32_t seed);
void hat(const Out& out, double start, double velocity, double decay, uint32_t seed);
void crash(const Out& out, double start, double velocity, uint32_t seed);
// Noise through a band-pass that sweeps up and swells until `end`, where it stops.
void riser(const Out& out, double start, double end, double velocity, uint32_t seed);
// Noise that swells from `start` and is cut at `end`: a reversed cymbal.
void swell(const Out& out, double start, double end, double velocity, uint32_t seed);
// Band-passed noise that sweeps up and back down over `length`, passing from left to right.
void whoosh(const Out& out, double start, double length, double velocity, uint32_t seed);
// Deep falling sine with a noise burst: the hit under a big change.
void impact(const Out& out, double start, double velocity, uint32_t seed);
// The accent: clap, snare noise, a sub thump and a chord stab, all starting on the same sample.
void accent_hit(const Out& out, const Out& stab_out, double start, const std::vector<int>& stab_notes, double velocity,
                uint32_t seed);

}  // namespace music
