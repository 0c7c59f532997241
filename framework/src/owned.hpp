#pragma once
// One owning handle for every kind of resource the framework frees: a
// unique_ptr whose deleter is the library's own free function, named in the
// type. It frees once, whether it is destroyed, reset or moved over; a
// released or moved-from handle frees nothing.
#include <memory>

namespace fw::detail {

template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* p) const noexcept {
        Free(p);
    }
};

// T is what the handle points to: Owned<gchar, g_free>, Owned<GBytes,
// g_bytes_unref>, Owned<void, CloseHandle> for a HANDLE.
template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace fw::detail
