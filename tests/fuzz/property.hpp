#pragma once

namespace fuzz {
// Ends the run as a finding: libFuzzer reports the input that got here.
[[noreturn]] void property_failed(const char* what);
}  // namespace fuzz
