# What a release holds (the install tree) and how CPack packs it: a Debian package and a tarball.
# Layout under the prefix: bin/marrowick (the launcher), libexec/marrowick/marrowick (the program),
# share/marrowick/{shaders,data}, the licence, the manual page, the desktop entry with its icons and
# the AppStream metadata that software centres list. The package's prefix is /usr; the tarball's is
# its own top folder, which the launcher finds relative to itself.

# The desktop entry, the metadata and the icons share one name, as AppStream wants.
set(MARROWICK_APP_ID org.example.marrowick)

# The release build (CMAKE_BUILD_TYPE Release, scripts/release.sh) is hardened as Debian builds its
# own: checked string and memory calls, and every library bound before the program starts, with the
# relocations read-only then. Neither touches floating point; the test build does without them.
target_compile_definitions(marrowick_core PRIVATE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
target_compile_definitions(marrowick PRIVATE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
target_link_options(marrowick PRIVATE $<$<CONFIG:Release>:LINKER:-z,relro,-z,now>)

install(PROGRAMS packaging/marrowick.sh DESTINATION bin RENAME marrowick)
install(TARGETS marrowick RUNTIME DESTINATION libexec/marrowick)
# Stripped (CPACK_STRIP_FILES) and without the compiler's notes, which nothing reads at run time.
install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/libexec/marrowick/marrowick\" COMMAND_ERROR_IS_FATAL ANY)")
install(DIRECTORY shaders data DESTINATION share/marrowick)
# Debian looks for the licence under this name; the tarball keeps the same tree.
install(FILES LICENSE DESTINATION share/doc/marrowick RENAME copyright)
install(FILES packaging/lintian-overrides DESTINATION share/lintian/overrides RENAME marrowick)
install(FILES packaging/${MARROWICK_APP_ID}.desktop DESTINATION share/applications)
# Made from the logo by packaging/make-icons.sh.
foreach(size 48 64 128 256)
  install(FILES packaging/icons/${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
    RENAME ${MARROWICK_APP_ID}.png)
endforeach()

# The release's date and the list of releases, from the release notes (packaging/changelog, newest
# first): each entry's trailer line carries its date, as in " -- Name <mail>  Fri, 01 Jan 2027 12:00:00 +0000".
# The manual page carries the newest date, the AppStream metadata every release, so that the same
# sources give the same files whenever they are built.
file(STRINGS packaging/changelog changelog_lines REGEX "^(marrowick \\(| -- )")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(MARROWICK_METAINFO_RELEASES "")
set(MARROWICK_RELEASE_DATE "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^marrowick \\(([^)]+)\\)")
    set(entry_version ${CMAKE_MATCH_1})
  elseif(line MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    list(FIND months ${CMAKE_MATCH_2} month)
    math(EXPR month "${month} + 1")
    if(month LESS 10)
      set(month 0${month})
    endif()
    set(entry_date ${CMAKE_MATCH_3}-${month}-${CMAKE_MATCH_1})
    if(NOT MARROWICK_RELEASE_DATE)
      set(MARROWICK_RELEASE_DATE ${entry_date})
    endif()
    string(APPEND MARROWICK_METAINFO_RELEASES "    <release version=\"${entry_version}\" date=\"${entry_date}\"/>\n")
  endif()
endforeach()
if(NOT MARROWICK_RELEASE_DATE)
  message(FATAL_ERROR "packaging/changelog: no entry with a trailer line \" -- Name <mail>  Day, DD Mon YYYY ...\"")
endif()

# The manual page and the release notes, compressed as Debian wants them (gzip -9, no name or time
# inside, so the same sources give the same bytes), and the metadata. Made when CMake configures.
set(release_docs ${PROJECT_BINARY_DIR}/release-docs)
file(MAKE_DIRECTORY ${release_docs})
configure_file(packaging/marrowick.6.in ${release_docs}/marrowick.6 @ONLY)
configure_file(packaging/${MARROWICK_APP_ID}.metainfo.xml.in ${release_docs}/${MARROWICK_APP_ID}.metainfo.xml @ONLY)
install(FILES ${release_docs}/${MARROWICK_APP_ID}.metainfo.xml DESTINATION share/metainfo)
configure_file(packaging/changelog ${release_docs}/changelog COPYONLY)
foreach(doc marrowick.6 changelog)
  execute_process(COMMAND gzip -9 -n -c ${release_docs}/${doc}
    OUTPUT_FILE ${release_docs}/${doc}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${release_docs}/marrowick.6.gz DESTINATION share/man/man6)
install(FILES ${release_docs}/changelog.gz DESTINATION share/doc/marrowick)

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME marrowick)
set(CPACK_PACKAGE_VENDOR "The Marrowick authors")
set(CPACK_PACKAGE_CONTACT "The Marrowick authors <marrowick@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show")
set(CPACK_PACKAGE_DESCRIPTION [=[
Marrowick opens a full-screen 1280x720 OpenGL window, plays its music
track and renders two timed 3D sequences clocked by the music.
Type marrowick to watch it; Escape ends it early.]=])
set(CPACK_PACKAGE_FILE_NAME marrowick-${PROJECT_VERSION}-linux-x86_64)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# marrowick_<version>_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links are found by dpkg-shlibdeps, so the list follows the code. Mesa's
# driver is loaded at run time by the GL dispatch library and is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri")

include(CPack)
