// The second sequence: a camera flying along the recorded path over the crossroad, tiles, slats and rings.
#pragma once

void render_second_sequence(double sequence_time);
void draw_path_scene(double sequence_time);
