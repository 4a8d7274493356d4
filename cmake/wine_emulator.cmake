# Runs the Windows executables of a cross build under Wine: the tests, test
# discovery and the build's own helper programs; a run that Wine failed to
# start is tried again (cmake/run_under_wine.sh.in). The Wine prefix lives in the
# build tree and is made here, at configure time, so that the first test
# discovery does not wait for it (and time out).
find_program(KESTREL_WINE wine)
if(NOT KESTREL_WINE)
  message(WARNING "wine (Debian packages wine and wine64) not found: the Windows tests cannot run here")
  return()
endif()

set(KESTREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# No Mono or Gecko (nothing here needs them, and Wine would offer to
# install them) and no Wine diagnostics among a program's output. A Western
# UTF-8 locale: Wine then gives programs the Western code page (1252), which
# holds no Japanese, so the tests show that names beyond it reach the tools
# whole; under plain C Wine itself would lose such bytes.
set(wine_environment
  LC_ALL=C.UTF-8
  WINEPREFIX=${KESTREL_WINE_PREFIX}
  WINEDEBUG=-all
  "WINEDLLOVERRIDES=mscoree,mshtml=")
set(wine_runner ${CMAKE_BINARY_DIR}/run-under-wine)
list(JOIN wine_environment "' '" quoted_environment)
set(quoted_environment "'${quoted_environment}'")
configure_file(${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh.in ${wine_runner}.in @ONLY)
file(COPY_FILE ${wine_runner}.in ${wine_runner} ONLY_IF_DIFFERENT)
file(CHMOD ${wine_runner} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(NOT EXISTS ${KESTREL_WINE_PREFIX}/system.reg)
  message(STATUS "Making the Wine prefix ${KESTREL_WINE_PREFIX}")
  execute_process(COMMAND ${wine_runner} wineboot --init RESULT_VARIABLE wineboot_status)
  # Wait for Wine's server to write the prefix out and end.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wine_environment} wineserver --wait)
  if(NOT wineboot_status EQUAL 0 OR NOT EXISTS ${KESTREL_WINE_PREFIX}/system.reg)
    message(FATAL_ERROR "wineboot could not make the Wine prefix ${KESTREL_WINE_PREFIX}")
  endif()
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_runner})
