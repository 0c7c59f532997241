#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "framework/result.hpp"

namespace fw {

// Runs f on a new thread with the given stack size and name, and waits for it.
// Fails, with the system's error, only when the thread cannot be started.
Result<void> run_on_thread(const std::string& name, std::size_t stack_size, std::function<void()> f);

}  // namespace fw
