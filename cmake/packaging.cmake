# `cmake --workflow --preset package`: the package CPack makes of what
# `cmake --install` installs. On Linux a Debian package; on Windows
# (`cmake --workflow --preset windows`) a zip.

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
  "kestrel-extract would do with it."
  ""
  "kestrel-store puts MUS files back onto a data or user disk of the set,"
  "in a copy of the D88 file or in place.")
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
elseif(WIN32)
  # One folder: both executables, the manual pages as HTML (Windows has no
  # man), the note for Windows users, the licence and the changes.
  find_program(KESTREL_MANDOC mandoc)
  if(NOT KESTREL_MANDOC)
    message(FATAL_ERROR "mandoc not found: it renders the manual pages for the Windows zip; install the Debian "
      "package mandoc (apt-get install -y --no-install-recommends mandoc)")
  endif()
  set(man_html "")
  foreach(page IN ITEMS kestrel-extract kestrel-inspect kestrel-store)
    set(html ${PROJECT_BINARY_DIR}/man/${page}.1.html)
    add_custom_command(OUTPUT ${html}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DMANDOC=${KESTREL_MANDOC} -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}.1
              -DHTML=${html} -P ${CMAKE_CURRENT_LIST_DIR}/render_man_page.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 ${CMAKE_CURRENT_LIST_DIR}/render_man_page.cmake
      VERBATIM)
    list(APPEND man_html ${html})
  endforeach()
  add_custom_target(man-html ALL DEPENDS ${man_html})

  # The text files under .txt names and with CR LF line ends, so that a
  # double click opens them and every Notepad shows their lines.
  set(windows_texts "")
  foreach(pair IN ITEMS "cmake/README-Windows.txt|README-Windows.txt" "LICENSE|LICENSE.txt" "CHANGES|CHANGES.txt")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    set(text ${PROJECT_BINARY_DIR}/packaging/${name})
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${source} -DOUT=${text}
              -P ${CMAKE_CURRENT_LIST_DIR}/windows_text_file.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${CMAKE_CURRENT_LIST_DIR}/windows_text_file.cmake
      VERBATIM)
    list(APPEND windows_texts ${text})
  endforeach()
  add_custom_target(windows-texts ALL DEPENDS ${windows_texts})

  install(TARGETS kestrel-extract kestrel-inspect kestrel-store RUNTIME DESTINATION .)
  install(FILES ${windows_texts} ${man_html} DESTINATION .)
  # The page of the web build (`cmake --workflow --preset web`), when it has
  # been built: the same tools in a browser.
  set(KESTREL_WEB_PAGE "${PROJECT_SOURCE_DIR}/build/web/web/kestrel-web.html" CACHE FILEPATH
    "The page the Windows zip carries beside the executables")
  if(EXISTS ${KESTREL_WEB_PAGE})
    install(FILES ${KESTREL_WEB_PAGE} DESTINATION .)
  else()
    message(WARNING "${KESTREL_WEB_PAGE} not found: the zip goes without the page; build it first with "
      "cmake --workflow --preset web")
  endif()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64)
endif()

include(CPack)
