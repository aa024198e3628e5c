// The recorded camera flight of the second sequence: one record per 1/25 s, read from
// "data/cameraposrot.txt" once at start-up.
#pragma once

struct CameraKey {
  float pos_x, pos_y, pos_z;  // position in the path's own frame, third axis up
  float rot_x, rot_y, rot_z;  // angles in radians
};

constexpr int camera_path_capacity = 2000;

struct CameraPath {
  CameraKey keys[camera_path_capacity];
  int count;  // records read from the file
};

extern CameraPath camera_path;

void load_camera_path();
// Record index of the table; an index past the last record read gives the last record (the camera
// holds still there).
const CameraKey& camera_path_record(int index);
