#pragma once
// What the Windows tests share: paths under Wine, the environment children
// inherit, waiting with generous limits, and an application whose loop runs on
// a thread of its own.
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/testing.hpp"

namespace win32_test {

using namespace std::chrono_literals;

// The folder of the running test executable.
std::filesystem::path exe_dir();
// A host path as Wine's Z: drive shows it.
std::filesystem::path from_host(const std::string& unix_path);
// An empty folder of its own below the temporary folder.
std::filesystem::path fresh_dir(const std::string& name);
std::string read_file(const std::filesystem::path& path);

// Sets a variable of the environment that children inherit; restores it.
class ScopedEnv {
public:
    ScopedEnv(const std::wstring& name, const std::wstring& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

// An icon's pixels as straight RGBA rows, top to bottom.
std::vector<std::uint8_t> icon_rgba(void* hicon, int& width, int& height);
std::vector<std::uint8_t> icon_32_rgba();  // shell/icons/icon-32.rgba

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s);

// A program run to its end with its standard error captured.
struct Finished {
    bool ended = false;
    unsigned long exit_code = 0;
    std::string err;
};

// A program started with its standard error in a file and that one handle
// inherited. Waits are bounded by the process's end, never by a pipe's
// end-of-file: any process that inherits the pipe (Wine's desktop process
// does) could hold that back for good.
class Running {
public:
    explicit Running(const std::filesystem::path& program);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool started() const { return process_ != nullptr; }
    unsigned long pid() const { return pid_; }
    bool running() const;
    // Waits at most `limit` for the end; ends the program if it runs on.
    Finished finish(std::chrono::milliseconds limit = 60s);

private:
    std::filesystem::path err_path_;
    void* process_ = nullptr;
    unsigned long pid_ = 0;
};
Finished run_capturing_stderr(const std::filesystem::path& program, std::chrono::milliseconds limit = 60s);

// Top-level windows of process `pid` with this exact title.
std::vector<void*> windows_titled(unsigned long pid, const std::wstring& title);
// The texts of a window and of all its descendants, joined by newlines.
std::wstring texts_of(void* hwnd);

// Builds the application and runs its loop on a thread of its own (the
// thread that builds is the one that runs the loop, as Windows requires).
// Records the events named in `recorded` from the start of the loop.
class LoopApp {
public:
    LoopApp(fw::Builder builder, fw::Context context, std::vector<std::string> recorded = {});
    ~LoopApp();

    bool ok() const { return app_.has_value(); }
    const std::string& build_error() const { return build_error_; }
    const fw::AppHandle& app() const { return *app_; }

    template <class F>
    auto on_loop(F f) -> decltype(f()) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        app_->dispatch([&task] { task(); });
        return result.get();
    }

    std::vector<fw::Json> events(const std::string& name);
    int finish();

private:
    std::thread thread_;
    std::optional<fw::AppHandle> app_;
    std::string build_error_;
    std::promise<int> exit_code_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, fw::Json>> events_;
    bool finished_ = false;
};

}  // namespace win32_test
