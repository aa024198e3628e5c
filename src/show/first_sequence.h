// The first sequence: three cameras over the floor field, cross-faded, overlaid and beat-accented.
#pragma once

void render_first_sequence(double music_time);
void draw_floor_field(const float view[16], const float light_position[3]);

// Puts the composite program in the state that the first sequence's last frame (96.743 s) leaves it
// in: its five uniforms as that frame sets them, and the overlays on units 3 to 5. The second sequence
// sets only "cam1", "cam2" and "layer" and draws with the "t" and "selector" that the program keeps
// (deliberate: that is how the show's second sequence looks), so whoever starts drawing in the second
// sequence goes through start_drawing_at (app/frame_loop.h), which calls this; a run from the start
// never needs it.
void carry_over_first_sequence_state();
