// The show's eleven meshes, each built by its own function.
#pragma once

#include "hidden_list.h"
#include "mesh_builder.h"

// Floor level and ceiling level of the first sequence's hall: the tile's top face and, 10 units
// higher, its underside.
constexpr double floor_top = -1.5;
constexpr double tile_underside = -2.0;
constexpr double ceiling_level = tile_underside + 10.0;
// Top of the road surfaces of the second sequence, and the ground far below them.
constexpr double road_top = -2.0;
constexpr double ground_level = -36.0;
// One point of greys.png's concrete that the light strips and beacons sample, as a plain colour under
// their own light (their material, material_strip or material_beacon, gives them that light).
constexpr Vec2 greys_white{0.875, 0.875};

// The materials of the scene shader (shaders/hex.fs), which must agree with these numbers. The hall's
// meshes are all plain.
enum Material {
  material_plain = 0,       // the texture as it is: the hall's stone; concrete at night
  material_facade = 1,      // a tower's walls: rows of windows, some lit
  material_road = 2,        // the causeways' tops, pooled with lamp light
  material_ground = 3,      // the city floor far below, with its grid of lit streets
  material_strip = 4,       // the kerbs' and the plaza's cyan light strips
  material_lamp = 5,        // the lamp posts' sodium heads
  material_beacon = 6,      // the red lights on the gate pylons
  material_ring_light = 7,  // (spare) a magenta light
  material_ring = 8,        // the rings: polished brass
  material_gate = 9,        // the plain hexagon frames: cyan neon
  material_gate_lip = 10,   // the lipped hexagon frames: magenta neon
  material_slats = 11,      // the sliding fences: painted in a run of colours
};

MeshBuilder build_floor_tile();
MeshBuilder build_columns();
MeshBuilder build_crossroad();
// Leaves out the crossroad's triangles that no camera record of the flight shows (the list in
// crossroad_hidden.txt, made by tools/hidden from the whole crossroad). False when the list was made
// for a crossroad of another triangle count, which is then left whole.
bool hide_crossroad_triangles(MeshBuilder& crossroad, const HiddenList& hidden);
MeshBuilder build_hexagon();
MeshBuilder build_hexagon2();
MeshBuilder build_slats();
MeshBuilder build_ring(int number);  // 1 to 5
