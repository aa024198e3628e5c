# The real program, end to end, on a fresh 1280x720 virtual display of its own: its full-screen
# window must not take over the screen of whoever runs the tests, nor meet another test's windows.
add_executable(program_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/program_end_to_end.cpp)
target_link_libraries(program_end_to_end PRIVATE test_support GTest::gtest_main)
target_compile_definitions(program_end_to_end PRIVATE
  MARROWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  MARROWICK_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(program_end_to_end marrowick)
add_test(NAME program_end_to_end
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:program_end_to_end>
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(program_end_to_end PROPERTIES TIMEOUT 180)
