// The second sequence: a camera flying along the recorded path over the crossroad, tiles, slats and rings.
#pragma once

void render_second_sequence(double t);
void draw_path_scene(double t);
