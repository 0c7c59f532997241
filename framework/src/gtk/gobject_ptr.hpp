#pragma once
// Who frees a GObject here: an object the framework holds a reference to (one
// it made, or was given in full) sits in a GObjectPtr, which drops that
// reference once. A widget placed in a container belongs to the container,
// and a toplevel window to GTK until gtk_widget_destroy; neither is held here.
#include <glib-object.h>

#include <utility>

namespace fw::detail {

template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a full reference; nullptr holds nothing.
    explicit GObjectPtr(T* adopted) noexcept : p_(adopted) {}
    GObjectPtr(GObjectPtr&& other) noexcept : p_(other.release()) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = other.release();
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    T* get() const noexcept { return p_; }
    // Gives the reference up to the caller.
    T* release() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept {
        if (p_) g_object_unref(p_);
        p_ = nullptr;
    }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Holds an object that starts with a floating reference, as a widget not yet
// placed in a container does, by sinking that reference.
template <class T>
GObjectPtr<T> sink_floating(T* floating) {
    g_object_ref_sink(floating);
    return GObjectPtr<T>(floating);
}

}  // namespace fw::detail
