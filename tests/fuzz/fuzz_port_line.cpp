// The agent's output, written by a real child into a real pipe and read by
// the shell's reader. The ports it announces must be exactly those of the
// port lines that a plain split of the bytes into lines gives.
#include <glib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent.hpp"
#include "framework/process.hpp"
#include "loop.hpp"
#include "property.hpp"
#include "state.hpp"

namespace {

constexpr std::uint16_t kBefore = 4321;

bool white_space(gunichar c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The port of one line, read as the rules of the port line say.
std::optional<std::uint16_t> port_of(std::string_view line) {
    if (!line.starts_with("PORT=")) return std::nullopt;
    // GLib refuses NUL bytes, which are valid UTF-8, but no value holds one.
    if (!g_utf8_validate_len(line.data(), line.size(), nullptr)) return std::nullopt;
    std::vector<gunichar> value;
    for (const char* p = line.data() + 5; p < line.data() + line.size(); p = g_utf8_next_char(p))
        value.push_back(g_utf8_get_char(p));
    std::size_t b = 0, e = value.size();
    while (b < e && white_space(value[b])) ++b;
    while (e > b && white_space(value[e - 1])) --e;
    if (b < e && value[b] == '+') ++b;
    if (b == e) return std::nullopt;
    std::uint32_t n = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (value[i] < '0' || value[i] > '9') return std::nullopt;
        n = n * 10 + (value[i] - '0');
        if (n > 65535) return std::nullopt;
    }
    return std::uint16_t(n);
}

std::vector<std::uint16_t> ports_of(std::string_view out) {
    std::vector<std::uint16_t> ports;
    while (!out.empty()) {
        const auto lf = out.find('\n');
        std::string_view line = out.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (auto p = port_of(line)) ports.push_back(*p);
        out.remove_prefix(lf == std::string_view::npos ? out.size() : lf + 1);
    }
    return ports;
}

struct Harness {
    std::mutex mutex;
    std::vector<std::uint16_t> announced;
    support::LoopApp loop{fw::testing::headless_builder(), fw::testing::minimal_context(false)};
    std::string file = std::string(g_get_tmp_dir()) + "/fuzz-port-line." + std::to_string(getpid());
    Harness() {
        loop.app().listen("agent-ready", [this](const fw::Json& port) {
            std::lock_guard lock(mutex);
            announced.push_back(port.get<std::uint16_t>());
        });
    }
    ~Harness() { std::remove(file.c_str()); }
};

Harness& harness() {
    static Harness* h = new Harness;
    return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness& h = harness();
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    if (!g_file_set_contents(h.file.c_str(), output.data(), gssize(size), nullptr)) std::abort();
    auto child = fw::process::spawn({"/bin/cat", {h.file}, true});
    if (!child) std::abort();
    auto out = child->take_stdout();
    if (!out) std::abort();

    PortState port;
    port.shared->value = kBefore;
    read_sidecar_output(h.loop.app(), port, std::move(*out));
    // Every event the reader sent is on the loop's queue before this.
    h.loop.on_loop([] { return 0; });

    const std::vector<std::uint16_t> expected = ports_of(output);
    std::vector<std::uint16_t> announced;
    {
        std::lock_guard lock(h.mutex);
        announced.swap(h.announced);
    }
    if (announced != expected) fuzz::property_failed("the ports announced are not those of the port lines");
    if (port.shared->value != (expected.empty() ? kBefore : expected.back()))
        fuzz::property_failed("the stored port is not the last one announced");
    return 0;
}
