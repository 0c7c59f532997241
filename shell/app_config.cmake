# Turns app.json and the 32 px icon into C++ constants, so that nothing of the
# configuration is read at run time.
file(READ ${IN} json)
get_filename_component(dir ${IN} DIRECTORY)

macro(get_str var)
  string(JSON ${var} GET "${json}" ${ARGN})
endmacro()

get_str(product productName)
get_str(version version)
get_str(identifier identifier)
get_str(package packageName)
get_str(dist build frontendDist)
get_str(csp app security csp)
get_str(label app windows 0 label)
get_str(title app windows 0 title)
get_str(width app windows 0 width)
get_str(height app windows 0 height)
get_str(min_width app windows 0 minWidth)
get_str(min_height app windows 0 minHeight)
get_str(resizable app windows 0 resizable)
get_str(zoom app windows 0 zoomHotkeysEnabled)
get_str(icon bundle icon 0)
string(JSON window_count LENGTH "${json}" app windows)
if(NOT window_count EQUAL 1)
  message(FATAL_ERROR "app.json must configure exactly one window")
endif()
foreach(flag resizable zoom)
  if(${flag})
    set(${flag} true)
  else()
    set(${flag} false)
  endif()
endforeach()

file(READ ${dir}/icons/icon-32.rgba rgba HEX)
string(LENGTH "${rgba}" hex_len)
if(NOT hex_len EQUAL 8192)
  message(FATAL_ERROR "icons/icon-32.rgba must hold 32 x 32 RGBA pixels (4096 bytes)")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," rgba "${rgba}")

file(WRITE ${OUT}.tmp "// Generated from app.json and icons/icon-32.rgba; do not edit.
#pragma once
#include <cstdint>

namespace app_config {
inline constexpr const char* kProductName = \"${product}\";
inline constexpr const char* kVersion = \"${version}\";
inline constexpr const char* kIdentifier = \"${identifier}\";
inline constexpr const char* kPackageName = \"${package}\";
inline constexpr const char* kFrontendDist = \"${dist}\";
inline constexpr const char* kCsp = \"${csp}\";
inline constexpr const char* kBundleIcon = \"${icon}\";
inline constexpr const char* kWindowLabel = \"${label}\";
inline constexpr const char* kWindowTitle = \"${title}\";
inline constexpr double kWindowWidth = ${width};
inline constexpr double kWindowHeight = ${height};
inline constexpr double kWindowMinWidth = ${min_width};
inline constexpr double kWindowMinHeight = ${min_height};
inline constexpr bool kWindowResizable = ${resizable};
inline constexpr bool kWindowZoomHotkeys = ${zoom};
inline constexpr std::uint32_t kIconSize = 32;
inline constexpr std::uint8_t kIconRgba[] = {${rgba}};
}  // namespace app_config
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
