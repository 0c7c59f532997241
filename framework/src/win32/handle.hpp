#pragma once
// Windows' resources in the one owning handle, each kind freed with the
// system's own function for it. The system's functions are imported from
// DLLs, whose addresses are no constants, so each is called from here.
#include <type_traits>

#include "owned.hpp"
#include "win32/win.hpp"

namespace fw::win32 {

namespace release {
inline void close_handle(HANDLE h) { CloseHandle(h); }
inline void destroy_icon(HICON h) { DestroyIcon(h); }
inline void delete_object(HGDIOBJ h) { DeleteObject(h); }
inline void close_key(HKEY h) { RegCloseKey(h); }
inline void local_free(void* p) { LocalFree(p); }
}  // namespace release

// A kernel object: a process, a thread, a job, a pipe's end. Empty is null;
// the failed opens that give INVALID_HANDLE_VALUE are turned away before.
using Handle = detail::Owned<void, release::close_handle>;
using Icon = detail::Owned<std::remove_pointer_t<HICON>, release::destroy_icon>;
using Bitmap = detail::Owned<std::remove_pointer_t<HBITMAP>, release::delete_object>;
using Key = detail::Owned<std::remove_pointer_t<HKEY>, release::close_key>;
// A block the system allocated for the caller with LocalAlloc.
template <class T>
using LocalMemory = detail::Owned<T, release::local_free>;

}  // namespace fw::win32
