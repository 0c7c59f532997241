/*
 * Prints the broken property on standard error, then aborts the process.
 */
#include <cstdio>
#include <cstdlib>

#include "property.hpp"

namespace fuzz {

void property_failed(const char* what) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
