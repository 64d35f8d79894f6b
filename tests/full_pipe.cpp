// Runs a program with its standard output a pipe that nobody reads, so the
// program's first write waits for good unless the program gives up on it.
//   full_pipe.exe program.exe [argument]...
// Its standard error goes nowhere. Once a Ctrl+C has come to this program
// (send it to the program it runs as well) the program has one second to end.
// The exit code is the program's; 124 when it did not end in that second (or
// ran 60 s without a Ctrl+C), 125 when it could not be started.
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "quote_win.h"

namespace {

HANDLE g_stoppedEvent = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    ::SetEvent(g_stoppedEvent);
    return TRUE;
}

int Fail(const char* what) {
    std::fprintf(stderr, "full_pipe: %s (error %lu)\n", what, ::GetLastError());
    return 125;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argc < 2) {
        std::fputs("usage: full_pipe.exe program.exe [argument]...\n", stderr);
        return 125;
    }
    std::wstring command;
    for (int i = 1; i < argc; ++i) command += (command.empty() ? L"" : L" ") + Quote(argv[i]);

    g_stoppedEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 4096)) return Fail("no pipe");
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nowhere = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);
    if (nowhere == INVALID_HANDLE_VALUE) return Fail("no NUL");

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nowhere;
    start.hStdOutput = writeEnd;
    start.hStdError = nowhere;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &start, &child))
        return Fail("cannot start the program");
    // The reading end stays open and unread: a full pipe, not a broken one.
    ::CloseHandle(writeEnd);

    const HANDLE either[] = {g_stoppedEvent, child.hProcess};
    const DWORD first = ::WaitForMultipleObjects(2, either, FALSE, 60000);
    if (first == WAIT_TIMEOUT ||
        (first == WAIT_OBJECT_0 && ::WaitForSingleObject(child.hProcess, 1000) != WAIT_OBJECT_0)) {
        ::TerminateProcess(child.hProcess, 124);
        ::WaitForSingleObject(child.hProcess, 5000);
        return 124;
    }
    DWORD code = 125;
    ::GetExitCodeProcess(child.hProcess, &code);
    return static_cast<int>(code);
}
