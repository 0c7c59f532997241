#pragma once
#include "framework/app.hpp"

// The page's commands: get_port, restart_agent and open_folder. Returns false
// for any other name, which the framework then answers as not found.
bool handle_invoke(fw::Invoke& invoke);
