#pragma once
// What the Windows tests need of the desktop under Wine: host paths, icon
// pixels, programs run with their standard error captured, and windows found
// by title.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace support {

using namespace std::chrono_literals;

// A host path as Wine's Z: drive shows it.
std::filesystem::path from_host(const std::string& unix_path);

// An icon's pixels as straight RGBA rows, top to bottom.
std::vector<std::uint8_t> icon_rgba(void* hicon, int& width, int& height);
std::vector<std::uint8_t> icon_32_rgba();  // shell/icons/icon-32.rgba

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

}  // namespace support
