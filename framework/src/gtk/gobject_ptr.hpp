#pragma once
// Who frees what GLib gives: an object the framework holds a reference to (one
// it made, or was given in full) sits in a GObjectPtr, which drops that
// reference once; memory and boxed values it owns sit in the handles below,
// each freed with GLib's own function. A widget placed in a container belongs
// to the container, and a toplevel window to GTK until gtk_widget_destroy;
// neither is held here.
#include <glib-object.h>

#include "owned.hpp"

namespace fw::detail {

// Takes over a full reference; an empty one holds nothing.
template <class T>
using GObjectPtr = Owned<T, g_object_unref>;

// A string (or any block) GLib allocated, and a null-terminated array of them.
using GCharPtr = Owned<gchar, g_free>;
using GStrvPtr = Owned<gchar*, g_strfreev>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;

// Holds an object that starts with a floating reference, as a widget not yet
// placed in a container does, by sinking that reference.
template <class T>
GObjectPtr<T> sink_floating(T* floating) {
    g_object_ref_sink(floating);
    return GObjectPtr<T>(floating);
}

}  // namespace fw::detail
