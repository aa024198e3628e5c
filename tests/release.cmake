# Tests of the releases that scripts/release.sh puts in dist/ (label "release"). Each group needs one
# release file and is counted as skipped, saying which, when dist/ does not have it. Each runs on a
# virtual display of its own, for the windows.
add_executable(release_packages ${CMAKE_CURRENT_SOURCE_DIR}/release_packages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/release_web.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/release_support.cpp)
target_link_libraries(release_packages PRIVATE test_support GTest::gtest)
target_compile_definitions(release_packages PRIVATE
  MARROWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  MARROWICK_VERSION="${PROJECT_VERSION}")
set(deb marrowick_${PROJECT_VERSION}_amd64.deb)
set(tarball marrowick-${PROJECT_VERSION}-linux-x86_64.tar.gz)
foreach(group "DebPackage:${deb}" "Tarball:${tarball}" "Checksums:SHA256SUMS"
    "Releases/Launcher:${tarball}" "WebZip:marrowick-web-${PROJECT_VERSION}.zip")
  string(REPLACE ":" ";" group ${group})
  list(GET group 0 filter)
  list(GET group 1 needs)
  string(REPLACE "/" "_" test_name "release_${filter}")
  add_test(NAME ${test_name}
    COMMAND xvfb-run -a -s "-screen 0 1280x720x24"
      $<TARGET_FILE:release_packages> --needs=${needs} --gtest_filter=${filter}.*
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(${test_name} PROPERTIES LABELS release TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
# The Windows zip (windows/release.cmake), by windows/tests/zip.sh: the DLLs its programs import, their
# stripping, the GPU exports, the icon, the notices, and the version against this project's.
foreach(check imports stripped gpu icon notices version)
  add_test(NAME release_WindowsZip_${check}
    COMMAND ${PROJECT_SOURCE_DIR}/windows/tests/zip.sh dist/marrowick-${PROJECT_VERSION}-windows-x86_64.zip
      ${PROJECT_VERSION} ${check}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(release_WindowsZip_${check} PROPERTIES LABELS release TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()
