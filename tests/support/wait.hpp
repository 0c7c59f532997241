#pragma once
// Bounded waits: every wait of a test ends, generously late at worst.
#include <chrono>
#include <functional>

namespace support {

using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& condition, std::chrono::steady_clock::duration timeout = 60s);

// True once the process is neither running nor a zombie.
bool process_gone(long pid);
bool wait_gone(long pid, std::chrono::steady_clock::duration timeout = 60s);

}  // namespace support
