// The crossroad's hidden triangles: the list that tools/hidden writes (tools/meshgen/crossroad_hidden.txt)
// of the triangles that no camera record of the flight shows, which meshgen leaves out.
#pragma once

#include <string>
#include <vector>

struct HiddenList {
  int triangles = 0;                        // the whole crossroad's count when the list was made
  std::vector<std::pair<int, int>> ranges;  // first and last triangle, in order, not overlapping
};

// Reads the list at `path`: lines of "#" comments, one "triangles N", then "FIRST LAST" ranges in
// order. False with a message that names the file and the line on anything else.
bool read_hidden_list(const std::string& path, HiddenList* list, std::string* error);
