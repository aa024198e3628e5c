# The audio outputs against real sound servers, each started privately for its test by
# tests/with_sound_server.sh and stopped by its process ids. Label: audio-server. They measure real
# time, so they run alone (no other test loads the machine meanwhile).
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
    set_tests_properties(${name} PROPERTIES LABELS audio-server TIMEOUT 120 RUN_SERIAL TRUE)
  endforeach()
endforeach()

# PulseAudio's deep buffer, which its output keeps when its thread cannot be real-time: here because
# the process may not have real-time priority and no RTKit answers.
add_test(NAME audio_server_pulse_pulse_deep_buffer
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_sound_server.sh pulse
          env MARROWICK_AUDIO=pulse MARROWICK_TEST_DEEP_BUFFER=1 ${CMAKE_CURRENT_SOURCE_DIR}/without_realtime.sh
          $<TARGET_FILE:audio_backends> --gtest_filter=AudioServer.PositionNeverHolds*:AudioServer.StalledServer*
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(audio_server_pulse_pulse_deep_buffer PROPERTIES LABELS audio-server TIMEOUT 120 RUN_SERIAL TRUE)

# Where in the music a recording of a server's monitor lies (the --from cases below record one).
add_executable(recorded_music_at ${CMAKE_CURRENT_SOURCE_DIR}/support/recorded_music_at.cpp)
target_link_libraries(recorded_music_at PRIVATE marrowick_core)

# The real program on each server, on a virtual display of its own: it runs, Escape ends it with 0
# and nothing printed; and with the server killed in the middle, it goes on with one line on
# standard error.
foreach(server pulse pipewire)
  foreach(mode run kill)
    set(name show_on_${server}_${mode})
    add_test(NAME ${name}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_sound_server.sh ${server}
              xvfb-run -a -s "-screen 0 1280x720x24"
              ${CMAKE_CURRENT_SOURCE_DIR}/show_on_sound_server.sh $<TARGET_FILE:marrowick> ${server} ${mode}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES LABELS audio-server TIMEOUT 120 RUN_SERIAL TRUE)
  endforeach()
endforeach()

# The real program started part way (--from S, a time in each sequence) on each output, ALSA's through
# the pulse plugin: its picture moves, the server's monitor carries the music from S on, Escape ends it
# with 0. A seek made before the first sound once froze the show here on every output.
find_package(X11 REQUIRED)
add_executable(screen_motion ${CMAKE_CURRENT_SOURCE_DIR}/support/screen_motion.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/screen_grab.cpp)
target_include_directories(screen_motion PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(screen_motion PRIVATE X11::X11)
foreach(server_case "pulse pulse" "pipewire pipewire" "pulse alsa")
  separate_arguments(server_case)
  list(GET server_case 0 server)
  list(GET server_case 1 output)
  foreach(from 40 120)
    set(name show_on_${server}_${output}_from_${from})
    add_test(NAME ${name}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_sound_server.sh ${server}
              env MARROWICK_AUDIO=${output} xvfb-run -a -s "-screen 0 1280x720x24"
              ${CMAKE_CURRENT_SOURCE_DIR}/show_on_sound_server.sh $<TARGET_FILE:marrowick> ${output} from ${from}
              $<TARGET_FILE_DIR:recorded_music_at>
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES LABELS audio-server TIMEOUT 120 RUN_SERIAL TRUE)
  endforeach()
endforeach()

# The preview player started at a time on each server: it plays on from there and Escape ends it
# (test_preview.cpp; the same case runs on the silent clock among the preview's other tests).
foreach(server pulse pipewire)
  set(name preview_on_${server}_from_a_time)
  add_test(NAME ${name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_sound_server.sh ${server}
            env MARROWICK_TEST_PREVIEW_AUDIO=${server} xvfb-run -a -s "-screen 0 1280x720x24"
            $<TARGET_FILE:test_preview> --gtest_filter=Preview.StartedAtATimeItPlaysOnFromThereAndEndsOnEscape
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS audio-server TIMEOUT 120 RUN_SERIAL TRUE)
endforeach()

# The end-to-end latency benchmark, one short run, to keep it working (its figures are not judged).
add_test(NAME bench_heard_latency_smoke COMMAND $<TARGET_FILE:bench_heard_latency> --smoke
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(bench_heard_latency_smoke PROPERTIES LABELS audio-server TIMEOUT 120 RUN_SERIAL TRUE)
