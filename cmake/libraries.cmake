# The libraries kestrel-inspect uses beyond the standard library, from
# Debian's packages: zlib (its CRC-32) and nlohmann-json (header-only).
# Debian has no zlib for emscripten: the web page's CRC-32 is the inspector's
# own (inspect/crc32_table.cpp).

# The Windows executables carry zlib inside, as they carry their runtime.
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
if(NOT EMSCRIPTEN)
  find_package(ZLIB)
endif()
if(NOT EMSCRIPTEN AND NOT ZLIB_FOUND)
  if(CMAKE_CROSSCOMPILING)
    set(zlib_package libz-mingw-w64-dev)
  else()
    set(zlib_package zlib1g-dev)
  endif()
  message(FATAL_ERROR "zlib not found: install the Debian package ${zlib_package} "
    "(apt-get install -y --no-install-recommends ${zlib_package})")
endif()

# Debian's nlohmann-json is for the build machine; its headers serve a
# cross build as well, copied apart so that the cross compiler is not
# handed the build machine's whole /usr/include.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3.10 QUIET)
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
  find_path(NLOHMANN_JSON_HEADERS nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT NLOHMANN_JSON_HEADERS)
    message(FATAL_ERROR "nlohmann-json not found: install the Debian package nlohmann-json3-dev "
      "(apt-get install -y --no-install-recommends nlohmann-json3-dev)")
  endif()
  set(copied_headers ${PROJECT_BINARY_DIR}/nlohmann-json-headers)
  file(COPY ${NLOHMANN_JSON_HEADERS}/nlohmann DESTINATION ${copied_headers})
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${copied_headers})
endif()
