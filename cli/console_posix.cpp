// The command line's system services on POSIX.
#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "console.h"

namespace qv::cli {

namespace {

// Set by SIGINT, SIGTERM or SIGHUP: the run stops at the next progress call,
// or at once when it waits on a pipe, and the output file is left as it was.
volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnStopSignal(int) {
    g_stop = 1;
}

}  // namespace

// Without SA_RESTART, so a call that waits (a named pipe with no reader yet, a
// full pipe) returns and the run can stop. A signal ignored on entry stays
// ignored, as `nohup` expects. A closed pipe is an error of the write, not a
// signal.
void CatchStopRequests() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ::sigaction(sig, &sa, nullptr);
    }
}

bool StopRequested() {
    return g_stop != 0;
}

char** Utf8Arguments(int, char** argv) {
    return argv;
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace qv::cli
