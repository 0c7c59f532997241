#include "framework/process.hpp"

namespace fw::process {

std::string executable_file_name(const std::string& base) { return base; }

// The freedesktop opener hands a folder to whatever file manager the desktop uses.
std::string folder_opener() { return "xdg-open"; }

}  // namespace fw::process
