// The show's constant tables and numbers as published, typed in once for every test that checks
// against them: the timelines' tests compare the show's own tables with these, and the draw and
// scene tests build what they expect from them. They are kept apart from src/show on purpose: a
// mistyped value in the show is caught only by a statement that does not share its source.
#pragma once

// The first sequence's 30 beats (selector 3 inside each, open at both ends), in six groups of five.
struct PublishedBeat {
  double start, end;
};
inline constexpr int published_beat_count = 30;
inline constexpr PublishedBeat published_beats[published_beat_count] = {
    {49.192, 49.546}, {49.873, 50.133}, {50.488, 50.69},  {51.094, 51.344}, {51.738, 52.026}, {56.717, 56.977},
    {57.38, 57.563},  {57.976, 58.168}, {58.611, 58.774}, {59.255, 59.408}, {64.203, 64.433}, {64.846, 65.048},
    {65.442, 65.615}, {66.058, 66.259}, {66.701, 66.923}, {71.627, 71.887}, {72.281, 72.502}, {72.867, 73.05},
    {73.53, 73.713},  {74.116, 74.337}, {79.092, 79.284}, {79.746, 79.909}, {80.322, 80.495}, {80.954, 81.146},
    {81.569, 81.79},  {86.536, 86.757}, {87.18, 87.362},  {87.804, 87.929}, {88.4, 88.612},   {89.035, 89.256},
};

// The second sequence, in its own time (music time less second_sequence_start):
// the 12 hexagon tiles as stored rows (a, b, c), each placed in the scene at (a, c, -b) and drawn with
// mesh_hexagon2 when second_mesh, else mesh_hexagon;
struct PublishedTile {
  float a, b, c;
  bool second_mesh;
};
inline constexpr int published_tile_count = 12;
inline constexpr PublishedTile published_tiles[published_tile_count] = {
    {0, 48, 0, false},         {-1.39f, 48, 2.4f, false}, {-4.1f, 48, 2.4f, false},  {-5.57f, 48, 0, false},
    {-8.35f, 48, 0, true},     {-9.8f, 48, 2.4f, true},   {-8.31f, 48, 4.8f, true},  {-9.6f, 48, 7.2f, true},
    {-9.6f, 144, 7.2f, false}, {-9.6f, 240, 7.2f, true},  {-9.6f, 336, 7.2f, false}, {-9.6f, 450, 7.2f, false},
};
// the five rings turn (1 about z, 2 about x) or pulse (3 with the sine, 4 the cosine, 5 the sine a
// phase later, each 0.75 + 0.25 * wave) about their centre;
inline constexpr float published_ring_centre[3] = {-166.0f, 7.2f, -390.5f};
inline constexpr float published_pulse_base = 0.75f, published_pulse_depth = 0.25f;
inline constexpr float published_ring5_phase = 0.785375f;
// the slats slide along x at this many units a second;
inline constexpr double published_slat_speed = -10.0;
// the overlay shows zero.png up to this time inclusive, the credits after it.
inline constexpr double published_credits_after = 47.256;
