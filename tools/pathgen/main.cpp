// pathgen: writes the camera flight of the second sequence, one record per 1/25 s.
// Usage: pathgen [output file], data/cameraposrot.txt by default; --plan prints the timing instead.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "flight.h"

// Both modes walk the same record indices through flight_pose_of_record. The plan mode returns
// before any file is opened, so it leaves existing path data untouched.
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--plan") == 0) {
    for (int i = 0; i < flight_record_count; i += 25) {
      // One line per 25 records, so one per second. The speed is the straight distance to the next
      // record's eye times 25 steps per second; a gap of 0.2 prints as 5.00. The last i is 1475,
      // so i + 1 stays inside the table.
      const FlightPose p = flight_pose_of_record(i), q = flight_pose_of_record(i + 1);
      const double dx = q.eye.x - p.eye.x, dy = q.eye.y - p.eye.y, dz = q.eye.z - p.eye.z;
      std::printf("t %5.1f  eye %8.2f %6.2f %8.2f  fwd %6.3f %6.3f %6.3f  up %6.3f %6.3f %6.3f  speed %5.2f\n",
                  i / flight_records_per_second, p.eye.x, p.eye.y, p.eye.z, p.forward.x, p.forward.y, p.forward.z,
                  p.up.x, p.up.y, p.up.z, 25.0 * std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return 0;
  }
  const std::string path = argc > 1 ? argv[1] : "data/cameraposrot.txt";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "%s: cannot write the file\n", path.c_str());
    return 1;
  }
  for (int i = 0; i < flight_record_count; ++i) {
    const FlightRecord r = flight_record(flight_pose_of_record(i));
    std::fprintf(file, "%.6f %.6f %.6f %.6f %.6f %.6f\n", r.pos_x, r.pos_y, r.pos_z, r.rot_x, r.rot_y, r.rot_z);
  }
  // Buffered lines may reach the disk only here, so a full disk can show up after the last fprintf
  // has returned.
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "%s: cannot write the file\n", path.c_str());
    return 1;
  }
  std::printf("%s: %d records\n", path.c_str(), flight_record_count);
  return 0;
}
