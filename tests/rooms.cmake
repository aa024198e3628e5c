# The rooms of src/: every include points down or stays in its room, and none forms a circle.
add_test(NAME src_rooms COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-rooms.sh ${PROJECT_SOURCE_DIR}/src)
