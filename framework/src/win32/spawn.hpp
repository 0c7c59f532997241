#pragma once
// The one start of a child on Windows, inside the job that ends with this
// process or outside it.
#include "framework/process.hpp"

namespace fw::process::detail {

Result<Child> start(const Command& command, bool ends_with_parent);

}  // namespace fw::process::detail
