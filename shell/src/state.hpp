#pragma once
// The two values the shell shares between the main thread, the readers and the
// watchers. Copies share one lock and one value; each lock guards only its own
// value, and nothing ever holds both.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "framework/process.hpp"

template <class T>
struct Locked {
    std::mutex mutex;
    T value{};
};

// The agent's loopback HTTP port; 0 until the agent has reported one.
struct PortState {
    std::shared_ptr<Locked<std::uint16_t>> shared = std::make_shared<Locked<std::uint16_t>>();
};

// The running agent, or none.
struct AgentProcessState {
    std::shared_ptr<Locked<std::optional<fw::process::Child>>> shared =
        std::make_shared<Locked<std::optional<fw::process::Child>>>();
};
