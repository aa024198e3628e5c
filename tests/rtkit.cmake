# Real-time priority from RTKit for a process that the kernel refuses it: the real rtkit-daemon on a
# private system bus (tests/with_private_rtkit.sh, which needs root and is skipped without it), a
# thread that asks for itself, and the outputs on private sound servers (tests/with_sound_server.sh).
# Label: audio-server, like the other tests that need real servers.
add_executable(rtkit_client ${CMAKE_CURRENT_SOURCE_DIR}/rtkit_client.cpp)
target_link_libraries(rtkit_client PRIVATE test_support GTest::gtest_main)

add_test(NAME rtkit_thread
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_private_rtkit.sh
          $<TARGET_FILE:rtkit_client> --gtest_filter=RealtimeFromRtkit.ThreadTheKernelRefuses
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set(rtkit_tests rtkit_thread)
foreach(server pulse pipewire)
  set(name rtkit_${server}_output)
  add_test(NAME ${name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_sound_server.sh ${server}
            ${CMAKE_CURRENT_SOURCE_DIR}/with_private_rtkit.sh
            env MARROWICK_AUDIO=${server} $<TARGET_FILE:rtkit_client> --gtest_filter=RealtimeFromRtkit.OutputThread
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  list(APPEND rtkit_tests ${name})
endforeach()
set_tests_properties(${rtkit_tests} PROPERTIES LABELS audio-server TIMEOUT 120 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
