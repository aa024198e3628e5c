# The preview test drives the player program itself, and lays out its strip as the player does.
add_dependencies(test_preview marrowick-preview)
target_link_libraries(test_preview PRIVATE marrowick_frames_parts)
foreach(name test_preview test_preview_parts)
  # test_mp3 (audio.cmake) brings TempDir.
  target_link_libraries(${name} PRIVATE marrowick_preview_parts test_mp3)
endforeach()
