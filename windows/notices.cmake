# NOTICES.txt of the Windows release: the licence of every library built into marrowick.exe (and into
# libmpg123.dll beside it), each as its source gives it, taken when the zip is made:
# - GLFW, GLEW and libpng from the Debian source packages that scripts/windows.sh unpacks into
#   build-windows/deps/src (their versions from its stamp file);
# - zlib, the mingw-w64 runtime with winpthreads, and libgcc/libstdc++ from the copyright files of the
#   Debian packages that the cross compiler links them from (/usr/share/doc/PACKAGE/copyright).
# libmpg123's own licence goes into the zip as LICENSE-libmpg123.txt (windows/release.cmake).
#   cmake -DDEPS=<build-windows/deps> -DVERSION=<version> -DOUTPUT=<NOTICES.txt> -P notices.cmake

file(READ ${DEPS}/stamp stamp)

# "PACKAGE VERSION" of a Debian package installed here.
function(installed_package package out)
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
    OUTPUT_VARIABLE version RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0 OR version STREQUAL "")
    message(FATAL_ERROR "NOTICES.txt: the Debian package ${package} is not installed (scripts/windows.sh installs it)")
  endif()
  set(${out} "${package} ${version}" PARENT_SCOPE)
endfunction()

# The folder and version of a source package that scripts/windows.sh unpacked: deps/src/PACKAGE-UPSTREAM.
function(unpacked_source package out_dir out_version)
  if(NOT stamp MATCHES "(^| )${package}=([^ \n]+)")
    message(FATAL_ERROR "NOTICES.txt: ${DEPS}/stamp names no version of ${package}")
  endif()
  set(version ${CMAKE_MATCH_2})
  string(REGEX REPLACE "-[^-]*$" "" upstream "${version}")
  string(REGEX REPLACE "^[0-9]+:" "" upstream "${upstream}")
  set(${out_dir} ${DEPS}/src/${package}-${upstream} PARENT_SCOPE)
  set(${out_version} ${version} PARENT_SCOPE)
endfunction()

function(read_text file out)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "NOTICES.txt: ${file} is missing")
  endif()
  file(READ ${file} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(notices "")
# One library's section: its name, what it is in the release, where the text comes from, the text.
function(add_notice title role from text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(rule "================================================================================")
  string(APPEND notices "\n\n${rule}\n${title}\n${role}\nText from ${from}.\n${rule}\n\n${text}\n")
  set(notices "${notices}" PARENT_SCOPE)
endfunction()

unpacked_source(glfw3 glfw_dir glfw_version)
read_text(${glfw_dir}/LICENSE.md text)
add_notice("GLFW (zlib licence)" "Window, OpenGL context and input; linked into marrowick.exe."
  "LICENSE.md of Debian's source package glfw3 ${glfw_version}" "${text}")

unpacked_source(glew glew_dir glew_version)
read_text(${glew_dir}/LICENSE.txt text)
add_notice("GLEW, the OpenGL Extension Wrangler Library (modified BSD licence, MIT licence, Khronos licence)"
  "OpenGL functions; linked into marrowick.exe."
  "LICENSE.txt of Debian's source package glew ${glew_version}" "${text}")

unpacked_source(libpng1.6 png_dir png_version)
read_text(${png_dir}/LICENSE text)
add_notice("libpng (PNG Reference Library License version 2, and the libpng licence)"
  "Reads the show's pictures; linked into marrowick.exe."
  "LICENSE of Debian's source package libpng1.6 ${png_version}" "${text}")

installed_package(libz-mingw-w64-dev zlib_package)
read_text(/usr/share/doc/libz-mingw-w64-dev/copyright text)
add_notice("zlib (zlib licence)" "Compression, for libpng; linked into marrowick.exe."
  "/usr/share/doc/libz-mingw-w64-dev/copyright of the Debian package ${zlib_package}" "${text}")

installed_package(mingw-w64-x86-64-dev mingw_package)
read_text(/usr/share/doc/mingw-w64-x86-64-dev/copyright text)
add_notice("The mingw-w64 runtime and winpthreads (ZPL 2.1, MIT (expat) and other permissive licences, per file below)"
  "The C runtime's support code, linked into marrowick.exe and libmpg123.dll; winpthreads, the threads of the C++ library, linked into marrowick.exe."
  "/usr/share/doc/mingw-w64-x86-64-dev/copyright of the Debian package ${mingw_package}" "${text}")

# Of GCC's copyright file (which covers all of GCC), the part on its runtime libraries: the GPL with
# the GCC Runtime Library Exception, whose text it holds.
installed_package(g++-mingw-w64-x86-64-posix gcc_package)
read_text(/usr/share/doc/g++-mingw-w64-x86-64-posix/copyright text)
set(gcc_start "GCC is Copyright")
set(gcc_end "requirements of the license of GCC.")
string(FIND "${text}" "${gcc_start}" start)
string(FIND "${text}" "${gcc_end}" end)
if(start LESS 0 OR end LESS start)
  message(FATAL_ERROR "NOTICES.txt: /usr/share/doc/g++-mingw-w64-x86-64-posix/copyright no longer has the part "
    "from \"${gcc_start}\" to \"${gcc_end}\" (GCC's runtime libraries and their exception)")
endif()
string(LENGTH "${gcc_end}" end_length)
math(EXPR length "${end} + ${end_length} - ${start}")
string(SUBSTRING "${text}" ${start} ${length} text)
add_notice("libgcc and libstdc++ of GCC (GPL version 3 with the GCC Runtime Library Exception 3.1)"
  "The compiler's support and C++ libraries; linked into marrowick.exe (libgcc also into libmpg123.dll)."
  "/usr/share/doc/g++-mingw-w64-x86-64-posix/copyright of the Debian package ${gcc_package}, the part on GCC's runtime libraries"
  "${text}")

set(head "Marrowick ${VERSION} for Windows: notices of the libraries built into it

marrowick.exe has these libraries linked into it: GLFW, GLEW, libpng and zlib, and from the compiler
(mingw-w64 with GCC) the mingw-w64 runtime, winpthreads, libgcc and libstdc++. libmpg123.dll, the
MP3 decoder beside it, is under the GNU LGPL 2.1 (LICENSE-libmpg123.txt) and has the mingw-w64
runtime and libgcc linked into it. The show's own licence is in LICENSE.

Each library's licence follows, as its source gives it.")
set(notices "${head}${notices}")
string(REPLACE "\r\n" "\n" notices "${notices}")
string(REPLACE "\n" "\r\n" notices "${notices}")
file(WRITE ${OUTPUT} "${notices}")
