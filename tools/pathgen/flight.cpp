// The flight: key points with planned speeds, a centripetal Catmull-Rom curve through them, an
// arc-length table to fly it at those speeds, and aim points blended by time.
#include "flight.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

FlightVec operator+(FlightVec a, FlightVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
FlightVec operator-(FlightVec a, FlightVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
FlightVec operator*(FlightVec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(FlightVec a, FlightVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
FlightVec cross(FlightVec a, FlightVec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(FlightVec a) { return std::sqrt(dot(a, a)); }
FlightVec normalize(FlightVec a) { return a * (1.0 / length(a)); }

double smoothstep(double a, double b, double x) {
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Ken Perlin's quintic: its second derivative is also 0 at both ends, so that what it moves starts
// and stops without a jolt.
double smootherstep(double a, double b, double x) {
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * t * (t * (6 * t - 15) + 10);
}

const double pi = std::acos(-1.0);
// The angle constant of the show's view; the solved x angle must use the same one.
constexpr double angle_offset = 1.570796326794897;

// Where things stand in the scene.
const FlightVec crossing{-2.0, 0.2, 0.0};
const FlightVec ring_centre{-166.0, 7.2, -390.5};
constexpr double orbit_radius = 30.0;

struct Key {
  FlightVec point;
  double speed;  // units per second when the eye passes the point
};

// The orbit round the rings, clockwise seen from above, starting due south of them.
FlightVec orbit_point(double degrees, double height) {
  const double a = degrees * pi / 180.0;
  return {ring_centre.x + orbit_radius * std::cos(a), height, ring_centre.z + orbit_radius * std::sin(a)};
}

std::vector<Key> keys() {
  std::vector<Key> k = {
      // Low over the avenue, facing the crossing where the slats slide past.
      {{3.0, 1.2, 36.0}, 0.8},
      {{2.2, 1.7, 31.0}, 1.6},
      {{0.6, 2.9, 24.0}, 2.6},
      // Lifting over the slats and lining up with the top cell of the honeycomb wall.
      {{-2.8, 5.0, 12.0}, 6.5},
      {{-8.4, 6.8, -7.0}, 13.0},
      {{-9.6, 7.2, -22.0}, 17.0},
      {{-9.6, 7.2, -30.0}, 18.5},
      // Through the wall's top cell and the four gates, on one straight line.
      {{-9.6, 7.2, -48.0}, 20.0},
      {{-9.6, 7.2, -96.0}, 22.5},
      {{-9.6, 7.2, -144.0}, 23.0},
      {{-9.6, 7.2, -192.0}, 23.0},
      {{-9.6, 7.2, -240.0}, 23.0},
      {{-9.6, 7.2, -288.0}, 23.0},
      {{-9.6, 7.2, -336.0}, 23.0},
      {{-9.6, 7.2, -393.0}, 23.0},
      {{-9.6, 7.2, -450.0}, 21.5},
      {{-9.6, 7.3, -468.0}, 20.0},
      // A wide left turn to the west, then on towards the rings.
      {{-16.5, 7.6, -493.0}, 18.5},
      {{-36.0, 8.0, -507.0}, 17.5},
      {{-62.0, 8.6, -508.0}, 16.5},
      {{-92.0, 9.3, -496.0}, 15.0},
      {{-120.0, 9.9, -471.0}, 13.0},
      {{-142.0, 10.3, -443.0}, 10.5},
  };
  // Round the rings while the credits show.
  for (int step = 0; step <= 9; ++step)
    k.push_back({orbit_point(-90.0 - 30.0 * step, 10.4 - 0.25 * step), step == 0 ? 8.5 : 6.5});
  return k;
}

// The curve: a centripetal Catmull-Rom spline through the key points, with an arc-length table.
struct Curve {
  std::vector<FlightVec> points;  // with one extra point at each end
  std::vector<double> table_s;    // arc length at each table entry
  std::vector<double> table_u;    // global curve parameter (segment index + fraction)
  std::vector<double> key_s;      // arc length at each key point
  std::vector<double> key_t;      // time at each key point
  std::vector<double> key_v;      // speed at each key point
};

FlightVec spline(const Curve& c, double u) {
  const int segments = static_cast<int>(c.points.size()) - 3;
  int i = std::clamp(static_cast<int>(std::floor(u)), 0, segments - 1);
  const double f = u - i;
  const FlightVec p0 = c.points[i], p1 = c.points[i + 1], p2 = c.points[i + 2], p3 = c.points[i + 3];
  const double t0 = 0, t1 = t0 + std::sqrt(length(p1 - p0)), t2 = t1 + std::sqrt(length(p2 - p1)),
               t3 = t2 + std::sqrt(length(p3 - p2));
  const double t = t1 + f * (t2 - t1);
  const FlightVec a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
  const FlightVec a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
  const FlightVec a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
  const FlightVec b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
  const FlightVec b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
  return b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
}

Curve build_curve() {
  Curve c;
  const std::vector<Key> k = keys();
  c.points.push_back(k[0].point * 2 - k[1].point);
  for (const Key& key : k) c.points.push_back(key.point);
  c.points.push_back(k.back().point * 2 - k[k.size() - 2].point);
  const int segments = static_cast<int>(k.size()) - 1;
  constexpr int steps = 512;
  double s = 0;
  FlightVec previous = spline(c, 0);
  for (int i = 0; i <= segments * steps; ++i) {
    const double u = double(i) / steps;
    const FlightVec p = spline(c, u);
    s += length(p - previous);
    previous = p;
    c.table_s.push_back(s);
    c.table_u.push_back(u);
    if (i % steps == 0) c.key_s.push_back(s);
  }
  // Times at the key points: between two keys the speed changes linearly with time, so the time
  // taken is the distance over the mean of the two speeds.
  double t = 0;
  for (size_t i = 0; i < k.size(); ++i) {
    if (i > 0) t += (c.key_s[i] - c.key_s[i - 1]) / (0.5 * (k[i - 1].speed + k[i].speed));
    c.key_t.push_back(t);
    c.key_v.push_back(k[i].speed);
  }
  return c;
}

const Curve& curve() {
  static const Curve c = build_curve();
  return c;
}

// Distance flown at time t; past the last key the last speed is kept.
double distance_at(double t) {
  const Curve& c = curve();
  if (t <= 0) return c.key_v[0] * t;
  const size_t n = c.key_t.size();
  if (t >= c.key_t[n - 1]) return c.key_s[n - 1] + c.key_v[n - 1] * (t - c.key_t[n - 1]);
  const size_t i = std::upper_bound(c.key_t.begin(), c.key_t.end(), t) - c.key_t.begin() - 1;
  const double dt = t - c.key_t[i], span = c.key_t[i + 1] - c.key_t[i];
  const double a = (c.key_v[i + 1] - c.key_v[i]) / span;
  return c.key_s[i] + c.key_v[i] * dt + 0.5 * a * dt * dt;
}

// The point of the curve at arc length s; beyond either end the curve goes on straight.
FlightVec point_at(double s) {
  const Curve& c = curve();
  const double total = c.table_s.back();
  if (s <= 0) {
    const FlightVec d = normalize(spline(c, 1e-4) - spline(c, 0));
    return spline(c, 0) + d * s;
  }
  if (s >= total) {
    const double u_end = c.table_u.back();
    const FlightVec d = normalize(spline(c, u_end) - spline(c, u_end - 1e-4));
    return spline(c, u_end) + d * (s - total);
  }
  const size_t i = std::upper_bound(c.table_s.begin(), c.table_s.end(), s) - c.table_s.begin();
  const double s0 = c.table_s[i - 1], s1 = c.table_s[i];
  const double u = c.table_u[i - 1] + (c.table_u[i] - c.table_u[i - 1]) * (s - s0) / (s1 - s0);
  return spline(c, u);
}

// The curve through the keys has a kink in its curvature at every key; the flight follows it averaged
// over a window of 12 units either side (Gaussian weights), which keeps straight stretches straight and
// makes every turn ease in and out.
FlightVec smooth_point_at(double s) {
  constexpr int samples = 25;
  constexpr double reach = 12.0, sigma = 5.0;
  FlightVec sum{0, 0, 0};
  double weight = 0;
  for (int i = 0; i < samples; ++i) {
    const double d = -reach + 2 * reach * i / (samples - 1);
    const double w = std::exp(-0.5 * d * d / (sigma * sigma));
    sum = sum + point_at(s + d) * w;
    weight += w;
  }
  return sum * (1.0 / weight);
}

// At the end the eye climbs out of the city, 24 units in the last five seconds, easing in
// and out without a jolt; the scene's light fades as it rises (shaders/hex.vs), so that the show ends
// in darkness under its credits.
double climb_at(double t) { return 24.0 * smootherstep(53.8, 58.5, t); }

FlightVec eye_at(double t) { return smooth_point_at(distance_at(t)) + FlightVec{0, climb_at(t), 0}; }

// Turn rate of the heading about the vertical, radians per second (positive: turning left).
double turn_rate(double t) {
  const double h = 0.05;
  const FlightVec a = eye_at(t) - eye_at(t - h), b = eye_at(t + h) - eye_at(t);
  const double ha = std::atan2(-a.x, -a.z), hb = std::atan2(-b.x, -b.z);
  double d = hb - ha;
  while (d > pi) d -= 2 * pi;
  while (d < -pi) d += 2 * pi;
  return d / h;
}

// The bank angle: the turn rate averaged over 1.6 s, so that the roll eases in and out.
double bank_at(double t) {
  constexpr int samples = 33;
  double sum = 0;
  for (int i = 0; i < samples; ++i) sum += turn_rate(t - 0.8 + 1.6 * i / (samples - 1));
  return std::clamp(0.35 * sum / samples, -0.22, 0.22);
}

FlightVec view_direction(double t, FlightVec eye) {
  // Aim points, each with a weight that eases in and out over time.
  const double look_ahead = distance_at(t) + 26.0;
  const FlightVec ahead = smooth_point_at(look_ahead) + FlightVec{0, -1.6, 0};
  // Watching the slats: the aim drifts along the crossing with them, then hands over to the road.
  const FlightVec slats = crossing + FlightVec{-0.35 * t, 0, 0};
  // The rings, held left of the centre of the picture so that they stand right of the credits.
  const FlightVec to_rings = ring_centre - eye;
  const FlightVec across = normalize(cross(to_rings, {0, 1, 0}));
  const FlightVec rings = ring_centre - across * 7.0;

  const double w_slats = 1.0 - smoothstep(6.5, 10.5, t);
  const double w_rings = smoothstep(40.5, 46.0, t);
  const double w_ahead = (1.0 - w_slats) * (1.0 - w_rings);
  const FlightVec d =
      normalize(slats - eye) * w_slats + normalize(ahead - eye) * w_ahead + normalize(rings - eye) * w_rings;
  // As the eye climbs at the end, the view tips down past the rings onto the dark city below, so that
  // the ground fills the picture and no sky is left.
  const double tip = 1.0 * smootherstep(53.8, 58.5, t);
  return normalize(normalize(d) - FlightVec{0, tip, 0});
}

}  // namespace

FlightPose flight_pose(double t) {
  FlightPose pose;
  pose.eye = eye_at(t);
  pose.forward = view_direction(t, pose.eye);
  const FlightVec right = normalize(cross(pose.forward, {0, 1, 0}));
  const FlightVec level_up = cross(right, pose.forward);
  const double bank = bank_at(t);
  // Banking into a left turn tips the picture's top towards the left.
  const FlightVec up = level_up * std::cos(bank) - right * std::sin(bank);
  pose.up = normalize(up - pose.forward * dot(up, pose.forward));
  return pose;
}

FlightPose flight_pose_of_record(int index) { return flight_pose(index / flight_records_per_second); }

FlightRecord flight_record(const FlightPose& pose) {
  // The view's rotation has the rows right, up and back (the reverse of forward). With the show's
  // rotation Rz(c) * Ry(b) * Rx(a): row 2 is (-sin b, cos b sin a, cos b cos a) and column 0 is
  // (cos c cos b, sin c cos b, -sin b).
  const FlightVec f = pose.forward, u = normalize(pose.up);
  const FlightVec s = normalize(cross(f, u));
  const FlightVec back = f * -1.0;
  const double b = std::asin(std::clamp(-back.x, -1.0, 1.0));
  double a, c;
  if (std::cos(b) > 1e-9) {
    a = std::atan2(back.y, back.z);
    c = std::atan2(u.x, s.x);
  } else {
    // Looking straight along x: only a + c (or a - c) is fixed; take a = 0.
    a = 0;
    c = std::atan2(-s.y, u.y);
  }
  FlightRecord r;
  r.pos_x = pose.eye.x;
  r.pos_y = -pose.eye.z;
  r.pos_z = pose.eye.y;
  r.rot_x = angle_offset - a;
  r.rot_y = c;
  r.rot_z = -b;
  return r;
}
