#include "agent_state.hpp"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <sstream>

namespace {

using namespace std::chrono;
constexpr auto kPairingTakes = milliseconds(1500);
constexpr std::size_t kJobsKept = 10;

}  // namespace

// Formats in UTC with millisecond precision; a time 1234 ms after a whole minute ends in
// ":01.234Z".
std::string iso_time(system_clock::time_point t) {
    auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    auto secs = std::time_t(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    char out[40];
    std::snprintf(out, sizeof out, "%s.%03dZ", buf, int(ms % 1000));
    return out;
}

AgentState::AgentState(std::string phase, std::filesystem::path logs_dir)
    : phase_(std::move(phase)),
      printers_{"Caja_TM-T20III", "Cocina_TM-U220", "Barra_TM-T88V"},
      logs_dir_(std::move(logs_dir)) {
    auto now = system_clock::now();
    // Three seeded jobs from 2, 9 and 31 minutes ago, newest first as jobs_ requires.
    jobs_ = {
        {now - minutes(2), "cocina", "Cocina_TM-U220", "OK", ""},
        {now - minutes(9), "caja", "Caja_TM-T20III", "ERROR", "Impresora sin papel"},
        {now - minutes(31), "caja", "Caja_TM-T20III", "OK", ""},
    };
    // Starting as CONNECTED counts as seen now; other phases report lastSeen as null until a
    // connection.
    if (phase_ == "CONNECTED") {
        last_seen_ = now;
        seen_ = true;
    }
}

// The caller must hold mutex_.
void AgentState::settle() {
    if (pairing_ && steady_clock::now() >= connected_at_) {
        pairing_ = false;
        phase_ = "CONNECTED";
    }
    if (phase_ == "CONNECTED") {
        last_seen_ = system_clock::now();
        seen_ = true;
    }
}

nlohmann::json AgentState::status() {
    std::lock_guard lock(mutex_);
    settle();
    nlohmann::json jobs = nlohmann::json::array();
    // An empty error becomes JSON null.
    for (const auto& j : jobs_)
        jobs.push_back({{"at", iso_time(j.at)},
                        {"role", j.role},
                        {"queue", j.queue},
                        {"result", j.result},
                        {"error", j.error.empty() ? nlohmann::json() : nlohmann::json(j.error)}});
    nlohmann::json detail;
    // detail is null for every phase except RETRYING.
    if (phase_ == "RETRYING") detail = "Sin respuesta del servidor, reintentando";
    return {{"phase", phase_},
            {"detail", detail},
            {"lastSeen", seen_ ? nlohmann::json(iso_time(last_seen_)) : nlohmann::json()},
            {"printerCount", printers_.size()},
            {"recentJobs", jobs}};
}

bool AgentState::has_printer(const std::string& queue) const {
    return std::find(printers_.begin(), printers_.end(), queue) != printers_.end();
}

void AgentState::start_pairing() {
    std::lock_guard lock(mutex_);
    phase_ = "CONNECTING";
    pairing_ = true;
    // The next status or diagnostics call made 1.5 s or more from now reports CONNECTED.
    connected_at_ = steady_clock::now() + kPairingTakes;
}

void AgentState::record_test_page(const std::string& queue) {
    std::lock_guard lock(mutex_);
    jobs_.insert(jobs_.begin(), Job{system_clock::now(), "prueba", queue, "OK", ""});
    // The new job goes in front; the 11th insert drops the oldest from the back.
    if (jobs_.size() > kJobsKept) jobs_.resize(kJobsKept);
}

std::string AgentState::diagnostics(int port) {
    std::lock_guard lock(mutex_);
    settle();
    std::ostringstream out;
    out << "Orvel Agent (stand-in)\n"
        << "pid: " << getpid() << "\n"
        << "port: " << port << "\n"
        << "phase: " << phase_ << "\n"
        << "uptime: " << duration_cast<seconds>(steady_clock::now() - started_).count() << " s\n"
        << "printers:";
    for (const auto& p : printers_) out << " " << p;
    out << "\nlogs: " << logs_dir_.string() << "\n";
    return out.str();
}
