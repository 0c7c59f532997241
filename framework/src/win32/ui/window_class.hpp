#pragma once
// Hidden windows that forward their messages to a C++ object.
#include "win32/win.hpp"

namespace fw::win32 {

// T::handle(UINT, WPARAM, LPARAM) answers the window's messages; the object is
// passed as the creation parameter and lives as long as the window.
template <class T>
LRESULT CALLBACK forward_messages(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) return self->handle(hwnd, msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Registers the class once per process; later calls find it registered.
template <class T>
bool register_class(const wchar_t* name, UINT style = 0) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = forward_messages<T>;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace fw::win32
