// The first sequence: three cameras over the floor field, cross-faded, overlaid and beat-accented.
#pragma once

void render_first_sequence(double music_time);
void draw_floor_field(const float view[16], const float light_position[3]);
