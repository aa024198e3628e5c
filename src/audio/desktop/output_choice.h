// Choosing the output and keeping to it (output_choice.cpp): the main thread's side of the outputs.
#pragma once

struct AudioSystem;

// Picks and opens the output (MARROWICK_AUDIO, else the first that opens); false when only the
// silent clock is left.
bool open_output(AudioSystem* system);
void close_output(AudioSystem* system);
// When the output has gone away: one line on standard error, then the silent clock from the frame
// being heard. Main thread, lock not held.
void check_output(AudioSystem* system);
