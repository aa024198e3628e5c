# What the three builds of the show share: the language level, the compile options and the source
# lists per platform. Included after project() by the Linux build (CMakeLists.txt), the Windows
# program (windows/CMakeLists.txt), the web edition (web/CMakeLists.txt) and the fuzz targets
# (fuzz/CMakeLists.txt, for the readers' list and the options).
get_filename_component(MARROWICK_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Contracting a*b+c into one fused operation would change the bits of the matrix results, which the
# tests and the stills compare across the three platforms.
add_compile_options(-Wall -Wextra -ffp-contract=off)
# Warnings stop the build in CI (the presets turn this on); off by default, so that a newer compiler's
# new warnings do not stop a user's build.
option(MARROWICK_WERROR "Treat compiler warnings as errors" OFF)
if(MARROWICK_WERROR)
  add_compile_options(-Werror)
endif()

# marrowick_sources(VAR PLATFORM [ROOMS room...]) sets VAR to the show's code for PLATFORM (linux,
# windows or web): every .cpp of each room of src/ (app show gpu assets audio unless told) but the
# process entry src/app/main.cpp, and the room's platform folders:
#   linux    desktop/ and desktop/linux/
#   windows  desktop/ and desktop/windows/
#   web      web/
# Whatever is put into one of those folders is built for that platform, and only there.
function(marrowick_sources out platform)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ROOMS")
  set(rooms app show gpu assets audio)
  if(arg_ROOMS)
    set(rooms ${arg_ROOMS})
  endif()
  if(platform STREQUAL "linux")
    set(folders desktop desktop/linux)
  elseif(platform STREQUAL "windows")
    set(folders desktop desktop/windows)
  elseif(platform STREQUAL "web")
    set(folders web)
  else()
    message(FATAL_ERROR "marrowick_sources: no platform '${platform}' (linux, windows or web)")
  endif()
  set(patterns)
  foreach(room ${rooms})
    list(APPEND patterns ${MARROWICK_ROOT}/src/${room}/*.cpp)
    foreach(folder ${folders})
      list(APPEND patterns ${MARROWICK_ROOT}/src/${room}/${folder}/*.cpp)
    endforeach()
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(REMOVE_ITEM sources ${MARROWICK_ROOT}/src/app/main.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The tests' helpers (tests/support), one library for the Linux tests and the Windows ones. TempDir is
# a library of its own (test_temp_dir): the benchmarks that make files use it without GoogleTest. The
# child processes and the scene fixture are POSIX and Linux-only (PLATFORM linux adds them).
function(marrowick_test_support platform)
  set(support ${MARROWICK_ROOT}/tests/support)
  add_library(test_temp_dir STATIC ${support}/temp_dir.cpp)
  target_include_directories(test_temp_dir PUBLIC ${support})
  set(sources ${support}/gl_context.cpp ${support}/stopping_loaders.cpp ${support}/music_playing.cpp)
  if(platform STREQUAL "linux")
    list(APPEND sources ${support}/child_process.cpp ${support}/scene_fixture.cpp)
  endif()
  add_library(test_support STATIC ${sources})
  target_include_directories(test_support PUBLIC ${support})
  target_compile_definitions(test_support PRIVATE MARROWICK_SOURCE_DIR="${MARROWICK_ROOT}")
  target_link_libraries(test_support PUBLIC marrowick_core test_temp_dir GTest::gtest)
endfunction()
