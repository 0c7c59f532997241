#pragma once
// Temporary folders and whole-file reads and writes.
#include <filesystem>
#include <string>

namespace support {

// A fresh empty folder below the temporary folder, removed with the guard.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An empty folder of this process below the temporary folder, kept after the test.
std::filesystem::path fresh_dir(const std::string& name);

// The folder of the running executable.
std::filesystem::path exe_dir();

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text, bool executable = false);

}  // namespace support
