/*
 * Drives Windows programs and their windows for tests run under Wine. Running starts a program
 * with only its standard error redirected to a temporary file. finish waits, ends the program if
 * needed, and returns its exit code and that output. windows_titled and texts_of find a process's
 * top-level windows by title and read their text, and icon_rgba turns an icon into RGBA bytes.
 */
#include "win32/desktop.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "files.hpp"

namespace support {

std::filesystem::path from_host(const std::string& unix_path) {
    // Z: is the drive Wine maps to the host's root by default, so "/tmp/a" becomes "Z:\tmp\a".
    std::string p = "Z:" + unix_path;
    for (char& c : p)
        if (c == '/') c = '\\';
    return std::filesystem::path(p);
}

std::vector<std::uint8_t> icon_rgba(void* hicon, int& width, int& height) {
    ICONINFO info{};
    width = height = 0;
    // On failure, width and height stay 0 and no pixels are returned.
    if (!GetIconInfo(static_cast<HICON>(hicon), &info)) return {};
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    width = bm.bmWidth;
    height = bm.bmHeight;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height asks for rows from top to bottom.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> px(std::size_t(width) * height * 4);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, info.hbmColor, 0, UINT(height), px.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // GetIconInfo hands over both bitmaps, so they are deleted here.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // A 32-bit DIB stores pixels as BGRA; swapping bytes 0 and 2 of each pixel gives RGBA.
    for (std::size_t i = 0; i < px.size(); i += 4) std::swap(px[i], px[i + 2]);
    return px;
}

std::vector<std::uint8_t> icon_32_rgba() {
    std::string bytes = read_file(from_host(ICON_RGBA));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

Running::Running(const std::filesystem::path& program) {
    static std::atomic<int> serial{0};
    err_path_ = std::filesystem::temp_directory_path() /
                ("fw-win32-stderr-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial) + ".txt");
    // The handle must be inheritable before it can go on the child's handle list.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE err = CreateFileW(err_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Without the file, no process is started and process_ stays null, so running() is false and
    // finish returns an empty Finished.
    if (err == INVALID_HANDLE_VALUE) return;

    // The child inherits this handle and no other, as the process layer does.
    SIZE_T size = 0;
    // The first call, with no list, only reports the size the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    bool listed = InitializeProcThreadAttributeList(attrs, 1, 0, &size) &&
                  UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, static_cast<void*>(&err),
                                            sizeof err, nullptr, nullptr);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdError = err;
    si.lpAttributeList = attrs;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the mutable string's buffer.
    std::wstring line = L"\"" + program.native() + L"\"";
    if (listed && CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                                 nullptr, nullptr, &si.StartupInfo, &pi)) {
        process_ = pi.hProcess;
        pid_ = pi.dwProcessId;
        CloseHandle(pi.hThread);
    }
    if (listed) DeleteProcThreadAttributeList(attrs);
    // The parent closes its own copy; the child writes through the handle it inherited.
    CloseHandle(err);
}

Running::~Running() {
    // A child still running when the guard is destroyed is ended at once, through a zero limit.
    if (process_) finish(0ms);
    std::error_code ignored;
    std::filesystem::remove(err_path_, ignored);
}

bool Running::running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

Finished Running::finish(std::chrono::milliseconds limit) {
    Finished f;
    if (!process_) return f;
    f.ended = WaitForSingleObject(process_, DWORD(limit.count())) == WAIT_OBJECT_0;
    if (!f.ended) {
        // A child that outlives the limit is ended with exit code 99, and the next wait gives it
        // up to 5 s to go.
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 5000);
    }
    GetExitCodeProcess(process_, &f.exit_code);
    CloseHandle(process_);
    process_ = nullptr;
    // Everything the program wrote is in the file once it has ended.
    f.err = read_file(err_path_);
    return f;
}

Finished run_capturing_stderr(const std::filesystem::path& program, std::chrono::milliseconds limit) {
    Running running(program);
    return running.finish(limit);
}

std::vector<void*> windows_titled(unsigned long pid, const std::wstring& title) {
    struct Search {
        unsigned long pid;
        const std::wstring* title;
        std::vector<void*> found;
    } search{pid, &title, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            wchar_t buf[256];
            int n = GetWindowTextW(hwnd, buf, 256);
            // Only top-level windows are enumerated, and a title matches only as a whole, with up
            // to 255 characters read.
            if (owner == s->pid && std::wstring(buf, n) == *s->title) s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring texts_of(void* window) {
    auto text = [](HWND hwnd) {
        wchar_t buf[4096];
        DWORD_PTR n = 0;
        // Through the window's own procedure: controls of another process answer it too.
        if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, &n))
            return std::wstring();
        // n is capped one short of the buffer, leaving the last place for the terminator
        // WM_GETTEXT writes.
        return std::wstring(buf, std::min<DWORD_PTR>(n, 4095));
    };
    auto hwnd = static_cast<HWND>(window);
    std::wstring all = text(hwnd);
    struct Collect {
        decltype(text)* text;
        std::wstring* all;
    } collect{&text, &all};
    EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Collect*>(lp);
            *c->all += L"\n" + (*c->text)(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&collect));
    return all;
}

}  // namespace support
