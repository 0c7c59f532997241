#include "agent.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kReadBuffer = 8192;
constexpr auto kWatchInterval = std::chrono::seconds(2);
// A pipe whose reads keep failing will not recover; treat it as ended.
constexpr int kMaxReadFailures = 16;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

// Sending may fail; it never throws out of a lock.
void emit_quietly(const fw::AppHandle& app, const char* event, const fw::Json& payload) noexcept {
    try {
        (void)app.emit(event, payload);
    } catch (...) {
    }
}

// ---- the port line ----

// Length of the valid UTF-8 sequence that starts at s[i], 0 if there is none.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    auto tail = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return k < s.size() && at(k) >= lo && at(k) <= hi;
    };
    unsigned char c = at(i);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return tail(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return tail(i + 1, lo, hi) && tail(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return tail(i + 1, lo, hi) && tail(i + 2) && tail(i + 3) ? 4 : 0;
    }
    return 0;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The code point of the valid sequence s[i, i + n).
char32_t decode(std::string_view s, std::size_t i, std::size_t n) {
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(s[i]) & kLeadMask[n];
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// s must be valid UTF-8.
std::string_view trim_white_space(std::string_view s) {
    while (!s.empty()) {
        std::size_t n = sequence_length(s, 0);
        if (!is_white_space(decode(s, 0, n))) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        if (!is_white_space(decode(s, start, s.size() - start))) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint32_t(c - '0');
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// ---- the reader ----

constexpr std::string_view kPrefix = "PORT=";

// Splits the output into lines. A line that cannot be a port line any more is
// dropped as soon as that is known, so other output is never copied.
class LineReader {
public:
    explicit LineReader(fw::process::PipeReader out) : out_(std::move(out)), buf_(kReadBuffer) {}

    // Calls take(line) for each line that may be a port line, until the end
    // of the output.
    template <class F>
    void run(F take) {
        int failures = 0;
        for (;;) {
            auto n = out_.read(buf_);
            if (!n) {
                // The line being read is lost: skip to its end.
                drop_line();
                if (++failures >= kMaxReadFailures) return;
                continue;
            }
            failures = 0;
            if (n.value() == 0) break;
            std::string_view chunk(reinterpret_cast<const char*>(buf_.data()), n.value());
            while (!chunk.empty()) {
                auto lf = chunk.find('\n');
                append(chunk.substr(0, lf));
                if (lf == std::string_view::npos) break;
                if (!dropping_) {
                    std::string_view line = line_;
                    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                    take(line);
                }
                line_.clear();
                dropping_ = false;
                chunk.remove_prefix(lf + 1);
            }
        }
        // A last line without a line feed keeps its carriage return.
        if (!dropping_ && !line_.empty()) take(std::string_view(line_));
    }

private:
    void append(std::string_view part) {
        if (dropping_ || part.empty()) return;
        line_.append(part);
        std::string_view head = std::string_view(line_).substr(0, kPrefix.size());
        if (!kPrefix.starts_with(head)) drop_line();
    }
    void drop_line() {
        line_.clear();
        dropping_ = true;
    }

    fw::process::PipeReader out_;
    std::vector<std::uint8_t> buf_;
    std::string line_;
    bool dropping_ = false;
};

}  // namespace

std::optional<std::uint16_t> parse_port_line(std::string_view line) {
    if (!line.starts_with(kPrefix) || !valid_utf8(line)) return std::nullopt;
    return parse_port(trim_white_space(line.substr(kPrefix.size())));
}

void read_sidecar_output(fw::AppHandle app, PortState port, fw::process::PipeReader out) {
    LineReader(std::move(out)).run([&](std::string_view line) {
        auto value = parse_port_line(line);
        if (!value) return;
        {
            std::lock_guard lock(port.shared->mutex);
            port.shared->value = *value;
        }
        emit_quietly(app, "agent-ready", *value);
    });
}

void watch_sidecar(fw::AppHandle app, AgentProcessState agent) {
    for (;;) {
        std::this_thread::sleep_for(kWatchInterval);
        std::lock_guard lock(agent.shared->mutex);
        auto& slot = agent.shared->value;
        if (!slot) return;
        auto status = slot->try_wait();
        if (!status) return;
        if (!status.value()) continue;
        emit_quietly(app, "agent-crashed", nullptr);
        slot.reset();
        return;
    }
}

void stop_agent(const AgentProcessState& agent) {
    std::lock_guard lock(agent.shared->mutex);
    if (auto child = std::exchange(agent.shared->value, std::nullopt)) (void)child->kill();
    // The child's handles close here, still under the lock.
}

void spawn_sidecar(const fw::AppHandle& app, PortState port, AgentProcessState agent) {
    auto dir = app.resource_dir();
    if (!dir) die("no resource dir: " + dir.error().message);

    fw::process::Command command;
    command.program = dir.value() / "app-image" / "Orvel Agent" / fw::process::executable_file_name("Orvel Agent");
    command.pipe_stdout = true;
    auto child = fw::process::spawn(command);
    if (!child) die("failed to spawn Orvel Agent sidecar: " + child.error().message);
    auto out = child->take_stdout();
    if (!out) die("no stdout from sidecar");

    {
        std::lock_guard lock(agent.shared->mutex);
        agent.shared->value = std::move(child).value();
    }

    try {
        std::thread(read_sidecar_output, app, std::move(port), std::move(*out)).detach();
        std::thread(watch_sidecar, app, std::move(agent)).detach();
    } catch (const std::system_error& e) {
        die("failed to spawn thread: " + fw::process::describe_os_error(e.code().value()));
    }
}
