// The built executable's resources, read back through the system's resource
// and version functions: the icon group, the version record, the manifest.
#include <windows.h>
#include <gtest/gtest.h>

#include "env.hpp"
#include "files.hpp"
#include "loop.hpp"
#include "wait.hpp"
#include "win32/desktop.hpp"

namespace {

using namespace support;

// Each resource below is looked up under this one language only.
const WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

#pragma pack(push, 2)
// One icon group entry as stored in the resource: packing to 2 keeps it 14 bytes, so the entries
// after the 6-byte header can be read as an array.
struct GroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

std::filesystem::path shell_exe() { return exe_dir() / "orvel-agent-shell.exe"; }

class Resources : public ::testing::Test {
protected:
    // Loaded as data and image resource only, so none of the executable's code runs.
    void SetUp() override {
        module_ =
            LoadLibraryExW(shell_exe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    // The view points into the loaded module and is valid only until TearDown frees it.
    std::string_view resource(HRSRC found) {
        HGLOBAL loaded = LoadResource(module_, found);
        return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found)};
    }
    HMODULE module_ = nullptr;
};

// Reads four bytes from at as a big-endian integer, the byte order PNG uses: 00 00 01 00 gives
// 256. The caller keeps at + 4 within s.
std::uint32_t big_endian(std::string_view s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint8_t(s[at + 3]);
}

TEST_F(Resources, TheIconGroupHoldsSixPngImagesInItsOrder) {
    std::vector<WORD> languages;
    // Collects every language the group exists under, so a second language fails the test instead
    // of being hidden by the lookup below.
    EnumResourceLanguagesW(
        module_, RT_GROUP_ICON, MAKEINTRESOURCEW(32512),
        [](HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR out) -> BOOL {
            reinterpret_cast<std::vector<WORD>*>(out)->push_back(lang);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{kEnglishUs});

    HRSRC group = FindResourceExW(module_, RT_GROUP_ICON, MAKEINTRESOURCEW(32512), kEnglishUs);
    ASSERT_NE(group, nullptr);
    std::string_view dir = resource(group);
    ASSERT_GE(dir.size(), 6u);
    // The header is three WORDs (reserved, type, count), so the count sits at byte 4.
    WORD count = *reinterpret_cast<const WORD*>(dir.data() + 4);
    ASSERT_EQ(count, 6);
    // With six entries the directory must be exactly 6 + 6 × 14 = 90 bytes, with nothing after the
    // entries.
    ASSERT_EQ(dir.size(), 6 + count * sizeof(GroupEntry));
    const auto* entries = reinterpret_cast<const GroupEntry*>(dir.data() + 6);

    std::vector<std::uint32_t> sizes;
    for (WORD i = 0; i < count; ++i) {
        const GroupEntry& e = entries[i];
        // A width byte of 0 stands for 256, so the last entry, stored as 0, is recorded as 256.
        std::uint32_t size = e.width ? e.width : 256;
        sizes.push_back(size);
        EXPECT_EQ(e.bit_count, 32);
        HRSRC image = FindResourceExW(module_, RT_ICON, MAKEINTRESOURCEW(e.id), kEnglishUs);
        ASSERT_NE(image, nullptr) << size;
        std::string_view png = resource(image);
        // 26 bytes reach the colour type: 8 of signature, then the IHDR chunk's 4-byte length and
        // 4-byte type, 4 of width, 4 of height, 1 of bit depth and 1 of colour type.
        ASSERT_GE(png.size(), 26u);
        EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8)) << size;
        EXPECT_EQ(big_endian(png, 16), size);
        EXPECT_EQ(big_endian(png, 20), size);
        EXPECT_EQ(png[24], 8) << "8 bits a channel";
        EXPECT_EQ(png[25], 6) << "colour with alpha";
        // Only the 32 px image is decoded and compared pixel for pixel; the others are checked by
        // their headers alone.
        if (size == 32) {
            // As Windows shows it: decoded from the resource.
            HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(png.data())),
                                                  DWORD(png.size()), TRUE, 0x00030000, 32, 32, LR_DEFAULTCOLOR);
            ASSERT_NE(icon, nullptr);
            int w = 0, h = 0;
            auto px = icon_rgba(icon, w, h);
            DestroyIcon(icon);
            EXPECT_TRUE(px == icon_32_rgba()) << "the 32 px image differs from the default window icon";
        }
    }
    // The order is checked too, with 32 first and 256 last.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{32, 16, 24, 48, 64, 256}));
}

std::wstring string_value(const std::vector<BYTE>& info, const std::wstring& name) {
    wchar_t* text = nullptr;
    UINT len = 0;
    std::wstring path = L"\\StringFileInfo\\000004b0\\" + name;
    if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &len)) return L"<none>";
    // The reported length may include the terminating null, which is dropped so only the text is
    // compared.
    return std::wstring(text, len && text[len - 1] == 0 ? len - 1 : len);
}

TEST_F(Resources, TheVersionRecord) {
    DWORD size = GetFileVersionInfoSizeW(shell_exe().c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(shell_exe().c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    // The standard signature of a VS_FIXEDFILEINFO, which confirms the root block was found.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00060000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00060000u);
    EXPECT_EQ(fixed->dwFileOS, DWORD(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    // A single translation entry is two WORDs: the language, then the code page.
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(translation[0], 0x0000);
    // Language 0 with code page 1200 forms the 000004b0 key that string_value reads from.
    EXPECT_EQ(translation[1], 1200);

    EXPECT_EQ(string_value(info, L"CompanyName"), L"brisen");
    EXPECT_EQ(string_value(info, L"FileDescription"), L"Orvel Agent");
    EXPECT_EQ(string_value(info, L"FileVersion"), L"0.1.6");
    EXPECT_EQ(string_value(info, L"ProductName"), L"Orvel Agent");
    EXPECT_EQ(string_value(info, L"ProductVersion"), L"0.1.6");
}

TEST_F(Resources, TheManifestMakesAnActivationContext) {
    ASSERT_NE(FindResourceW(module_, MAKEINTRESOURCEW(1), RT_MANIFEST), nullptr);
    std::wstring exe = shell_exe().native();
    ACTCTXW ctx{};
    ctx.cbSize = sizeof ctx;
    // This flag makes the system read manifest resource 1 from the executable itself instead of a
    // separate manifest file.
    ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    ctx.lpSource = exe.c_str();
    ctx.lpResourceName = MAKEINTRESOURCEW(1);
    // The common controls 6 dependency resolves: the side-by-side assembly exists.
    HANDLE h = CreateActCtxW(&ctx);
    // Creation fails if the manifest cannot be parsed or if an assembly it names cannot be
    // resolved.
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    ReleaseActCtx(h);
}

}  // namespace
