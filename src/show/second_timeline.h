// The second sequence's camera, placements and overlay rule as pure functions of its sequence time
// (music time less 96.744, from 0): the hexagon tiles, the sliding slats, the five rings and the
// credits switch.
#pragma once

struct CameraKey;

// Index of the camera record shown at sequence_time: sequence_time * 25 truncated, at most 1999.
int camera_record_index(double sequence_time);
// The view matrix of one camera record: the record's position is in the path's frame, third axis up.
void path_camera_view(const CameraKey& key, float cam[16]);

// One tile: stored in the path's frame (third axis up) as (a, b, c), placed at (a, c, -b).
struct HexagonTile {
  float a, b, c;
  int second_mesh;  // non-zero: drawn with mesh_hexagon2, else with mesh_hexagon
};
constexpr int hexagon_tile_count = 12;
extern const HexagonTile hexagon_tiles[hexagon_tile_count];

// The texture unit of the overlay: 1 (zero) up to 47.256 s of the sequence inclusive, 2 (credits) after it.
int second_layer_at(double sequence_time);

// The slats' translation along the scene's x axis: 10 units a second towards -x.
float slat_offset(double sequence_time);

// Model matrix of ring 1 to 5: turned or pulsed about its own origin, then moved to the ring centre.
void ring_model(int ring, double sequence_time, float model[16]);
