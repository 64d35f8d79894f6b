// The command line's system services on Windows.
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "quorvant/errors.h"
#include "quorvant/platform.h"
#include "quorvant/platform_win.h"

namespace qv::cli {

namespace {

std::atomic<bool> g_stop{false};
HANDLE g_mainThread = nullptr;

// How often a stop request cancels the main thread's waiting write, and for
// how long after a close (the system then ends the process).
constexpr DWORD kKnockMilliseconds = 5;
constexpr DWORD kCloseGraceMilliseconds = 5000;

// Runs on a thread of its own. Ctrl+C, Ctrl+Break and closing the console ask
// the run to stop: the flag is read at the next progress call and before every
// write, and a write that waits (a full pipe) is cancelled. A cancel finds
// nothing to cancel when the request comes between the main thread's last
// look at the flag and its write: so it is repeated every few milliseconds
// until the process has ended.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
        g_stop = true;
        // The system ends the process once this returns from a close: the
        // main thread gets the time to remove its temporary file first.
        const ULONGLONG end = ::GetTickCount64() + kCloseGraceMilliseconds;
        while (event != CTRL_CLOSE_EVENT || ::GetTickCount64() < end) {
            if (g_mainThread) ::CancelSynchronousIo(g_mainThread);
            ::Sleep(kKnockMilliseconds);
        }
        return TRUE;
    }
    default: return FALSE;
    }
}

// How much of `s` ends on a whole UTF-8 character: the start of a character
// whose last bytes have not come yet (at most three bytes) is held back.
std::size_t WholeLength(const char* s, std::size_t n) {
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(s[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

// Text for a console: UTF-8 in, UTF-16 out through WriteConsoleW, so the
// console's code page plays no part. A character cut at the end of one write
// waits there for the rest of it.
class ConsoleText {
public:
    explicit ConsoleText(HANDLE console) : console_(console) {}
    // A character that never came whole shows as U+FFFD.
    ~ConsoleText() { put(carry_); }
    ConsoleText(const ConsoleText&) = delete;
    ConsoleText& operator=(const ConsoleText&) = delete;

    // The system's error code; 0 once all of it is written.
    DWORD write(const char* data, std::size_t n) {
        while (n > 0) {
            const std::size_t take = std::min(n, kPiece);
            std::string piece;
            piece.swap(carry_);
            piece.append(data, take);
            data += take;
            n -= take;
            const std::size_t whole = WholeLength(piece.data(), piece.size());
            carry_.assign(piece, whole);
            piece.resize(whole);
            if (const DWORD err = put(piece)) return err;
        }
        return 0;
    }

private:
    // Bytes converted and written at once: WriteConsoleW on older systems
    // refuses much more than 64 KiB.
    static constexpr std::size_t kPiece = 16 * 1024;

    DWORD put(const std::string& utf8) {
        if (utf8.empty()) return 0;
        const int len = static_cast<int>(utf8.size());
        // Without MB_ERR_INVALID_CHARS: a byte that is not UTF-8 shows as U+FFFD.
        const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, nullptr, 0);
        if (n <= 0) return ::GetLastError();
        wide_.resize(static_cast<std::size_t>(n));
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, wide_.data(), n);
        const wchar_t* at = wide_.data();
        DWORD left = static_cast<DWORD>(n);
        while (left > 0) {
            DWORD written = 0;
            if (!::WriteConsoleW(console_, at, left, &written, nullptr)) return ::GetLastError();
            if (written == 0) return ERROR_WRITE_FAULT;
            at += written;
            left -= written;
        }
        return 0;
    }

    HANDLE console_;
    std::string carry_;
    std::wstring wide_;
};

// The console's text of standard output or error; none when it is not a
// console (a file, a pipe, NUL, nothing).
ConsoleText* ConsoleOf(Stream stream) {
    struct Consoles {
        std::optional<ConsoleText> output, error;
        Consoles() {
            for (auto [id, text] :
                 {std::pair{STD_OUTPUT_HANDLE, &output}, std::pair{STD_ERROR_HANDLE, &error}}) {
                HANDLE h = ::GetStdHandle(id);
                DWORD mode = 0;
                if (h && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode)) text->emplace(h);
            }
        }
    };
    static Consoles consoles;
    std::optional<ConsoleText>& text = stream == Stream::kOutput ? consoles.output : consoles.error;
    return text ? &*text : nullptr;
}

}  // namespace

void CatchStopRequests() {
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                      &g_mainThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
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
    return ConsoleOf(Stream::kError) != nullptr;
}

// `utf8` in the code page `cp`; a character the code page lacks becomes "?".
std::string InCodePage(std::string_view utf8, UINT cp) {
    if (utf8.empty()) return {};
    const int len = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, nullptr, 0);
    if (n <= 0) return std::string(utf8);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, wide.data(), n);
    const int m = ::WideCharToMultiByte(cp, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    if (m <= 0) return std::string(utf8);
    std::string out(static_cast<std::size_t>(m), '\0');
    ::WideCharToMultiByte(cp, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
    return out;
}

void Print(Stream to, std::string_view text) {
    if (ConsoleText* console = ConsoleOf(to)) {
        console->write(text.data(), text.size());
        return;
    }
    std::FILE* stream = to == Stream::kOutput ? stdout : stderr;
    // Sent to a pipe or a file by a program that has a console (cmd's "|",
    // "2>"): in the console's output code page, the one `more` and `type`
    // read it in, as cmd's own commands write. Without a console, UTF-8.
    const UINT cp = ::GetConsoleOutputCP();
    if (cp != 0 && cp != CP_UTF8) {
        const std::string converted = InCodePage(text, cp);
        std::fwrite(converted.data(), 1, converted.size(), stream);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
}

std::function<void(const char*, std::size_t)> ConsoleListOutput() {
    ConsoleText* console = ConsoleOf(Stream::kOutput);
    if (!console) return {};
    return [console](const char* data, std::size_t n) {
        if (const DWORD err = console->write(data, n)) {
            // Cancelled by a stop request, as a write to a pipe is.
            if (StopRequested()) throw Interrupted();
            throw SystemError(static_cast<int>(err));
        }
    };
}

}  // namespace qv::cli
