// Starting a program by name with one argument, as open_folder starts
// "explorer": quoting as CommandLineToArgvW reads it back, the system's search
// (the stand-in "explorer" beside this executable comes first), the errors,
// and open_folder, which hands it existing folders only.
#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include "env.hpp"
#include "files.hpp"
#include "framework/process.hpp"
#include "support.hpp"
#include "wait.hpp"
#include "win32/command_line.hpp"
#include "win32/desktop.hpp"
#include "win32/wide.hpp"

namespace {

using namespace support;

// Splits a command line the way CommandLineToArgvW does, so the tests compare what a started
// program would see: element 0 is the program, the rest are its arguments.
std::vector<std::wstring> read_back(const std::wstring& line) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    // Copies every string into the vector before the next line frees argv, because the strings
    // live in the same block that LocalFree releases.
    std::vector<std::wstring> out(argv, argv + argc);
    LocalFree(static_cast<HLOCAL>(argv));
    return out;
}

// Each entry is hard to quote. There is the empty one, blanks, trailing backslashes that will
// stand before a closing quote, embedded quotes with and without backslashes before them, a tab, a
// trailing blank, non-ASCII letters, and a lone quote or backslash. For example, L"C:\\a b\\\\"
// ends in two backslashes, which must become four before the closing quote to read back as two.
const std::vector<std::wstring> kArguments = {
    L"",
    L"C:\\Users\\caja",
    L"C:\\Program Files\\Orvel",
    L"C:\\Program Files\\Orvel\\",
    L"C:\\a b\\\\",
    L"\\\\servidor\\compartida\\",
    L"dice \"hola\"",
    L"back\\\"slash",
    L"back\\\\\"slashes",
    L"tab\there",
    L"trailing space ",
    L"C:\\Usuarios\\José Núñez\\Documentos",
    L"\"",
    L"\\",
};

// The built line must split into exactly the program and the one argument, unchanged. An empty
// argument still has to count as one.
TEST(Explorer, EveryArgumentReadsBackAsOne) {
    for (const auto& arg : kArguments) {
        auto args = read_back(fw::win32::command_line(L"C:\\Windows\\explorer.exe", {arg}));
        // When the count is wrong, the failure message shows the length of the quoted form.
        ASSERT_EQ(args.size(), 2u) << fw::win32::quote_arg(arg).size();
        EXPECT_EQ(args[0], L"C:\\Windows\\explorer.exe");
        EXPECT_EQ(args[1], arg);
    }
}

// With true, every argument is wrapped in quotes, even one that would need none, and it must still
// read back unchanged.
TEST(Explorer, EveryArgumentQuotedAlwaysReadsBackAsOne) {
    for (const auto& arg : kArguments) {
        std::wstring quoted = fw::win32::quote_arg(arg, true);
        EXPECT_EQ(quoted.front(), L'"');
        EXPECT_EQ(quoted.back(), L'"');
        auto args = read_back(fw::win32::command_line(L"C:\\Windows\\explorer.exe", {arg}, true));
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[1], arg);
    }
    // The comma forces nothing extra: the text goes inside the quotes as it is.
    EXPECT_EQ(fw::win32::quote_arg(L"C:\\a,b", true), L"\"C:\\a,b\"");
    EXPECT_EQ(fw::win32::quote_arg(L"C:\\a\\", true), L"\"C:\\a\\\\\"");
}

// Without the flag, an argument with no blank or quote is left as it is, trailing backslash
// included, since no closing quote follows it. The empty argument becomes "" so that it still
// counts.
TEST(Explorer, ArgumentsWithoutBlanksOrQuotesGoAsTheyAre) {
    EXPECT_EQ(fw::win32::quote_arg(L"C:\\Users\\caja\\"), L"C:\\Users\\caja\\");
    EXPECT_EQ(fw::win32::quote_arg(L"a b"), L"\"a b\"");
    EXPECT_EQ(fw::win32::quote_arg(L""), L"\"\"");
}

// The fixture names a fresh file in STAND_IN_ARGV_FILE, where the program started as "explorer" is
// expected to write the arguments it got.
class StandInExplorer : public ::testing::Test {
protected:
    // What the stand-in found on its command line, once it has written it.
    std::optional<std::vector<std::string>> started_with() {
        // Returns nullopt if the file does not appear within wait_until's wait.
        if (!wait_until([&] { return std::filesystem::exists(file_); })) return std::nullopt;
        std::string text = read_file(file_);
        std::vector<std::string> args;
        std::size_t begin = 0;
        // The record holds each argument followed by a NUL byte. For example, "a\0b\0" gives {"a",
        // "b"} and "\0" gives {""}, and text after the last NUL is dropped.
        for (std::size_t nul; (nul = text.find('\0', begin)) != std::string::npos; begin = nul + 1)
            args.push_back(text.substr(begin, nul - begin));
        return args;
    }
    // Members are initialised in declaration order, so dir_ exists before file_ is built from it,
    // and file_ before env_ reads it.
    std::filesystem::path dir_ = fresh_dir("explorer");
    std::filesystem::path file_ = dir_ / "argv";
    ScopedEnv env_{L"STAND_IN_ARGV_FILE", file_.native()};
};

TEST_F(StandInExplorer, APathReachesItAsItsOneArgument) {
    for (const char* path :
         {R"(C:\Program Files\Orvel Agent\logs)", "", R"(C:\a b\)", R"(dice "hola")", R"(C:\Usuarios\José Núñez)"}) {
        // Removes the previous path's record so that started_with waits for this start's record.
        std::filesystem::remove(file_);
        // spawn_detached finds the program by the bare name "explorer" through the system's
        // search.
        ASSERT_TRUE(fw::process::spawn_detached("explorer", {path}).ok()) << path;
        auto args = started_with();
        ASSERT_TRUE(args.has_value()) << path;
        // Each path, the empty one included, must arrive as exactly one argument, byte for byte.
        EXPECT_EQ(*args, std::vector<std::string>{path});
    }
}

