// The recorded camera flight of the second sequence: one record per 1/25 s, read from
// "data/cameraposrot.txt" once at start-up with the other assets. The readers report errors to their
// caller; what to do with them is the caller's.
#pragma once

#include <string>
#include <string_view>

struct CameraKey {
  float pos_x, pos_y, pos_z;  // position in the path's own frame, third axis up
  float rot_x, rot_y, rot_z;  // angles in radians
};

constexpr int camera_path_capacity = 2000;
constexpr const char* camera_path_file = "data/cameraposrot.txt";

struct CameraPath {
  CameraKey keys[camera_path_capacity];
  int count;  // records read from the file
};

extern CameraPath camera_path;

// Fills the table from a file's text, one record a line. A line with fewer than six numbers (a blank
// line too), one longer than 298 characters or a number that is not finite sets error to
// "<path>:<line>: <problem>". Lines after the capacity are not read and set warning to one line
// naming the file; otherwise warning is emptied.
bool parse_camera_path(std::string_view text, const char* path, CameraPath* table, std::string* error,
                       std::string* warning);

// Reads the file at path and fills the table, as parse_camera_path does; a file that cannot be read
// sets error to the line that names it.
bool read_camera_path(const char* path, CameraPath* table, std::string* error, std::string* warning);
// Record index of the table; an index past the last record read gives the last record (the camera
// holds still there).
const CameraKey& camera_path_record(int index);
