# `cmake --workflow --preset package`: the package CPack makes of what
# `cmake --install` installs. On Linux a Debian package; other systems get
# their generator here beside it.

set(KESTREL_PACKAGE_MAINTAINER "The kestrel-extract authors <kestrel-extract@example.org>"
  CACHE STRING "Maintainer named by the package: a name and an e-mail address")
# The day of the release named in project(); the manual pages' .TH lines
# carry the same date.
set(KESTREL_RELEASE_DATE "Tue, 22 Dec 2026 00:00:00 +0000")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The kestrel-extract authors")
set(CPACK_PACKAGE_CONTACT ${KESTREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extract the program and music files of the KESTREL disk set")
# The lines of the package's long description, each under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "kestrel-extract reads the disk images kept in a D88 floppy-image file,"
  "recognises each disk of the KESTREL set (master, data and user disk) by"
  "its label, and writes the program file PROG and the numbered MUS files"
  "into the current directory, byte for byte."
  ""
  "kestrel-inspect reports what each image of a D88 file holds and what"
  "kestrel-extract would do with it.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  # What Debian asks of every package: the copyright in its machine-readable
  # form and a changelog, both in the package's documentation folder.
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${changelog} @ONLY)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${GZIP} -9nkf ${changelog}
    DEPENDS ${changelog}
    VERBATIM)
  add_custom_target(package-changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
