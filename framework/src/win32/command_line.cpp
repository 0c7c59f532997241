#include "win32/command_line.hpp"

namespace fw::win32 {

std::wstring quote_arg(std::wstring_view arg, bool always) {
    if (!always && !arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(arg);
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    // The closing quote must not be escaped by trailing backslashes.
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& args, bool quote_all) {
    std::wstring line = L"\"" + std::wstring(program) + L"\"";
    for (const auto& a : args) line += L" " + quote_arg(a, quote_all);
    return line;
}

}  // namespace fw::win32
