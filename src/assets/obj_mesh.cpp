// Placeholder until the OBJ reader lands.
#include "assets/obj_mesh.h"
Mesh* load_obj_mesh(const char*) { return nullptr; }
void draw_mesh(const Mesh*) {}
