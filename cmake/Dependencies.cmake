# The libraries built by scripts/deps/build-deps.sh (found through
# PATHMENDER_DEPS_PREFIXES in the toolchain's search roots) and Debian's
# MinGW zlib, as imported targets.

# What was found is cached; dependencies rebuilt into new prefixes (a changed
# flag or patch) must be searched for again, or the old builds stay in use.
if(NOT "${PATHMENDER_DEPS_PREFIXES}" STREQUAL "${PATHMENDER_DEPS_FOUND_IN}")
  foreach(found PCRE2_INCLUDE_DIR PCRE2_16_LIBRARY MINIZIP_INCLUDE_DIR MINIZIP_LIBRARY CURL_INCLUDE_DIR CURL_LIBRARY
                GTest_DIR ZLIB_INCLUDE_DIR ZLIB_LIBRARY ZLIB_LIBRARY_RELEASE ZLIB_LIBRARY_DEBUG)
    unset(${found} CACHE)
  endforeach()
  set(PATHMENDER_DEPS_FOUND_IN "${PATHMENDER_DEPS_PREFIXES}" CACHE INTERNAL "the prefixes the dependencies were found in")
endif()

find_path(PCRE2_INCLUDE_DIR pcre2.h REQUIRED)
find_library(PCRE2_16_LIBRARY pcre2-16 REQUIRED)
add_library(PCRE2::pcre2-16 STATIC IMPORTED)
set_target_properties(PCRE2::pcre2-16 PROPERTIES
  IMPORTED_LOCATION ${PCRE2_16_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${PCRE2_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS "PCRE2_STATIC;PCRE2_CODE_UNIT_WIDTH=16")

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

find_path(MINIZIP_INCLUDE_DIR minizip/zip.h REQUIRED)
find_library(MINIZIP_LIBRARY minizip REQUIRED)
add_library(minizip::minizip STATIC IMPORTED)
set_target_properties(minizip::minizip PROPERTIES
  IMPORTED_LOCATION ${MINIZIP_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${MINIZIP_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

find_path(CURL_INCLUDE_DIR curl/curl.h REQUIRED)
find_library(CURL_LIBRARY NAMES curl libcurl REQUIRED)
add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION ${CURL_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${CURL_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "ws2_32;advapi32;crypt32;bcrypt")

if(BUILD_TESTING)
  find_package(GTest CONFIG REQUIRED)
endif()

# nlohmann/json from Debian's header-only package, copied so the cross
# compiler sees it without the host's other headers.
set(NLOHMANN_JSON_SOURCE /usr/include/nlohmann)
if(NOT EXISTS ${NLOHMANN_JSON_SOURCE}/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
file(COPY ${NLOHMANN_JSON_SOURCE} DESTINATION ${CMAKE_BINARY_DIR}/third_party/include)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third_party/include)
