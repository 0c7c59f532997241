#pragma once
// The one start of a child on Windows, inside a job of its own that ends with
// it and with this process, or outside any job.
#include "framework/process.hpp"

namespace fw::process::detail {

// With quote_all, every argument goes in quotes on the command line.
Result<Child> start(const Command& command, bool ends_with_parent, bool quote_all = false);

}  // namespace fw::process::detail
