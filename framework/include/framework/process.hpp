#pragma once
// Child processes: start a program with only its standard output piped, poll
// it without waiting, terminate it without waiting. The rules are in
// framework/src/process.cpp, the system calls in framework/src/<platform>/.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/result.hpp"

namespace fw::process {

// The reading end of a child's output pipe. Closed when destroyed.
class PipeReader {
public:
    struct Impl;
    // The platform's end of the pipe; closes it.
    struct Release {
        void operator()(Impl* impl) const noexcept;
    };
    explicit PipeReader(std::unique_ptr<Impl, Release> impl) : impl_(std::move(impl)) {}

    // Bytes read into buf; 0 at the end of the output.
    Result<std::size_t> read(std::span<std::uint8_t> buf);

private:
    std::unique_ptr<Impl, Release> impl_;
};

// A started child. Destroying it closes its handles and never ends the
// process; a child that has not been waited for is reaped in the background.
class Child {
public:
    struct Impl;
    // Closes the platform's handles; hands a child not yet waited for to
    // whatever reaps it.
    struct Release {
        void operator()(Impl* impl) const noexcept;
    };
    explicit Child(std::unique_ptr<Impl, Release> impl) : impl_(std::move(impl)) {}

    std::optional<PipeReader> take_stdout();
    // The exit code once the process has ended, nullopt while it runs.
    Result<std::optional<int>> try_wait();
    // Terminates the process and the processes it started (exit code 1 where
    // the platform sets one) without waiting; a process that has already
    // ended counts as terminated.
    Result<void> kill();
    std::int64_t id() const;

private:
    std::unique_ptr<Impl, Release> impl_;
};

struct Command {
    std::filesystem::path program;
    std::vector<std::string> args;
    bool pipe_stdout = false;
};

// Starts the program at its path. Environment, working folder, standard input
// and standard error are inherited. The error carries the system's error.
// The child does not outlive this process: on Linux it leads a process group
// of its own and is killed when the thread that started it ends (start it
// from a thread that lives as long as the process, such as the main loop's);
// on Windows it runs in a job of its own that ends with the process.
Result<Child> spawn(const Command& command);

// Starts a program found by the platform's search for a program given by
// name, with the given arguments, and lets it run on its own (it is reaped or
// its handles closed without waiting); it may outlive this process. Errors: "program not found",
// "nul byte found in provided data", or "<system message> (os error <n>)".
Result<void> spawn_detached(const std::string& name, const std::vector<std::string>& args);

// The file name of a program called base on this platform ("base.exe" on Windows).
std::string executable_file_name(const std::string& base);

// The program that shows a folder in the desktop's file manager, found by name.
std::string folder_opener();

// Shows an existing folder in the desktop's file manager: starts the
// folder_opener() with the folder's absolute path as its one argument, to run
// on its own. Anything else starts nothing and is an error: "nul byte found in
// provided data", "path is not absolute", the system's error for a path that
// names nothing ("<system message> (os error <n>)") or something other than a
// folder (ENOTDIR, ERROR_DIRECTORY), then the errors of spawn_detached.
Result<void> open_folder(const std::string& path);

// For ends that skip the exit handlers: waits briefly until the children
// killed so far are reaped, so that none is left a zombie.
void reap_killed_children();

// "<system message> (os error <n>)" for an operating-system error number.
std::string describe_os_error(int code);

}  // namespace fw::process
