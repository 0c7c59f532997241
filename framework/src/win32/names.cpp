/*
 * The Windows names: executables end in .exe, and folders open in explorer.
 */
#include "framework/process.hpp"

namespace fw::process {

std::string executable_file_name(const std::string& base) { return base + ".exe"; }

std::string folder_opener() { return "explorer"; }

}  // namespace fw::process
