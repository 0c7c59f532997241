#include "support.hpp"

#include <windows.h>

#include <fstream>
#include <sstream>

namespace win32_test {

std::filesystem::path exe_dir() {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return std::filesystem::path(std::wstring(buf, n)).parent_path();
}

std::filesystem::path from_host(const std::string& unix_path) {
    std::string p = "Z:" + unix_path;
    for (char& c : p)
        if (c == '/') c = '\\';
    return std::filesystem::path(p);
}

std::filesystem::path fresh_dir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("fw-win32-" + name + "-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ScopedEnv::ScopedEnv(const std::wstring& name, const std::wstring& value) : name_(name) {
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(name.c_str(), buf, 32768);
    if (n > 0 && n < 32768) old_ = std::wstring(buf, n);
    SetEnvironmentVariableW(name.c_str(), value.c_str());
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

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
    for (std::size_t i = 0; i < px.size(); i += 4) std::swap(px[i], px[i + 2]);
    return px;
}

std::vector<std::uint8_t> icon_32_rgba() {
    std::string bytes = read_file(from_host(ICON_RGBA));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

Finished run_capturing_stderr(const std::filesystem::path& program, std::chrono::milliseconds limit) {
    Finished f;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &sa, 0)) return f;
    SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdError = w;
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + program.native() + L"\"";
    BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(w);
    if (!started) {
        CloseHandle(r);
        return f;
    }
    std::thread reader([&] {
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(r, buf, sizeof buf, &got, nullptr) && got > 0) f.err.append(buf, got);
    });
    f.ended = WaitForSingleObject(pi.hProcess, DWORD(limit.count())) == WAIT_OBJECT_0;
    if (!f.ended) TerminateProcess(pi.hProcess, 99);
    reader.join();
    GetExitCodeProcess(pi.hProcess, &f.exit_code);
    CloseHandle(r);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return f;
}

LoopApp::LoopApp(fw::Builder builder, fw::Context context, std::vector<std::string> recorded) {
    std::promise<void> built;
    thread_ = std::thread([&, builder = std::move(builder), context = std::move(context)]() mutable {
        auto app = builder.build(std::move(context));
        if (!app) {
            build_error_ = app.error().message;
            built.set_value();
            exit_code_.set_value(-1);
            return;
        }
        app_ = app->handle();
        for (const auto& name : recorded)
            app->handle().listen(name, [this, name](const fw::Json& payload) {
                std::lock_guard lock(mutex_);
                events_.emplace_back(name, payload);
            });
        built.set_value();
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
    if (finished_) return -1;
    finished_ = true;
    if (app_) app_->exit(0);
    int code = exit_code_.get_future().get();
    thread_.join();
    return code;
}

}  // namespace win32_test
