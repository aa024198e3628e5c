// The second sequence: a camera flying along the recorded path over the crossroad, tiles, slats and rings.
#pragma once

struct CameraKey;

void render_second_sequence(double t);
void draw_path_scene(double t);

// Index of the camera record shown at time t of the sequence: t * 25 truncated, at most 1999.
int camera_record_index(double t);
// The view matrix of one camera record: the record's position is in the path's frame, third axis up.
void path_camera_view(const CameraKey& key, float cam[16]);
