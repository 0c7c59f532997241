// The log-in start entry in the test prefix's registry: the two values with
// their types and exact bytes, and what happens without StartupApproved or
// with a Run key that refuses writes.
#include <windows.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include "env.hpp"
#include "files.hpp"
#include "framework/autostart.hpp"
#include "loop.hpp"
#include "wait.hpp"
#include "win32/desktop.hpp"

namespace {

using namespace support;

// Both keys are under HKEY_CURRENT_USER, and the entry's value in each is named kName.
const wchar_t* kRun = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* kApproved = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const wchar_t* kName = L"Registro Prueba";

// A registry value's type and raw bytes, compared as a whole by the defaulted ==.
struct Value {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    bool operator==(const Value&) const = default;
};

// Calls RegGetValueW twice, first with no buffer to learn the size, then into a buffer of that
// size. Returns nullopt when the first call fails, for example when the value or key is absent.
// RRF_NOEXPAND keeps the stored bytes unexpanded.
std::optional<Value> read_value(const wchar_t* key) {
    Value v;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, kName, RRF_RT_ANY | RRF_NOEXPAND, &v.type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    v.bytes.resize(size);
    RegGetValueW(HKEY_CURRENT_USER, key, kName, RRF_RT_ANY | RRF_NOEXPAND, &v.type, v.bytes.data(), &size);
    return v;
}

// Builds the expected REG_SZ bytes: the UTF-16 text plus its terminating NUL. For "ab" that is (2
// + 1) * 2 = 6 bytes.
Value utf16_string(const std::wstring& text) {
    Value v{REG_SZ, {}};
    auto* p = reinterpret_cast<const BYTE*>(text.c_str());
    v.bytes.assign(p, p + (text.size() + 1) * sizeof(wchar_t));
    return v;
}

Value binary(std::vector<BYTE> bytes) { return Value{REG_BINARY, std::move(bytes)}; }

// Two different 12-byte records. The tests expect enable to leave kOn whatever was there before,
// and to leave kOff untouched when the Run write fails.
const std::vector<BYTE> kOn = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<BYTE> kOff = {3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01};

class LogInEntry : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleans first so that leftovers from an earlier failed run cannot change the result.
        clean();
        backend_ = fw::autostart::make_platform_backend();
    }
    void TearDown() override { clean(); }

    static void clean() {
        // Failures are ignored, since the value or keys may not exist.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRun, kName);
        RegDeleteTreeW(HKEY_CURRENT_USER, kApproved);
        RegDeleteKeyW(HKEY_CURRENT_USER, kApproved);
    }

    // Creates StartupApproved\Run if needed and stores the bytes there as REG_BINARY under kName.
    static void approved_holds(const std::vector<BYTE>& bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kApproved, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, kName, 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
        RegCloseKey(key);
    }

    fw::Result<void> enable(const std::wstring& exe) {
        // The entry's name equals kName, so the values read back are the ones this call writes.
        return backend_->enable(fw::autostart::Entry{"Registro Prueba", std::filesystem::path(exe), {}});
    }

    std::unique_ptr<fw::autostart::Backend> backend_;
};

// A path with blanks and non-ASCII letters; the Run value must hold it in quotes.
const std::wstring kExe = L"C:\\Program Files\\Orvel Ñandú\\shell.exe";

TEST_F(LogInEntry, WithoutStartupApprovedOnlyTheRunValueIsWritten) {
    ASSERT_TRUE(enable(kExe).ok());
    EXPECT_EQ(read_value(kRun), utf16_string(L"\"" + kExe + L"\""));
    HKEY key = nullptr;
    // Without a StartupApproved key beforehand, enable must not create one.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApproved, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
        << "the key is never created";
}

TEST_F(LogInEntry, TheStartupApprovedRecordIsTurnedOnWhateverItHeld) {
    approved_holds(kOff);
    ASSERT_TRUE(enable(kExe).ok());
    EXPECT_EQ(read_value(kApproved), binary(kOn));
    EXPECT_EQ(read_value(kRun), utf16_string(L"\"" + kExe + L"\""));
}

// A second enable with another path replaces the Run value and keeps the record at kOn.
TEST_F(LogInEntry, EachStartRecordsTheExecutablesPathOfThatStart) {
    approved_holds(kOff);
    ASSERT_TRUE(enable(kExe).ok());
    const std::wstring moved = L"D:\\Caja\\shell.exe";
    ASSERT_TRUE(enable(moved).ok());
    EXPECT_EQ(read_value(kRun), utf16_string(L"\"" + moved + L"\""));
    EXPECT_EQ(read_value(kApproved), binary(kOn));
}

TEST_F(LogInEntry, ARunKeyThatRefusesWritesGetsNothingWritten) {
    approved_holds(kOff);
    HKEY run = nullptr;
    // Opens Run with rights only to read and change its DACL, and saves the current DACL to
    // restore afterwards.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kRun, 0, READ_CONTROL | WRITE_DAC, &run), ERROR_SUCCESS);
    std::vector<BYTE> saved(4096);
    auto size = DWORD(saved.size());
    ASSERT_EQ(RegGetKeySecurity(run, DACL_SECURITY_INFORMATION, saved.data(), &size), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR read_only = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)", SDDL_REVISION_1, &read_only, nullptr));
    // Replaces Run's DACL with the descriptor parsed from the SDDL string. The test expects enable
    // to fail after this with code 5.
    ASSERT_EQ(RegSetKeySecurity(run, DACL_SECURITY_INFORMATION, read_only), ERROR_SUCCESS);

    auto r = enable(kExe);

    // Restores the DACL before any assert, so that a failing assert cannot leave Run unwritable
    // for later tests.
    RegSetKeySecurity(run, DACL_SECURITY_INFORMATION, saved.data());
    RegCloseKey(run);
    LocalFree(read_only);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().os_code, 5);
    EXPECT_TRUE(r.error().message.ends_with(" (os error 5)")) << r.error().message;
    // Nothing was written: there is no Run value, and the record still holds kOff.
    EXPECT_EQ(read_value(kRun), std::nullopt);
    EXPECT_EQ(read_value(kApproved), binary(kOff));
}

TEST(LogInPlugin, TheEntryNamesTheRunningExecutable) {
    auto builder = fw::testing::headless_builder();
    builder.plugin(fw::autostart::init({}));
    fw::Context context = fw::testing::minimal_context(false);
    context.package_info.name = "Registro Prueba";
    LoopApp loop(std::move(builder), std::move(context));
    ASSERT_TRUE(loop.ok()) << loop.build_error();
    // enable runs on the loop and uses package_info.name as the entry's name.
    auto r = loop.on_loop([&] { return loop.app().state<fw::autostart::Manager>().enable(); });
    ASSERT_TRUE(r.ok()) << r.error().message;
    wchar_t exe[MAX_PATH];
    // n is the copied length without the NUL, so wstring(exe, n) is exactly this process's path.
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    EXPECT_EQ(read_value(kRun), utf16_string(L"\"" + std::wstring(exe, n) + L"\""));
    // This test has no fixture, so it deletes its own value.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRun, kName);
}

}  // namespace
