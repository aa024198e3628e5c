# The soundtrack's tests use the synthesiser's library (render, mastering, meters, onsets).
foreach(name test_music_render test_music_track)
  target_link_libraries(${name} PRIVATE music_synth)
endforeach()

# Each program is one CTest test (MusicRender, MusicTrack), so that the track is rendered, mastered and
# decoded once for all of its cases; GoogleTest still reports every case. One case alone:
#   build/tests/test_music_render --gtest_filter=MusicRender.MasteredLikeARelease   (from the source root)
add_test(NAME MusicRender COMMAND test_music_render)
add_test(NAME MusicTrack COMMAND test_music_track)
# The render test renders the whole track three times (all parts, the tonal parts, and again for the
# same samples): more than the suite's default limit on a busy machine or under the sanitizers.
set_tests_properties(MusicRender MusicTrack PROPERTIES
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  ENVIRONMENT "MARROWICK_BINARY_DIR=${PROJECT_BINARY_DIR}"
  TIMEOUT 1200)
