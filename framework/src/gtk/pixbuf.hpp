#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "framework/config.hpp"
#include "gtk/gobject_ptr.hpp"

namespace fw::detail {

// The image as a pixbuf with pixels of its own, so that GTK may keep it as
// long as it likes whatever becomes of the image's buffer.
GObjectPtr<GdkPixbuf> pixbuf_from(const Image& image);

}  // namespace fw::detail
