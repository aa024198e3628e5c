# What a release holds (the install tree) and how CPack packs it: a Debian package and a tarball.
# Layout under the prefix: bin/marrowick (the launcher), lib/marrowick/marrowick (the program),
# share/marrowick/{shaders,data}, the licence and the desktop entry. The package's prefix is /usr;
# the tarball's is its own top folder, which the launcher finds relative to itself.

install(PROGRAMS packaging/marrowick.sh DESTINATION bin RENAME marrowick)
install(TARGETS marrowick RUNTIME DESTINATION lib/marrowick)
install(DIRECTORY shaders data DESTINATION share/marrowick)
# Debian looks for the licence under this name; the tarball keeps the same tree.
install(FILES LICENSE DESTINATION share/doc/marrowick RENAME copyright)
install(FILES packaging/marrowick.desktop DESTINATION share/applications)

# The manual page and the release notes, compressed as Debian wants them (gzip -9, no name or time
# inside, so the same sources give the same bytes). Made when CMake configures.
set(release_docs ${PROJECT_BINARY_DIR}/release-docs)
file(MAKE_DIRECTORY ${release_docs})
configure_file(packaging/marrowick.6.in ${release_docs}/marrowick.6 @ONLY)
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
