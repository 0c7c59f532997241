// The stand-in agent: listens on 127.0.0.1, announces its port on standard
// output as "PORT=<n>", and serves the agent's HTTP API with plausible data.
// The environment steers it (see settings.hpp) so that tests can play a slow,
// talkative, crashing or unpaired agent.
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "agent_state.hpp"
#include "api.hpp"
#include "settings.hpp"

namespace {

std::filesystem::path make_logs_dir() {
    auto dir = std::filesystem::temp_directory_path() / ("orvel-dev-agent-" + std::to_string(getuid())) / "logs";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::ofstream(dir / "agent.log", std::ios::app)
        << iso_time(std::chrono::system_clock::now()) << " stand-in agent started, pid " << getpid() << "\n";
    return dir;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void write_out(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// A process of the agent's own, as a real agent may start one: it inherits
// the agent's standard handles and group, and lives on unless ended.
void start_helper(const std::string& seconds) {
    std::string program = "sleep";
    char* argv[] = {program.data(), const_cast<char*>(seconds.c_str()), nullptr};
    pid_t pid = 0;
    if (int err = posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ); err != 0)
        std::fprintf(stderr, "dev-agent: cannot start its helper: error %d\n", err);
}

}  // namespace

int main() {
    Settings settings = settings_from_environment();
    if (settings.helper) start_helper(*settings.helper);

    if (settings.exit_after_ms) {
        std::thread([ms = *settings.exit_after_ms, code = settings.exit_code] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            std::fflush(stdout);
            _exit(code);
        }).detach();
    }

    AgentState state(settings.phase, make_logs_dir());
    httplib::Server server;
    int port = 0;
    install_api(server, state, port, settings.request_log);

    if (settings.fixed_port) {
        port = *settings.fixed_port;
        if (!server.bind_to_port("127.0.0.1", port)) {
            std::fprintf(stderr, "dev-agent: cannot listen on 127.0.0.1:%d\n", port);
            return 1;
        }
    } else {
        port = server.bind_to_any_port("127.0.0.1");
        if (port < 0) {
            std::fprintf(stderr, "dev-agent: cannot listen on 127.0.0.1\n");
            return 1;
        }
    }

    // The socket listens already: requests made right after the line queue up.
    std::thread announce([&] {
        if (settings.port_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(settings.port_delay_ms));
        write_out(settings.port_lines ? replace_all(*settings.port_lines, "{port}", std::to_string(port))
                                      : "PORT=" + std::to_string(port) + "\n");
        // Benchmarks time the hand-over from here.
        if (settings.announce_log) std::ofstream(*settings.announce_log, std::ios::app) << "PORT=" << port << "\n";
    });
    announce.detach();
    server.listen_after_bind();
    return 0;
}
