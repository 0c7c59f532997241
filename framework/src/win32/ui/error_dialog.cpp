// A task dialog with a link where the common controls 6 are there (the
// executable's manifest asks for them); a plain message box elsewhere.
#include "win32/ui/error_dialog.hpp"

#include "win32/win.hpp"

#include <commctrl.h>
#include <shellapi.h>

namespace fw::win32 {

namespace {

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

WNDPROC task_dialog_proc = nullptr;

// Escape reaches a dialog as the command IDCANCEL. A task dialog with no
// Cancel button may drop it, as Wine's does, though its flags allow
// cancelling: it is then the press of the only button, OK.
LRESULT CALLBACK escape_closes(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
        PostMessageW(hwnd, TDM_CLICK_BUTTON, IDOK, 0);
        return 0;
    }
    return CallWindowProcW(task_dialog_proc, hwnd, msg, wp, lp);
}

HRESULT CALLBACK on_notification(HWND hwnd, UINT msg, WPARAM, LPARAM lp, LONG_PTR) {
    if (msg == TDN_CREATED)
        task_dialog_proc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(escape_closes)));
    if (msg == TDN_HYPERLINK_CLICKED)
        ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(lp), nullptr, nullptr, SW_SHOWNORMAL);
    return S_OK;
}

}  // namespace

void show_error_dialog(const std::wstring& title, const std::wstring& text, const std::wstring& link) {
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    FARPROC found = comctl ? GetProcAddress(comctl, "TaskDialogIndirect") : nullptr;
    // Through void*: gcc warns of a cast from one function type to another.
    // NOLINTNEXTLINE(bugprone-casting-through-void)
    auto task_dialog = reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(found));
    if (task_dialog) {
        std::wstring content = text + L"\n\n<a href=\"" + link + L"\">" + link + L"</a>";
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.pszWindowTitle = title.c_str();
        config.pszMainIcon = TD_ERROR_ICON;
        config.pszContent = content.c_str();
        config.pfCallback = on_notification;
        task_dialog(&config, nullptr, nullptr, nullptr);
        return;
    }
    std::wstring content = text + L"\n\n" + link;
    MessageBoxW(nullptr, content.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace fw::win32
