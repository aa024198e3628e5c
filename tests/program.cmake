# The real program, end to end, on a fresh 1280x720 virtual display of its own: its full-screen
# window must not take over the screen of whoever runs the tests, nor meet another test's windows.
find_package(X11 REQUIRED)
add_executable(program_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/program_end_to_end.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/screen_grab.cpp)
target_link_libraries(program_end_to_end PRIVATE test_support GTest::gtest_main X11::X11)
target_include_directories(program_end_to_end PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(program_end_to_end PRIVATE
  MARROWICK_VERSION="${PROJECT_VERSION}"
  MARROWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  MARROWICK_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(program_end_to_end marrowick marrowick-frames)
add_test(NAME program_end_to_end
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:program_end_to_end> --gtest_filter=-WholeShow.*:OnSoundServer.*
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(program_end_to_end PROPERTIES TIMEOUT 180)
# The whole show, 155 s: label "long", so that `ctest -L long` runs it alone and `ctest -LE long`
# leaves it out. A high cost makes a parallel run start it first, beside the others.
add_test(NAME program_whole_show
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:program_end_to_end> --gtest_filter=WholeShow.*
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(program_whole_show PROPERTIES TIMEOUT 300 LABELS long COST 10000)
# On private sound servers that the test starts and stops itself (scripts/sound-server.sh): the
# signals that end the show, and a start that prints nothing where libpipewire has no configuration.
add_test(NAME program_on_sound_server
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:program_end_to_end> --gtest_filter=OnSoundServer.*
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(program_on_sound_server PROPERTIES LABELS audio-server TIMEOUT 240 RUN_SERIAL TRUE)
