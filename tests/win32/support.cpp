/*
 * Helpers for the Windows tests: Wine path conversion, scratch folders, environment variables for
 * children, icon pixels, child programs whose standard error goes to a temporary file, and window
 * lookup by owner and title. Running owns a process handle until finish closes it, and
 * run_capturing_stderr is a Running followed by finish with a limit. LoopApp builds and runs an
 * application on a thread of its own. Its constructor blocks until the build is done, on_loop
 * hands work to the loop through dispatch, and finish asks the app to exit and then joins the
 * thread.
 */
#include "support.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

namespace win32_test {

std::filesystem::path exe_dir() {
    wchar_t buf[MAX_PATH];
    // With a null module this is the running executable's own path; n is the count of characters
    // written.
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return std::filesystem::path(std::wstring(buf, n)).parent_path();
}

// Prefixes the drive and turns slashes into backslashes, so "/tmp/a" becomes "Z:\tmp\a".
std::filesystem::path from_host(const std::string& unix_path) {
    std::string p = "Z:" + unix_path;
    for (char& c : p)
        if (c == '/') c = '\\';
    return std::filesystem::path(p);
}

std::filesystem::path fresh_dir(const std::string& name) {
    // The process id in the name keeps concurrent test processes apart. remove_all clears what an
    // earlier run with the same id left behind.
    auto dir = std::filesystem::temp_directory_path() /
               ("fw-win32-" + name + "-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string read_file(const std::filesystem::path& path) {
    // Binary mode returns the bytes unchanged; a file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ScopedEnv::ScopedEnv(const std::wstring& name, const std::wstring& value) : name_(name) {
    wchar_t buf[32768];
    // 32768 characters is the largest value an environment variable can hold. n is 0 when the
    // variable is unset; old_ then stays empty, and the destructor passes null, which deletes the
    // variable.
    DWORD n = GetEnvironmentVariableW(name.c_str(), buf, 32768);
    if (n > 0 && n < 32768) old_ = std::wstring(buf, n);
    SetEnvironmentVariableW(name.c_str(), value.c_str());
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

// GetIconInfo hands back copies of the color and mask bitmaps, which is why both are deleted here.
// A negative height asks GetDIBits for a top-down image, so row 0 is the top row. On failure,
// width and height stay 0 and the result is empty.
std::vector<std::uint8_t> icon_rgba(void* hicon, int& width, int& height) {
    ICONINFO info{};
    width = height = 0;
    if (!GetIconInfo(static_cast<HICON>(hicon), &info)) return {};
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    width = bm.bmWidth;
    height = bm.bmHeight;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> px(std::size_t(width) * height * 4);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, info.hbmColor, 0, UINT(height), px.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // 32-bit BI_RGB pixels arrive as B, G, R, A, so swapping bytes 0 and 2 gives RGBA; for example
    // 10,20,30,255 becomes 30,20,10,255.
    for (std::size_t i = 0; i < px.size(); i += 4) std::swap(px[i], px[i + 2]);
    return px;
}

std::vector<std::uint8_t> icon_32_rgba() {
    // ICON_RGBA is a host path fixed at build time, read through Wine's Z: drive.
    std::string bytes = read_file(from_host(ICON_RGBA));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Polls every 20 ms. done runs at least once even with a zero limit, and false comes back only
// after a check that fails once the deadline has passed.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

Running::Running(const std::filesystem::path& program) {
    // Atomic increments give each Running of this process its own file name.
    static std::atomic<int> serial{0};
    err_path_ = std::filesystem::temp_directory_path() /
                ("fw-win32-stderr-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial) + ".txt");
    // bInheritHandle TRUE is needed for the child to receive the handle. The share flags let the
    // file be read and deleted while the child still holds it.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE err = CreateFileW(err_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (err == INVALID_HANDLE_VALUE) return;

    // The child inherits this handle and no other, as the process layer does.
    SIZE_T size = 0;
    // The first call only reports how large a list for one attribute must be; the second call
    // fills the storage.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    // The handle-list attribute restricts inheritance to err, even though CreateProcessW is told
    // to inherit handles.
    bool listed = InitializeProcThreadAttributeList(attrs, 1, 0, &size) &&
                  UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &err, sizeof err, nullptr, nullptr);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    // Only standard error is set; si is zeroed, so standard input and output are null handles.
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdError = err;
    si.lpAttributeList = attrs;
    PROCESS_INFORMATION pi{};
    // The quotes keep a path with spaces as one argument. CreateProcessW may write into this
    // buffer, hence data() on a mutable string.
    std::wstring line = L"\"" + program.native() + L"\"";
    if (listed && CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                                 nullptr, nullptr, &si.StartupInfo, &pi)) {
        process_ = pi.hProcess;
        pid_ = pi.dwProcessId;
        CloseHandle(pi.hThread);
    }
    // The list is deleted whether or not the start succeeded. The parent's copy of err is closed,
    // and the child keeps its own. When the start fails, process_ stays null and started() is
    // false.
    if (listed) DeleteProcThreadAttributeList(attrs);
    CloseHandle(err);
}

Running::~Running() {
    // A program still running is ended before its error file is removed.
    if (process_) finish(0ms);
    std::error_code ignored;
    std::filesystem::remove(err_path_, ignored);
}

// A zero-time wait returns WAIT_TIMEOUT only while the process has not ended.
bool Running::running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

// When the limit passes first, the program is terminated with exit code 99 and ended stays false.
// Once process_ is null, later calls return a default Finished with an empty err.
Finished Running::finish(std::chrono::milliseconds limit) {
    Finished f;
    if (!process_) return f;
    f.ended = WaitForSingleObject(process_, DWORD(limit.count())) == WAIT_OBJECT_0;
    if (!f.ended) {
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
    // Running's destructor removes the error file after finish has read it.
    Running running(program);
    return running.finish(limit);
}

std::vector<void*> windows_titled(unsigned long pid, const std::wstring& title) {
    // Carried through LPARAM because the callback must be a plain function pointer with no
    // captures.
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
            if (owner == s->pid && std::wstring(buf, n) == *s->title) s->found.push_back(hwnd);
            // Returning TRUE continues the enumeration, so every top-level window is checked and
            // all matches are kept.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring texts_of(void* window) {
    // WM_GETTEXT goes through SendMessageTimeoutW with SMTO_ABORTIFHUNG, so a hung window yields
    // an empty string after at most 5 s instead of blocking.
    auto text = [](HWND hwnd) {
        wchar_t buf[4096];
        DWORD_PTR n = 0;
        // Through the window's own procedure: controls of another process answer it too.
        if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, &n))
            return std::wstring();
        // n counts the characters copied; the cap of 4095 leaves room for the terminator in the
        // 4096-character buffer.
        return std::wstring(buf, std::min<DWORD_PTR>(n, 4095));
    };
    auto hwnd = static_cast<HWND>(window);
    std::wstring all = text(hwnd);
    // Hands the text lambda and the result to the captureless callback through one pointer.
    // EnumChildWindows visits grandchildren too, each text on its own line after the window's own.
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

LoopApp::LoopApp(fw::Builder builder, fw::Context context, std::vector<std::string> recorded) {
    // built lives on this constructor's stack, which waits on it at the end. So the thread must
    // call set_value on every path before the constructor returns.
    std::promise<void> built;
    thread_ = std::thread([&, builder = std::move(builder), context = std::move(context)]() mutable {
        auto app = builder.build(std::move(context));
        // A failed build leaves app_ empty, so ok() is false, and sets the exit code to -1 so that
        // finish returns without waiting on a loop.
        if (!app) {
            build_error_ = app.error().message;
            built.set_value();
            exit_code_.set_value(-1);
            return;
        }
        app_ = app->handle();
        // Listeners are attached before built is set, so every named event from the loop's start
        // is recorded. mutex_ guards events_ because the callbacks run on the loop thread while
        // events() runs on the test's thread.
        for (const auto& name : recorded)
            app->handle().listen(name, [this, name](const fw::Json& payload) {
                std::lock_guard lock(mutex_);
                events_.emplace_back(name, payload);
            });
        built.set_value();
        // run_return blocks until the loop ends; its result is what finish returns.
        exit_code_.set_value(app->run_return([](const fw::AppHandle&, fw::RunEvent&) {}));
    });
    built.get_future().wait();
}

LoopApp::~LoopApp() { finish(); }

std::vector<fw::Json> LoopApp::events(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::vector<fw::Json> out;
    for (const auto& [n, payload] : events_)
        if (n == name) out.push_back(payload);
    return out;
}

int LoopApp::finish() {
    // Only the first call does the work; later calls, including the destructor's, return -1.
    if (finished_) return -1;
    finished_ = true;
    // Asks the loop to end, then waits for its exit code before joining the thread.
    if (app_) app_->exit(0);
    int code = exit_code_.get_future().get();
    thread_.join();
    return code;
}

}  // namespace win32_test
