// Placeholder until the camera path reader lands.
#include "assets/camera_path.h"
CameraPath camera_path;
void load_camera_path() {}
const CameraKey& camera_path_record(int index) { return camera_path.keys[index]; }
