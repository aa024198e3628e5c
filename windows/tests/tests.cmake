# The Windows tests, run by CTest through Wine (scripts/windows.sh --test):
# - the readers' and matrices' own GoogleTest suites (tests/test_*.cpp), cross-built with GoogleTest
#   from Debian's sources (/usr/src/googletest, which libgtest-dev installs);
# - the real marrowick.exe under Xvfb (program.sh): its full-screen window, Escape, the end of the
#   music, its frames against the Linux frame renderer's, its line for a missing file;
# - the WASAPI output on a private PulseAudio server (wasapi_output.cpp, wasapi.sh).
# Tests run from the repository root, where shaders/ and data/ are, as on Linux.
enable_testing()
set(googletest_source /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} googletest EXCLUDE_FROM_ALL)

add_library(test_support STATIC ${root}/tests/support/gl_context.cpp)
target_include_directories(test_support PUBLIC ${root}/tests/support)
target_link_libraries(test_support PUBLIC marrowick_core gtest)

set(windows_test_programs test_matrix test_text_numbers test_obj_mesh test_png_texture)
foreach(name ${windows_test_programs})
  add_executable(${name} ${root}/tests/${name}.cpp)
  target_link_libraries(${name} PRIVATE test_support gtest_main)
  target_compile_definitions(${name} PRIVATE MARROWICK_SOURCE_DIR="${root}" MARROWICK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # One Wine start per suite; GL suites draw on the test display (DISPLAY from scripts/windows.sh).
  add_test(NAME windows_${name} COMMAND ${name} WORKING_DIRECTORY ${root})
  set_tests_properties(windows_${name} PROPERTIES LABELS windows TIMEOUT 300)
endforeach()
