#include <vector>

#include "win32/ui/tray.hpp"

namespace fw::win32 {

Icon icon_from_image(const Image& image) {
    if (!image.rgba || image.width == 0 || image.height == 0) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = LONG(image.width);
    bi.bmiHeader.biHeight = -LONG(image.height);  // top-down, like the image's rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The icon copies both bitmaps; they go when this returns.
    Bitmap color(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!color) return nullptr;
    // Icons take straight (not premultiplied) alpha, in BGRA order.
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < image.size(); i += 4) {
        out[i] = image.rgba[i + 2];
        out[i + 1] = image.rgba[i + 1];
        out[i + 2] = image.rgba[i];
        out[i + 3] = image.rgba[i + 3];
    }
    // The alpha channel decides; an all-zero mask leaves it alone.
    std::vector<std::uint8_t> zeros(std::size_t{(image.width + 15) / 16} * 2 * image.height, 0);
    Bitmap mask(CreateBitmap(int(image.width), int(image.height), 1, 1, zeros.data()));
    ICONINFO info{TRUE, 0, 0, mask.get(), color.get()};
    return Icon(mask ? CreateIconIndirect(&info) : nullptr);
}

}  // namespace fw::win32
