# What the cross build takes from Debian in source or header form, since
# Debian ships no mingw-w64 builds of these libraries:
# - nlohmann-json: header only; its directory alone, not the host's /usr/include
# - GoogleTest: the sources in /usr/src/googletest (googletest package)
# - Brotli's decoder, and its encoder for the tests' fixtures: Debian's source
#   package (`apt-get source brotli`, done by scripts/setup.sh), compiled here
#   from its C sources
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
# The common part once, so that a test linking both halves gets it once.
file(GLOB brotli_common_sources ${BROTLI_SOURCE_DIR}/c/common/*.c)
add_library(brotlicommon STATIC ${brotli_common_sources})
target_include_directories(brotlicommon SYSTEM PUBLIC ${BROTLI_SOURCE_DIR}/c/include)
file(GLOB brotli_dec_sources ${BROTLI_SOURCE_DIR}/c/dec/*.c)
add_library(brotlidec STATIC ${brotli_dec_sources})
# Only the tests compress; nothing shipped links the encoder.
file(GLOB brotli_enc_sources ${BROTLI_SOURCE_DIR}/c/enc/*.c)
add_library(brotlienc STATIC EXCLUDE_FROM_ALL ${brotli_enc_sources})
foreach(part brotlicommon brotlidec brotlienc)
  target_compile_options(${part} PRIVATE -w)
endforeach()
target_link_libraries(brotlidec PUBLIC brotlicommon)
target_link_libraries(brotlienc PUBLIC brotlicommon)
