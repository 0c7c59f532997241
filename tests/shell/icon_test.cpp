// The committed icon files: icon.ico's six PNG images, in order, and the raw
// 32 px pixels the window uses, which must be that same image.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files.hpp"

namespace {

using support::read_file;

// Reads n bytes from offset at as a little-endian number: the bytes 01 02 give 0x0201, which is
// 513; n must be at most 4.
std::uint32_t le(const std::string& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Reads four bytes from offset at as a big-endian number, the byte order PNG header fields use.
std::uint32_t be32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

struct IcoImage {
    unsigned size;  // from the directory entry
    std::string png;
};

// Returns no images when the header's first field is not 0 or its type is not 1; otherwise it
// reads count 16-byte directory entries that start at offset 6.
std::vector<IcoImage> read_ico(const std::string& ico) {
    std::vector<IcoImage> out;
    if (ico.size() < 6 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1) return out;
    const unsigned count = le(ico, 4, 2);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t e = 6 + 16 * i;
        // A width byte of 0 stands for 256, which is why the size below maps 0 to 256u.
        const unsigned w = static_cast<unsigned char>(ico[e]), h = static_cast<unsigned char>(ico[e + 1]);
        EXPECT_EQ(w, h);
        EXPECT_EQ(le(ico, e + 6, 2), 32u) << "bits per pixel of image " << i;
        // Each entry holds the image's length at +8 and its offset in the file at +12; the
        // substring takes the length bytes from that offset.
        out.push_back({w == 0 ? 256u : w, ico.substr(le(ico, e + 12, 4), le(ico, e + 8, 4))});
    }
    return out;
}

// Uses libpng's simplified reading API; any failure yields an empty vector, which then fails the
// size check of the caller.
std::vector<std::uint8_t> decode_rgba(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    // For RGBA, PNG_IMAGE_SIZE is width * height * 4; a row stride of 0 below means packed rows.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

}  // namespace

TEST(Icons, IcoHoldsSixRgbaPngImagesInOrder) {
    const std::vector<IcoImage> images = read_ico(read_file(ICONS_DIR "/icon.ico"));
    std::vector<unsigned> sizes;
    for (const IcoImage& img : images) {
        SCOPED_TRACE(img.size);
        sizes.push_back(img.size);
        // 33 bytes reach the end of the IHDR chunk: an 8-byte signature, then 4 bytes of length, 4
        // of type, 13 of data and 4 of CRC.
        ASSERT_GE(img.png.size(), 33u);
        EXPECT_EQ(img.png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(img.png.substr(12, 4), "IHDR");
        EXPECT_EQ(be32(img.png, 16), img.size);  // width
        EXPECT_EQ(be32(img.png, 20), img.size);  // height
        EXPECT_EQ(img.png[24], 8);               // bits per channel
        EXPECT_EQ(img.png[25], 6);               // colour with alpha
    }
    // The 32 px image comes first, which the raw-icon test relies on.
    EXPECT_EQ(sizes, (std::vector<unsigned>{32, 16, 24, 48, 64, 256}));
}

TEST(Icons, RawWindowIconIsTheIcosImageOf32Pixels) {
    const std::vector<IcoImage> images = read_ico(read_file(ICONS_DIR "/icon.ico"));
    ASSERT_FALSE(images.empty());
    ASSERT_EQ(images[0].size, 32u);
    const std::vector<std::uint8_t> decoded = decode_rgba(images[0].png);
    const std::string raw = read_file(ICONS_DIR "/icon-32.rgba");
    ASSERT_EQ(raw.size(), 4096u);
    ASSERT_EQ(decoded.size(), 4096u);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), raw.begin(),
                           [](std::uint8_t a, char b) { return a == static_cast<unsigned char>(b); }));
    // Not blank: the logo's red shows, and the corners are see-through.
    EXPECT_EQ(decoded[3], 0);
    // The pixel at row 16, column 2: (16 * 32 + 2) * 4 = 2056 is the offset of its red byte.
    const std::size_t middle_left = std::size_t{16 * 32 + 2} * 4;
    EXPECT_EQ(decoded[middle_left + 3], 255);
    EXPECT_GT(decoded[middle_left], 0x80);
}
