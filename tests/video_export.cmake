# The video export tests reach the frame renderer's parts and run the tool itself.
target_link_libraries(test_video_export PRIVATE marrowick_frames_parts)
add_dependencies(test_video_export marrowick-frames)
