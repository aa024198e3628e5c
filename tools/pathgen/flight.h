// The camera flight of the second sequence: a smooth curve through key points, flown at a planned
// speed, with the view aimed at what each stretch is about. Everything is in scene coordinates
// (y up) and double precision.
#pragma once

struct FlightVec {
  double x, y, z;
};

struct FlightPose {
  FlightVec eye;
  FlightVec forward;  // unit length, the viewing direction
  FlightVec up;       // unit length, perpendicular to forward
};

// The six numbers of one line of the path file: the eye in the path's frame (scene (x, y, z) stored
// as (x, -z, y)) and the three angles from which the show builds its view.
struct FlightRecord {
  double pos_x, pos_y, pos_z, rot_x, rot_y, rot_z;
};

constexpr double flight_records_per_second = 25.0;
constexpr int flight_record_count = 1500;  // 60 s; the show reads 1463

// The pose at time t (seconds since the second sequence began).
FlightPose flight_pose(double t);
// The record for a pose: the angles are solved so that the show's view matrix looks along `forward`
// with `up` up, from `eye`.
FlightRecord flight_record(const FlightPose& pose);
// The pose that record `index` shows: the one at the start of its 1/25 s.
FlightPose flight_pose_of_record(int index);
