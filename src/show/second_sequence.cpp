// Placeholder until the second sequence lands.
#include "show/second_sequence.h"
void render_second_sequence(double) {}
void draw_path_scene(double) {}
