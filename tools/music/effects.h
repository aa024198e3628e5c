// The shared effects: a stereo plate-like reverb and a ping-pong delay, each run over a whole send bus.
#pragma once

#include "dsp.h"

namespace music {

// Adds the reverberated `send` into `mix`; `size` 0..1 sets the decay, `damp` 0..1 dulls the tail.
void reverb(const Bus& send, Bus* mix, double size, double damp, double wet);
// Adds the echoes of `send` into `mix`, alternating sides; echoes also feed `reverb_send` when given.
void ping_pong_delay(const Bus& send, Bus* mix, Bus* reverb_send, double seconds, double feedback, double wet,
                     double reverb_amount);

}  // namespace music
