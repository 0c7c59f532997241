// Starting a program by name with one argument, as open_folder starts
// "explorer": quoting as CommandLineToArgvW reads it back, the system's search
// (the stand-in "explorer" beside this executable comes first), and the errors.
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

namespace {

using namespace support;

std::vector<std::wstring> read_back(const std::wstring& line) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    std::vector<std::wstring> out(argv, argv + argc);
    LocalFree(argv);
    return out;
}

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

TEST(Explorer, EveryArgumentReadsBackAsOne) {
    for (const auto& arg : kArguments) {
        auto args = read_back(fw::win32::command_line(L"C:\\Windows\\explorer.exe", {arg}));
        ASSERT_EQ(args.size(), 2u) << fw::win32::quote_arg(arg).size();
        EXPECT_EQ(args[0], L"C:\\Windows\\explorer.exe");
        EXPECT_EQ(args[1], arg);
    }
}

TEST(Explorer, ArgumentsWithoutBlanksOrQuotesGoAsTheyAre) {
    EXPECT_EQ(fw::win32::quote_arg(L"C:\\Users\\caja\\"), L"C:\\Users\\caja\\");
    EXPECT_EQ(fw::win32::quote_arg(L"a b"), L"\"a b\"");
    EXPECT_EQ(fw::win32::quote_arg(L""), L"\"\"");
}

class StandInExplorer : public ::testing::Test {
protected:
    // What the stand-in found on its command line, once it has written it.
    std::optional<std::vector<std::string>> started_with() {
        if (!wait_until([&] { return std::filesystem::exists(file_); })) return std::nullopt;
        std::string text = read_file(file_);
        std::vector<std::string> args;
        std::size_t begin = 0;
        for (std::size_t nul; (nul = text.find('\0', begin)) != std::string::npos; begin = nul + 1)
            args.push_back(text.substr(begin, nul - begin));
        return args;
    }
    std::filesystem::path dir_ = fresh_dir("explorer");
    std::filesystem::path file_ = dir_ / "argv";
    ScopedEnv env_{L"STAND_IN_ARGV_FILE", file_.native()};
};

TEST_F(StandInExplorer, APathReachesItAsItsOneArgument) {
    for (const char* path :
         {R"(C:\Program Files\Orvel Agent\logs)", "", R"(C:\a b\)", R"(dice "hola")", R"(C:\Usuarios\José Núñez)"}) {
        std::filesystem::remove(file_);
        ASSERT_TRUE(fw::process::spawn_detached("explorer", {path}).ok()) << path;
        auto args = started_with();
        ASSERT_TRUE(args.has_value()) << path;
        EXPECT_EQ(*args, std::vector<std::string>{path});
    }
}

TEST_F(StandInExplorer, OpenFolderStartsItAndAnswersNull) {
    ShellApp loop;
    std::string reply = loop.on_loop([&] {
        return fw::testing::call_from_page(loop.app(), "main", "app://localhost",
                                           R"({"id":3,"cmd":"open_folder","args":{"path":"C:\\Mis documentos"}})");
    });
    EXPECT_EQ(fw::Json::parse(reply), (fw::Json{{"id", 3}, {"ok", true}, {"value", nullptr}}));
    auto args = started_with();
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, std::vector<std::string>{"C:\\Mis documentos"});
}

TEST(Explorer, StartFailures) {
    auto missing = fw::process::spawn_detached("no-such-file-manager", {"C:\\"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "program not found");

    auto nul = fw::process::spawn_detached("explorer", {std::string("C:\\a\0b", 6)});
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error().message, "nul byte found in provided data");
}

TEST(Explorer, AProgramThatCannotStartGivesTheSystemsError) {
    // Found by the search, but not an executable.
    auto dir = exe_dir();
    {
        std::FILE* f = _wfopen((dir / "not-a-program.exe").c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        std::fputs("text", f);
        std::fclose(f);
    }
    auto r = fw::process::spawn_detached("not-a-program", {"C:\\"});
    std::filesystem::remove(dir / "not-a-program.exe");
    ASSERT_FALSE(r.ok());
    ASSERT_TRUE(r.error().os_code.has_value());
    EXPECT_TRUE(r.error().message.ends_with(" (os error " + std::to_string(*r.error().os_code) + ")"))
        << r.error().message;
}

}  // namespace