// Only an existing folder reaches "explorer", as its one argument; anything
// else is answered with an error and starts nothing.
TEST_F(StandInExplorer, OpenFolderOpensFoldersOnly) {
    const auto place = fresh_dir("open-folder");
    const auto folder = place / "logs";
    const auto blanks = place / "Mis documentos" / "a,b";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(blanks);
    {
        // An existing file that is not a folder; the test expects ERROR_DIRECTORY for it.
        std::FILE* f = _wfopen((place / "agent.log").c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        std::fputs("a line\n", f);
        std::fclose(f);
    }
    // Paths enter the JSON call as UTF-8, converted with narrow.
    auto utf8 = [](const std::filesystem::path& p) { return fw::win32::narrow(p.native()); };
    const std::string missing = utf8(place / "missing");
    struct Case {
        const char* name;
        std::string path;
        int os_code;  // 0: opened; -1: the fixed text "path is not absolute"; -2: the nul byte's text
    };
    // The opened ones first: once they are done, any record of a start is
    // that of a refused one.
    const std::vector<Case> cases = {
        {"a folder", utf8(folder), 0},
        {"a folder with a blank and a comma", utf8(blanks), 0},
        {"a folder with a trailing backslash", utf8(folder) + "\\", 0},
        {"a drive's root", "C:\\", 0},
        {"a file", utf8(place / "agent.log"), ERROR_DIRECTORY},
        {"a program", utf8(exe_dir() / "explorer.exe"), ERROR_DIRECTORY},
        {"a web address", "http://127.0.0.1:8080/logs", -1},
        {"a relative path", "logs", -1},
        {"a path from the drive's root, no drive", "\\Windows", -1},
        {"a drive's working folder", "C:logs", -1},
        {"an empty path", "", -1},
        {"a switch", "/select,C:\\Windows", -1},
        {"an option", "-x", -1},
        {"a NUL", utf8(folder) + std::string("\0x", 2), -2},
        {"a missing path", missing, ERROR_FILE_NOT_FOUND},
        {"below a missing path", missing + "\\logs", ERROR_PATH_NOT_FOUND},
        {"1 MB", "C:\\" + std::string(1 << 20, 'a'), 1},
    };
    ShellApp loop;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply must carry the same id, 3, back.
        fw::Json call{{"id", 3}, {"cmd", "open_folder"}, {"args", {{"path", c.path}}}};
        fw::Json reply = fw::Json::parse(loop.on_loop(
            [&] { return fw::testing::call_from_page(loop.app(), "main", "app://localhost", call.dump()); }));
        // For an opened case, the reply is ok with a null value, and the recorded argument equals
        // the path as sent. The record is then removed, so any later record comes from a refused
        // case.
        if (c.os_code == 0) {
            EXPECT_EQ(reply, (fw::Json{{"id", 3}, {"ok", true}, {"value", nullptr}}));
            auto args = started_with();
            ASSERT_TRUE(args.has_value());
            EXPECT_EQ(*args, std::vector<std::string>{c.path});
            std::filesystem::remove(file_);
            continue;
        }
        EXPECT_EQ(reply["ok"], false);
        const std::string error = reply["error"].get<std::string>();
        // For example, ERROR_FILE_NOT_FOUND must end the text with " (os error 2)". The 1 MB case
        // (os_code 1) only requires some " (os error " part, since its code is not fixed here.
        if (c.os_code == -1) EXPECT_EQ(error, "path is not absolute");
        else if (c.os_code == -2) EXPECT_EQ(error, "nul byte found in provided data");
        else if (c.os_code == 1) EXPECT_NE(error.find(" (os error "), std::string::npos) << error;
        else EXPECT_TRUE(error.ends_with(" (os error " + std::to_string(c.os_code) + ")")) << error;
    }
    // Waits a second so that a late start for a refused path would have written its record before
    // the check.
    Sleep(1000);
    EXPECT_FALSE(std::filesystem::exists(file_)) << "an opener was started for a refused path";
}

TEST(Explorer, StartFailures) {
    // A name the search cannot find gives the fixed text "program not found".
    auto missing = fw::process::spawn_detached("no-such-file-manager", {"C:\\"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "program not found");

    // The explicit length 6 (C, :, \, a, NUL, b) keeps the embedded NUL, which the literal alone
    // would stop at.
    auto nul = fw::process::spawn_detached("explorer", {std::string("C:\\a\0b", 6)});
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error().message, "nul byte found in provided data");
}

TEST(Explorer, AProgramThatCannotStartGivesTheSystemsError) {
    // Found by the search, but not an executable.
    auto dir = exe_dir();
    {
        // A file named .exe in this executable's folder but holding plain text, so the search
        // finds it and starting it fails.
        std::FILE* f = _wfopen((dir / "not-a-program.exe").c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        std::fputs("text", f);
        std::fclose(f);
    }
    auto r = fw::process::spawn_detached("not-a-program", {"C:\\"});
    // Removed before the asserts so that a failing assert does not leave it behind for other
    // tests.
    std::filesystem::remove(dir / "not-a-program.exe");
    ASSERT_FALSE(r.ok());
    // The error carries the system's code, and the message must end with that same code.
    ASSERT_TRUE(r.error().os_code.has_value());
    EXPECT_TRUE(r.error().message.ends_with(" (os error " + std::to_string(*r.error().os_code) + ")"))
        << r.error().message;
}

}  // namespace
