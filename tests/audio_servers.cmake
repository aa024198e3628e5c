# The audio outputs against real sound servers, each started privately for its test by
# tests/with_sound_server.sh and stopped by its process ids. Label: audio-server.
add_executable(audio_backends ${CMAKE_CURRENT_SOURCE_DIR}/audio_backends.cpp)
target_link_libraries(audio_backends PRIVATE test_support test_mp3 GTest::gtest_main)

set(audio_server_cases "pulse pulse" "pulse alsa" "pipewire pipewire" "pipewire pulse")
foreach(server_case ${audio_server_cases})
  separate_arguments(server_case)
  list(GET server_case 0 server)
  list(GET server_case 1 output)
  foreach(part "working:-AudioServer.ServerKilled*" "killed:AudioServer.ServerKilled*")
    string(REPLACE ":" ";" part "${part}")
    list(GET part 0 part_name)
    list(GET part 1 filter)
    set(name audio_server_${server}_${output}_${part_name})
    add_test(NAME ${name}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_sound_server.sh ${server}
              env MARROWICK_AUDIO=${output} $<TARGET_FILE:audio_backends> --gtest_filter=${filter}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES LABELS audio-server TIMEOUT 120)
  endforeach()
endforeach()
