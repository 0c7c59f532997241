/*
 * Makes temporary folders and reads and writes whole files for tests. TempDir picks an unused
 * folder name and removes that folder when it is destroyed. fresh_dir reuses one name per process
 * and label, and empties the folder instead.
 */
#include "files.hpp"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace support {

namespace {

unsigned long this_process() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

}  // namespace

TempDir::TempDir() {
    static std::atomic<unsigned> serial{0};
    std::random_device random;
    // Each name joins the process id, a serial shared by all guards in the process and a random
    // number. A folder that already exists uses up one of the 100 attempts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate =
            std::filesystem::temp_directory_path() / ("test-" + std::to_string(this_process()) + "-" +
                                                      std::to_string(++serial) + "-" + std::to_string(random()));
        // create_directory is false when the folder was already there.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no fresh temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path fresh_dir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("fw-test-" + name + "-" + std::to_string(this_process()));
    // Anything left by an earlier use of the same name and process id is removed first, so the
    // folder starts empty.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path exe_dir() {
#ifdef _WIN32
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return std::filesystem::path(std::wstring(buf, n)).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& text, bool executable) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    // These permissions replace the old ones: full access for the owner, read and execute for the
    // group, nothing for others.
    if (executable)
        std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec);
}

}  // namespace support
