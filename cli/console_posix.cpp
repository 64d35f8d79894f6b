// The command line's system services on POSIX.
#include <locale.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include <string>

#include "console.h"

namespace qv::cli {

namespace {

// The number of the SIGINT, SIGTERM or SIGHUP that came, or 0: the run stops
// at the next progress call, or at once when it waits on a pipe, and the
// output file is left as it was.
volatile std::sig_atomic_t g_stop = 0;

// Whether SIGPIPE was ignored when the program started.
bool g_pipeIgnored = false;

// A signal interrupts a call that waits only if it comes while the call
// waits. One that comes just before (after the run last looked at g_stop)
// would leave a write to a full pipe, or the opening of a named pipe nobody
// opens, waiting for good. So once a stop is asked for, this timer keeps
// interrupting the program every few milliseconds until it has ended: any
// call it waits in returns, and the run sees the request.
timer_t g_knock{};
bool g_haveKnock = false;
constexpr long kKnockNanoseconds = 5'000'000;

extern "C" void OnKnock(int) {}

extern "C" void OnStopSignal(int sig) {
    const int savedErrno = errno;
    g_stop = sig;
    if (g_haveKnock) {
        itimerspec every{};
        every.it_value.tv_nsec = kKnockNanoseconds;
        every.it_interval.tv_nsec = kKnockNanoseconds;
        ::timer_settime(g_knock, 0, &every, nullptr);  // safe in a signal handler
    }
    errno = savedErrno;
}

// Without SA_RESTART, so that a call that waits returns with EINTR.
void Catch(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ::sigaction(sig, &sa, nullptr);
}

// Ends the program by `sig` with its default action, as if it had never been
// caught: the parent sees the signal, not an exit status.
[[noreturn]] void DieBy(int sig) {
    std::fflush(nullptr);
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    // Not reached for these signals; the shell's number for them otherwise.
    ::_exit(128 + sig);
}

}  // namespace

// A call that waits (a named pipe with no reader yet, a full pipe) returns,
// and the run can stop. A signal ignored on entry stays ignored, as `nohup`
// expects. A closed pipe is an error of the write, not a signal, so that the
// temporary file can go first; EndByBrokenPipe then does what the signal
// would have done.
void CatchStopRequests() {
    struct sigaction pipe {};
    g_pipeIgnored = ::sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_IGN;
    std::signal(SIGPIPE, SIG_IGN);
    Catch(SIGALRM, OnKnock);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    g_haveKnock = ::timer_create(CLOCK_MONOTONIC, &event, &g_knock) == 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        Catch(sig, OnStopSignal);
    }
}

bool StopRequested() {
    return g_stop != 0;
}

void EndByStopSignal() {
    const int sig = g_stop;
    if (sig != 0) DieBy(sig);
}

void EndByBrokenPipe() {
    if (!g_pipeIgnored) DieBy(SIGPIPE);
}

char** Utf8Arguments(int, char** argv) {
    return argv;
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void Print(Stream to, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), to == Stream::kOutput ? stdout : stderr);
}

// In the user's language: the locale the environment names (LC_ALL,
// LC_MESSAGES, LANG), taken for this text alone, so that nothing else the
// program writes changes with it; the C library's own text when the
// environment names no locale the system has.
std::string SystemErrorText(int code) {
    static const locale_t user = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    return user != static_cast<locale_t>(nullptr) ? ::strerror_l(code, user) : std::strerror(code);
}

// A terminal takes the bytes as they are.
std::function<void(const char*, std::size_t)> ConsoleListOutput() {
    return {};
}

}  // namespace qv::cli
