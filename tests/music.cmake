# The soundtrack's tests use the synthesiser's library (render, mastering, onset measure).
foreach(name test_music_render test_music_track)
  target_link_libraries(${name} PRIVATE music_synth)
endforeach()
