# Cross-building for 64-bit Windows with Debian's mingw-w64 (the -posix compilers: the win32 threading
# variant has no std::mutex). Libraries are looked for in MARROWICK_WINDOWS_DEPS (built by
# scripts/windows.sh from Debian's sources) and in mingw's own folder (zlib: libz-mingw-w64-dev), never
# on the build machine. Programs built here run through Wine: CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_AR ${mingw_triple}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "ranlib")

set(MARROWICK_WINDOWS_DEPS "" CACHE PATH "where scripts/windows.sh installed the Windows libraries")
set(CMAKE_FIND_ROOT_PATH ${MARROWICK_WINDOWS_DEPS} /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only the Windows libraries' pkg-config files.
set(ENV{PKG_CONFIG_LIBDIR} "${MARROWICK_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Wine runs what is built here (tests through CTest); scripts/windows.sh sets WINEPREFIX and WINEDEBUG.
find_program(MARROWICK_WINE wine)
if(MARROWICK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARROWICK_WINE})
endif()
