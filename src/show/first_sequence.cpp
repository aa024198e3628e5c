// Placeholder until the first sequence lands.
#include "show/first_sequence.h"
void render_first_sequence(double) {}
void draw_floor_field(const float*, const float*) {}
