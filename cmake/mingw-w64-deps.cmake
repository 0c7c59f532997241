# What the cross build takes from Debian in source or header form, since
# Debian ships no mingw-w64 builds of these libraries:
# - nlohmann-json: header only; its directory alone, not the host's /usr/include
# - GoogleTest: the sources in /usr/src/googletest (googletest package)
# - Brotli's decoder: Debian's source package (`apt-get source brotli`, done by
#   scripts/setup.sh), compiled here from its C sources
enable_language(C)

set(NLOHMANN_JSON_DIR /usr/include/nlohmann CACHE PATH "nlohmann-json's header folder")
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
file(GLOB brotli_candidates LIST_DIRECTORIES true /usr/src/brotli-*)
list(SORT brotli_candidates)
list(POP_BACK brotli_candidates brotli_default)
set(BROTLI_SOURCE_DIR "${brotli_default}" CACHE PATH "Brotli's sources (Debian source package)")

set(nlohmann_root ${CMAKE_BINARY_DIR}/_deps/nlohmann-json/include)
file(MAKE_DIRECTORY ${nlohmann_root})
if(NOT EXISTS ${nlohmann_root}/nlohmann)
  file(CREATE_LINK ${NLOHMANN_JSON_DIR} ${nlohmann_root}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_root})

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)

if(NOT EXISTS ${BROTLI_SOURCE_DIR}/c/dec/decode.c)
  message(FATAL_ERROR "Brotli's sources not found (BROTLI_SOURCE_DIR=${BROTLI_SOURCE_DIR}); "
                      "scripts/setup.sh fetches them into /usr/src")
endif()
file(GLOB brotli_sources ${BROTLI_SOURCE_DIR}/c/common/*.c ${BROTLI_SOURCE_DIR}/c/dec/*.c)
add_library(brotlidec STATIC ${brotli_sources})
target_include_directories(brotlidec SYSTEM PUBLIC ${BROTLI_SOURCE_DIR}/c/include)
target_compile_options(brotlidec PRIVATE -w)
