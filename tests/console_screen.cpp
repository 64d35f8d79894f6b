// Runs a program in a console of its own and prints what the console shows
// once it has ended: what a person would read in the window.
//   console_screen.exe [-o] [-e] [-w] COLUMNS ROWS program.exe [argument]...
// The program's standard output and error are the console; -o sends its
// standard output nowhere, -e its standard error. The screen's rows go to
// this program's standard output as UTF-8, one a line, their trailing spaces
// cut, the empty rows at the end left out. With -w the first line is the
// first row that showed anything while the program ran (empty if none did),
// read every 20 ms. The exit code is the program's; 125 when the console or
// the program could not be had, 124 when it ran out of time (60 s). COLUMNS
// and ROWS are at least the console's window (80 x 150 under Wine).
//
// The console is made by starting this program again with CREATE_NO_WINDOW:
// a console without a window, which Wine can make with no display (its
// AllocConsole wants one).
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quote_win.h"

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "console_screen: %s (error %lu)\n", what, ::GetLastError());
    return 125;
}

constexpr wchar_t kInConsole[] = L"--in-console";

// Starts this program again in a new console without a window, with the same
// arguments and standard handles; its exit code.
int InNewConsole() {
    wchar_t self[MAX_PATH];
    if (!::GetModuleFileNameW(nullptr, self, MAX_PATH)) return Fail("no file name");
    std::wstring command = Quote(self) + L" " + kInConsole;
    const wchar_t* rest = ::GetCommandLineW();
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(rest, &argc);
    for (int i = 1; i < argc; ++i) command += L" " + Quote(argv[i]);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {start.hStdInput, start.hStdOutput, start.hStdError})
        ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION inner{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &start, &inner))
        return Fail("cannot start again in a console");
    if (::WaitForSingleObject(inner.hProcess, 90000) != WAIT_OBJECT_0) {
        ::TerminateProcess(inner.hProcess, 124);
        return 124;
    }
    DWORD code = 125;
    ::GetExitCodeProcess(inner.hProcess, &code);
    return static_cast<int>(code);
}

// A row of the screen, its trailing spaces cut.
std::wstring Row(HANDLE screen, SHORT columns, SHORT y) {
    std::wstring row(static_cast<std::size_t>(columns), L' ');
    DWORD read = 0;
    if (!::ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(columns), COORD{0, y},
                                       &read))
        read = 0;
    row.resize(read);
    row.erase(row.find_last_not_of(L' ') + 1);
    return row;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argc < 2 || std::wstring(argv[1]) != kInConsole) return InNewConsole();
    int at = 2;
    bool noOutput = false, noErrors = false, watch = false;
    for (; at < argc && argv[at][0] == L'-'; ++at) {
        const std::wstring flag = argv[at];
        if (flag == L"-o")
            noOutput = true;
        else if (flag == L"-e")
            noErrors = true;
        else if (flag == L"-w")
            watch = true;
        else
            break;
    }
    if (argc - at < 3) {
        std::fputs(
            "usage: console_screen.exe [-o] [-e] [-w] COLUMNS ROWS program.exe [argument]...\n",
            stderr);
        return 125;
    }
    const SHORT columns = static_cast<SHORT>(_wtoi(argv[at]));
    const SHORT rows = static_cast<SHORT>(_wtoi(argv[at + 1]));
    std::wstring command;
    for (int i = at + 2; i < argc; ++i) command += (command.empty() ? L"" : L" ") + Quote(argv[i]);

    HANDLE report = ::GetStdHandle(STD_OUTPUT_HANDLE);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE screen =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE keys =
        ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE nowhere = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE || keys == INVALID_HANDLE_VALUE ||
        nowhere == INVALID_HANDLE_VALUE)
        return Fail("no console");
    if (!::SetConsoleScreenBufferSize(screen, COORD{columns, rows})) return Fail("buffer size");

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = keys;
    start.hStdOutput = noOutput ? nowhere : screen;
    start.hStdError = noErrors ? nowhere : screen;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &start, &child))
        return Fail("cannot start the program");
    std::wstring text;
    if (watch) {
        std::wstring seen;
        const ULONGLONG end = ::GetTickCount64() + 60000;
        while (::WaitForSingleObject(child.hProcess, 20) == WAIT_TIMEOUT &&
               ::GetTickCount64() < end) {
            for (SHORT y = 0; y < rows && seen.empty(); ++y) seen = Row(screen, columns, y);
            if (!seen.empty()) break;
        }
        text = seen + L"\n";
    }
    if (::WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0) {
        ::TerminateProcess(child.hProcess, 124);
        return 124;
    }
    DWORD code = 125;
    ::GetExitCodeProcess(child.hProcess, &code);

    std::vector<std::wstring> lines;
    for (SHORT y = 0; y < rows; ++y) lines.push_back(Row(screen, columns, y));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (const std::wstring& line : lines) text += line + L"\n";
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                          nullptr, nullptr);
    DWORD written = 0;
    ::WriteFile(report, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    return static_cast<int>(code);
}
