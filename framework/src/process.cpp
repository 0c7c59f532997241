// The rules of child processes, the same on every platform: what may be
// started and what a handle that is gone answers. The platform's part, in
// <platform>/process.cpp, only calls the system.
#include "framework/process.hpp"

#include <algorithm>

#include "os_error.hpp"
#include "process_impl.hpp"

namespace fw::process {

namespace {

constexpr const char* kNulByte = "nul byte found in provided data";

template <class Text>
bool has_nul(const Text& text) {
    return text.find(typename Text::value_type{}) != Text::npos;
}

bool any_has_nul(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return has_nul(a); });
}

}  // namespace

std::string describe_os_error(int code) {
    return detail::system_message_impl(code) + " (os error " + std::to_string(code) + ")";
}

Result<std::size_t> PipeReader::read(std::span<std::uint8_t> buf) {
    if (!impl_) return fail("pipe already closed");
    return detail::read_impl(*impl_, buf);
}

std::optional<PipeReader> Child::take_stdout() {
    if (!impl_) return std::nullopt;
    return detail::take_stdout_impl(*impl_);
}

Result<std::optional<int>> Child::try_wait() {
    if (!impl_) return fail("no child process");
    return detail::try_wait_impl(*impl_);
}

Result<void> Child::kill() {
    if (!impl_) return fail("no child process");
    return detail::kill_impl(*impl_);
}

std::int64_t Child::id() const { return impl_ ? detail::id_impl(*impl_) : -1; }

Result<Child> spawn(const Command& command) {
    if (has_nul(command.program.native()) || any_has_nul(command.args)) return fail(kNulByte);
    return detail::spawn_impl(command);
}

Result<void> spawn_detached(const std::string& name, const std::vector<std::string>& args) {
    if (has_nul(name) || any_has_nul(args)) return fail(kNulByte);
    auto program = name.empty() ? std::nullopt : detail::find_program_impl(name);
    if (!program) return fail("program not found");
    return detail::spawn_detached_impl(*program, name, args);
}

// Only a folder is handed on: an opener given a file, a program or a web
// address would open, run or browse it.
Result<void> open_folder(const std::string& path) {
    if (has_nul(path)) return fail(kNulByte);
    if (!detail::is_absolute_impl(path)) return fail("path is not absolute");
    auto folder = detail::is_directory_impl(path);
    if (!folder) return folder.error();
    if (!folder.value()) return os_error(detail::not_a_directory_impl());
    const std::string name = folder_opener();
    auto program = detail::find_program_impl(name);
    if (!program) return fail("program not found");
    return detail::spawn_opener_impl(*program, name, path);
}

}  // namespace fw::process
