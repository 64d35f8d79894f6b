// The command line's system services on Windows.
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "console.h"
#include "quorvant/platform_win.h"

namespace qv::cli {

namespace {

std::atomic<bool> g_stop{false};
HANDLE g_mainThread = nullptr;
UINT g_oldOutputCodePage = 0;

// Runs on a thread of its own. Ctrl+C, Ctrl+Break and closing the console ask
// the run to stop: the flag is read at the next progress call, and a write
// that waits (a full pipe) is cancelled.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        g_stop = true;
        if (g_mainThread) ::CancelSynchronousIo(g_mainThread);
        // The system ends the process once this returns from a close: the
        // main thread gets the time to remove its temporary file first.
        if (event == CTRL_CLOSE_EVENT) ::Sleep(5000);
        return TRUE;
    default: return FALSE;
    }
}

void RestoreCodePage() {
    if (g_oldOutputCodePage) ::SetConsoleOutputCP(g_oldOutputCodePage);
}

}  // namespace

void CatchStopRequests() {
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                      &g_mainThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // The messages are UTF-8: a console shows them so while the program runs.
    if (const UINT old = ::GetConsoleOutputCP(); old != 0 && old != CP_UTF8) {
        if (::SetConsoleOutputCP(CP_UTF8)) {
            g_oldOutputCodePage = old;
            std::atexit(RestoreCodePage);
        }
    }
}

bool StopRequested() {
    return g_stop;
}

char** Utf8Arguments(int argc, char** argv) {
    // The system's wide command line, not the ANSI argv, so every character
    // of a link or a file name arrives.
    int n = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (!wide || n != argc) return argv;
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    texts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) texts.push_back(qv::Narrow(wide[i]));
    ::LocalFree(wide);
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers.data();
}

bool StderrIsTerminal() {
    DWORD mode = 0;
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!::GetConsoleMode(err, &mode)) return false;
    // The progress line is redrawn with terminal sequences.
    ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
}

}  // namespace qv::cli
