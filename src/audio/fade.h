// Gain ramps that take a voice's sound out and back in around a jump (a seek, a pause, a resume),
// so that the output never steps. Pure: works on blocks of interleaved float samples.
#pragma once

// Length of one ramp, out or in.
constexpr double fade_ms = 5.0;

struct Fade {
  int ramp_frames = 1;  // frames of one whole ramp
  int at = 0;           // frames into the ramp: 0 is silence, ramp_frames is full gain
  bool rising = true;   // moving towards full gain (in) or towards silence (out)
};

// A fade for an output of rate frames a second, at full gain (audible) or silent.
Fade fade_make(int rate, bool audible);
void fade_out(Fade* fade);
void fade_in(Fade* fade);
bool fade_silent(const Fade& fade);
// Frames that a fade going out still needs before it is silent; 0 when silent, -1 when not going out.
int fade_frames_to_silence(const Fade& fade);
// The gain after at frames of the ramp: a raised cosine from 0 to 1, flat at both ends.
float fade_gain(const Fade& fade);
// Scales frames of interleaved samples by the ramp and moves the ramp on by frames.
void fade_apply(Fade* fade, float* samples, int frames, int channels);
