#pragma once
// What the environment asks of the stand-in agent.
#include <optional>
#include <string>

struct Settings {
    int port_delay_ms = 0;                    // DEV_AGENT_PORT_DELAY_MS
    std::optional<std::string> port_lines;    // DEV_AGENT_PORT_LINES, escapes decoded
    std::optional<int> fixed_port;            // DEV_AGENT_FIXED_PORT
    std::optional<int> exit_after_ms;         // DEV_AGENT_EXIT_AFTER_MS
    int exit_code = 0;                        // DEV_AGENT_EXIT_CODE
    std::string phase = "CONNECTED";          // DEV_AGENT_PHASE
    std::optional<std::string> request_log;   // DEV_AGENT_REQUEST_LOG
    std::optional<std::string> announce_log;  // DEV_AGENT_ANNOUNCE_LOG: a line at each write of the port
    std::optional<std::string> helper;        // DEV_AGENT_HELPER: starts `sleep <it>`, never waited for
};

Settings settings_from_environment();

// DEV_AGENT_PORT_LINES: \n, \r, \t, \\ and \xHH stand for their bytes, and
// {port} for the port listened on; written as is, with no line feed added.
std::string decode_port_lines(const std::string& text);
