# The Windows release, marrowick-<version>-windows-x86_64.zip (scripts/release.sh makes it with
# `cmake --build build-windows/marrowick --target windows_zip`): the program, the libmpg123 DLL with its
# licence, shaders/, data/, LICENSE, NOTICES.txt (the licences of the libraries built in, notices.cmake)
# and a short README.txt, in one top folder. The DLL goes in stripped, as the program is linked (-s):
# without its symbols and debugging sections. windows/tests/zip.sh checks the zip.
file(READ ${MARROWICK_WINDOWS_DEPS}/../stamp deps_stamp)
string(REGEX REPLACE ".*mpg123=([^ \n]+).*" "\\1" MPG123_VERSION "${deps_stamp}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
set(zip_name marrowick-${MARROWICK_VERSION}-windows-x86_64)
get_filename_component(mpg123_dll_name ${MPG123_DLL} NAME)
set(stage ${CMAKE_CURRENT_BINARY_DIR}/zip/${zip_name})
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_CURRENT_BINARY_DIR}/zip ${CMAKE_CURRENT_BINARY_DIR}/${zip_name}.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:marrowick> ${root}/LICENSE
          ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${stage}/
  COMMAND ${CMAKE_STRIP} --strip-all -o ${stage}/${mpg123_dll_name} ${MPG123_DLL}
  COMMAND ${CMAKE_COMMAND} -DDEPS=${MARROWICK_WINDOWS_DEPS}/.. -DVERSION=${MARROWICK_VERSION}
          -DOUTPUT=${stage}/NOTICES.txt -P ${CMAKE_CURRENT_SOURCE_DIR}/notices.cmake
  COMMAND ${CMAKE_COMMAND} -E copy ${MARROWICK_WINDOWS_DEPS}/COPYING.mpg123 ${stage}/LICENSE-libmpg123.txt
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${root}/shaders ${stage}/shaders
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${root}/data ${stage}/data
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_CURRENT_BINARY_DIR}/zip
          ${CMAKE_COMMAND} -E tar cf ../${zip_name}.zip --format=zip ${zip_name}
  DEPENDS marrowick ${CMAKE_CURRENT_SOURCE_DIR}/notices.cmake
  COMMENT "Windows release ${zip_name}.zip")
