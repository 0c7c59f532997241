#pragma once
// The stand-in agent's pretend world: a phase, printers, recent jobs and a log
// folder. Shared by the server's threads.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct Job {
    std::chrono::system_clock::time_point at;
    std::string role, queue, result;
    std::string error;  // empty: none
};

class AgentState {
public:
    AgentState(std::string phase, std::filesystem::path logs_dir);

    nlohmann::json status();
    std::vector<std::string> printers() const { return printers_; }
    bool has_printer(const std::string& queue) const;
    const std::filesystem::path& logs_dir() const { return logs_dir_; }
    std::string diagnostics(int port);

    // Pairing succeeds after a short while, as a server would answer.
    void start_pairing();
    void record_test_page(const std::string& queue);

private:
    void settle();  // under the lock

    std::mutex mutex_;
    std::string phase_;
    std::chrono::steady_clock::time_point connected_at_{};
    bool pairing_ = false;
    std::chrono::system_clock::time_point last_seen_{};
    bool seen_ = false;
    std::vector<std::string> printers_;
    std::vector<Job> jobs_;  // newest first
    std::filesystem::path logs_dir_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

std::string iso_time(std::chrono::system_clock::time_point t);
