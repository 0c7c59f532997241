#pragma once
// Command lines as CommandLineToArgvW and the C runtime read them back.
#include <string>
#include <string_view>
#include <vector>

namespace fw::win32 {

// One argument: as it is when it holds no blank or quote and is not empty;
// otherwise in quotes, with quotes and the backslashes before them escaped.
// With always, in quotes whatever it holds.
std::wstring quote_arg(std::wstring_view arg, bool always = false);

// The program's path (always quoted: it is read without escapes) and the
// arguments, separated by single spaces.
// With quote_all, every argument in quotes.
std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& args, bool quote_all = false);

}  // namespace fw::win32
