# The Windows tests, run by CTest through Wine (scripts/windows.sh --test):
# - the readers' and matrices' own GoogleTest suites (tests/test_*.cpp), cross-built with GoogleTest
#   from Debian's sources (/usr/src/googletest, which libgtest-dev installs);
# - the real marrowick.exe under Xvfb (program.sh): its full-screen window, Escape, the end of the
#   music, its frames against the Linux frame renderer's, its line and message box for a missing or
#   damaged file, the box for music it cannot play, and its sound from a start part way (--from);
# - the WASAPI output on a private PulseAudio server (wasapi_output.cpp, wasapi.sh);
# - the release zip (windows/release.cmake), made for them: its DLL imports, stripping, GPU exports, icon,
#   notices and version (zip.sh), and the show started from the unpacked zip.
# Tests run from the repository root, where shaders/ and data/ are, as on Linux.
enable_testing()
set(googletest_source /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} googletest EXCLUDE_FROM_ALL)
# googletest names its libraries GTest::gtest and GTest::gtest_main, as the Linux tests link them.

# The tests' helpers: the same test_support as the Linux tests' (cmake/sources.cmake).
marrowick_test_support(windows)

set(windows_test_programs test_matrix test_text_numbers test_obj_mesh test_png_texture test_obj_reader test_png_decode
  test_camera_path test_shader)
foreach(name ${windows_test_programs})
  add_executable(${name} ${root}/tests/${name}.cpp)
  target_link_libraries(${name} PRIVATE test_support GTest::gtest_main)
  # The C library's conversions as C99 has them (mingw's own strtod and printf, not msvcrt's): the
  # readers' tests compare against them.
  target_compile_definitions(${name} PRIVATE MARROWICK_SOURCE_DIR="${root}" MARROWICK_BINARY_DIR="${PROJECT_BINARY_DIR}"
    __USE_MINGW_ANSI_STDIO=1)
  # One Wine start per suite; GL suites draw on the test display (DISPLAY from scripts/windows.sh).
  add_test(NAME windows_${name} COMMAND ${name} WORKING_DIRECTORY ${root})
  set_tests_properties(windows_${name} PROPERTIES LABELS windows TIMEOUT 300)
endforeach()

# The real program under Wine, each on the display that scripts/windows.sh --test starts (Xvfb 1280x720).
# The stills are compared with the Linux frame renderer's (MARROWICK_LINUX_BUILD: the Linux build folder).
set(MARROWICK_LINUX_BUILD ${root}/build CACHE PATH "the Linux build whose marrowick-frames draws the reference stills")
set(program_test ${CMAKE_CURRENT_SOURCE_DIR}/tests/program.sh $<TARGET_FILE:marrowick>)
add_test(NAME windows_program_window COMMAND ${program_test} window WORKING_DIRECTORY ${root})
add_test(NAME windows_program_end COMMAND ${program_test} end WORKING_DIRECTORY ${root})
add_test(NAME windows_program_stills
  COMMAND ${program_test} stills ${MARROWICK_LINUX_BUILD}/tools/frames/marrowick-frames 30.5 120.25 WORKING_DIRECTORY ${root})
# What the show's message boxes say, read from the box under Wine (it reads the box and closes it).
add_executable(message_box_text ${CMAKE_CURRENT_SOURCE_DIR}/tests/message_box_text.cpp)
add_test(NAME windows_program_stops COMMAND ${program_test} stops $<TARGET_FILE:message_box_text>
  WORKING_DIRECTORY ${root})
add_test(NAME windows_program_missing_music COMMAND ${program_test} missing-music $<TARGET_FILE:message_box_text>
  WORKING_DIRECTORY ${root})
# Started part way, with its sound on a private PulseAudio server (a seek made before the first sound
# must not freeze it): the server's monitor is matched against the track by recorded_music_at, cross-built.
add_executable(recorded_music_at ${root}/tests/support/recorded_music_at.cpp)
target_link_libraries(recorded_music_at PRIVATE marrowick_core)
add_test(NAME windows_program_from_40
  COMMAND ${root}/tests/with_sound_server.sh pulse ${program_test} from 40 $<TARGET_FILE:recorded_music_at>
  WORKING_DIRECTORY ${root})
# The screen is shared: one program at a time.
set_tests_properties(windows_program_window windows_program_end windows_program_stills windows_program_stops
  windows_program_missing_music windows_program_from_40 PROPERTIES LABELS windows TIMEOUT 300 RUN_SERIAL TRUE)

# The WASAPI output on a private PulseAudio server, then with none; real time, so alone.
add_executable(wasapi_output ${CMAKE_CURRENT_SOURCE_DIR}/tests/wasapi_output.cpp)
target_link_libraries(wasapi_output PRIVATE test_support GTest::gtest_main)
foreach(server_case "pulse:-*NoDevice*" "none:*NoDevice*")
  string(REPLACE ":" ";" server_case "${server_case}")
  list(GET server_case 0 server)
  list(GET server_case 1 filter)
  add_test(NAME windows_wasapi_${server}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/wasapi.sh ${server} ${MARROWICK_WINE} $<TARGET_FILE:wasapi_output>
            --gtest_filter=${filter}
    WORKING_DIRECTORY ${root})
  set_tests_properties(windows_wasapi_${server} PROPERTIES LABELS windows TIMEOUT 120 RUN_SERIAL TRUE)
endforeach()

# The release zip, made once for the tests below (the target windows_zip) and unpacked as a viewer would.
set(release_zip ${PROJECT_BINARY_DIR}/${zip_name}.zip)
set(unpacked_zip ${PROJECT_BINARY_DIR}/zip-unpacked)
add_test(NAME windows_zip_make
  COMMAND sh -c "\"$0\" --build \"$1\" --target windows_zip && rm -rf \"$2\" && mkdir -p \"$2\" && cd \"$2\" && \"$0\" -E tar xf \"$3\""
    ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${unpacked_zip} ${release_zip})
set_tests_properties(windows_zip_make PROPERTIES LABELS windows TIMEOUT 300 FIXTURES_SETUP windows_zip)
foreach(check imports stripped gpu icon notices version)
  add_test(NAME windows_zip_${check}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/zip.sh ${release_zip} ${MARROWICK_VERSION} ${check})
  set_tests_properties(windows_zip_${check} PROPERTIES LABELS windows TIMEOUT 120 FIXTURES_REQUIRED windows_zip)
endforeach()
# The show from the unpacked zip, with its stripped DLL and the zip's own shaders\ and data\.
add_test(NAME windows_zip_program_window
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/program.sh ${unpacked_zip}/${zip_name}/marrowick.exe window
  WORKING_DIRECTORY ${root})
set_tests_properties(windows_zip_program_window PROPERTIES LABELS windows TIMEOUT 300 RUN_SERIAL TRUE
  FIXTURES_REQUIRED windows_zip)
