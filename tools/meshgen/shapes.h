// Shapes the show's meshes are assembled from: boxes and profiles swept round an axis.
#pragma once

#include <vector>

#include "mesh_builder.h"

// An axis through a centre, with two unit vectors e1, e2 across it (e1 x e2 = axis).
struct Frame {
  Vec3 centre, axis, e1, e2;
};
Frame frame_about_x(Vec3 centre);
Frame frame_about_y(Vec3 centre);
Frame frame_about_z(Vec3 centre);

// A point of a profile: distance from the axis r, position along the axis a, and the profile's
// outward normal there (nr across, na along the axis).
struct ProfilePoint {
  double r, a, nr, na;
};
struct ProfileEdge {
  ProfilePoint from, to;
};

// Edges of a closed polygon in the (r, a) plane, listed counter-clockwise, each with its own outward
// normal (sharp corners).
std::vector<ProfileEdge> polygon_profile(const std::vector<Vec2>& points);
// A circle in the (r, a) plane, smooth, as `steps` edges.
std::vector<ProfileEdge> circle_profile(double r, double a, double radius, int steps);

struct SweepStyle {
  int sides;            // segments round the axis
  double start_angle;   // angle of the first corner, radians from e1 towards e2
  bool smooth;          // smooth normals round the axis (false: flat polygon sides)
  double u_repeats;     // texture repeats once round
  double v_unit;        // world units along the profile per texture repeat
  double v_offset = 0;  // added to every v
  bool plain = false;   // every corner samples the texture at plain_uv instead
  Vec2 plain_uv{0, 0};
};
void sweep(MeshBuilder& mesh, const Frame& frame, const std::vector<ProfileEdge>& profile, const SweepStyle& style);

// An axis-aligned box; each face is textured by projecting on its plane, `unit` world units per
// repeat. Faces whose outward normal is listed in `skip` (as -1/+1 per axis, 0 elsewhere) are left out.
void add_box(MeshBuilder& mesh, Vec3 low, Vec3 high, double unit, const std::vector<Vec3>& skip = {});
// A box whose every corner samples the texture at one point: a plain colour taken from the texture
// (used for the light strips, which sample one point of greys.png).
void add_plain_box(MeshBuilder& mesh, Vec3 low, Vec3 high, Vec2 uv, const std::vector<Vec3>& skip = {});
