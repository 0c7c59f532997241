// The Windows runtime: a message loop, one way onto it (a message posted to a
// hidden window), the session's end, and the tray. There is no WebView2 for this
// build, so windows with a web view cannot be created.
#include <deque>
#include <mutex>

#include "app_core.hpp"
#include "win32/ui/error_dialog.hpp"
#include "win32/ui/tray.hpp"
#include "win32/ui/window_class.hpp"
#include "win32/wide.hpp"

namespace fw::detail {

namespace {

constexpr UINT kDispatch = WM_APP;
constexpr const wchar_t* kClass = L"fw-dispatch";
constexpr const wchar_t* kSessionClass = L"fw-session";
constexpr const wchar_t* kWebViewDownloadPage = L"https://developer.microsoft.com/microsoft-edge/webview2/";

class Win32Runtime : public Runtime {
public:
    ~Win32Runtime() override {
        // Only the loop's thread can destroy its window; elsewhere the process is ending.
        if (GetCurrentThreadId() != loop_thread_) return;
        if (session_hwnd_) DestroyWindow(session_hwnd_);
        if (hwnd_) DestroyWindow(hwnd_);
    }

    Result<void> init() override {
        if (!win32::register_class<Win32Runtime>(kClass)) return win32::last_error();
        loop_thread_ = GetCurrentThreadId();
        hwnd_ = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
        if (!hwnd_) return win32::last_error();
        return success();
    }

    void dispatch(std::function<void()> f) override {
        WPARAM seq;
        {
            std::lock_guard lock(mutex_);
            seq = ++last_seq_;
            queue_.push_back({seq, std::move(f)});
        }
        // A message that cannot be posted leaves its work to the next one.
        PostMessageW(hwnd_, kDispatch, seq, 0);
    }

    void run(std::function<void()> on_ready) override {
        dispatch(std::move(on_ready));
        // Once the start has succeeded: a start that fails opens no top-level
        // window (under Wine the first one brings up the desktop's process).
        dispatch([this] { listen_for_session_end(); });
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    void quit() override {
        if (GetCurrentThreadId() == loop_thread_) PostQuitMessage(0);
        else PostThreadMessageW(loop_thread_, WM_QUIT, 0, 0);
    }

    void watch_ends(EndSink sink) override { ends_ = std::move(sink); }

    Result<std::unique_ptr<WindowBackend>> create_window(const WindowConfig&, AppCore&, WindowSink) override {
        // What a station without the web view runtime shows; the operator closes it and the start ends.
        win32::show_error_dialog(L"Error",
                                 L"The Microsoft Edge WebView2 runtime is not available: this build has no web view.",
                                 kWebViewDownloadPage);
        return fail("the Microsoft Edge WebView2 runtime is not available: this build has no web view");
    }

    Result<std::unique_ptr<TrayBackend>> create_tray(const TrayAttributes& attrs, TraySink sink) override {
        auto tray = win32::Tray::create(attrs, std::move(sink));
        if (!tray) return tray.error();
        return std::unique_ptr<TrayBackend>(std::move(tray).value());
    }

    LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_QUERYENDSESSION) return TRUE;
        if (msg == WM_ENDSESSION) {
            // The system may end the process as soon as this returns: the
            // exit path runs here rather than after the loop.
            if (wp && ends_.end_now) {
                ends_.end_requested();
                ends_.end_now(true);
            }
            return 0;
        }
        if (msg != kDispatch) return DefWindowProcW(hwnd, msg, wp, lp);
        // Runs everything queued up to this message's number, in order.
        for (;;) {
            std::function<void()> f;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty() || queue_.front().seq > wp) break;
                f = std::move(queue_.front().f);
                queue_.pop_front();
            }
            f();
        }
        return 0;
    }

private:
    // Top-level, never shown: a message-only window hears no log-off.
    void listen_for_session_end() {
        if (!win32::register_class<Win32Runtime>(kSessionClass)) return;
        session_hwnd_ =
            CreateWindowExW(0, kSessionClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    }

    struct Job {
        WPARAM seq;
        std::function<void()> f;
    };
    HWND hwnd_ = nullptr;
    HWND session_hwnd_ = nullptr;
    DWORD loop_thread_ = 0;
    std::mutex mutex_;
    std::deque<Job> queue_;
    WPARAM last_seq_ = 0;
    EndSink ends_;
};

}  // namespace

std::unique_ptr<Runtime> make_platform_runtime() { return std::make_unique<Win32Runtime>(); }

}  // namespace fw::detail
