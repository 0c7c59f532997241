/*
 * Copies an RGBA image into a pixbuf that owns its pixels.
 */
#include "gtk/pixbuf.hpp"

namespace fw::detail {

GObjectPtr<GdkPixbuf> pixbuf_from(const Image& image) {
    // Wraps the image's buffer in place, with alpha and rows of width × 4 bytes, and no destroy
    // function.
    GObjectPtr<GdkPixbuf> borrowed(gdk_pixbuf_new_from_data(image.rgba, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                                            int(image.height), int(image.width * 4), nullptr, nullptr));
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_copy(borrowed.get()));
}

}  // namespace fw::detail
