#pragma once
// The agent's HTTP API as the page uses it, with CORS for any origin.
#include <httplib.h>

#include <optional>
#include <string>

#include "agent_state.hpp"

void install_api(httplib::Server& server, AgentState& state, const int& port,
                 const std::optional<std::string>& request_log);
