// Stands in for a program started by name: writes the arguments that
// CommandLineToArgvW reads from its command line (argv[0] left out), each in
// UTF-8 and followed by a NUL byte, to the file STAND_IN_ARGV_FILE names.
// The file appears whole or not at all.
#include <windows.h>
#include <shellapi.h>

#include <string>

int main() {
    wchar_t file[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"STAND_IN_ARGV_FILE", file, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 2;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 3;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        int len = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(std::size_t(len), '\0');  // len counts the NUL
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), len, nullptr, nullptr);
        out += arg;
    }
    LocalFree(static_cast<HLOCAL>(argv));
    std::wstring tmp = std::wstring(file) + L".tmp";
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 4;
    DWORD written = 0;
    WriteFile(h, out.data(), DWORD(out.size()), &written, nullptr);
    CloseHandle(h);
    return MoveFileExW(tmp.c_str(), file, MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
