#include "Session.h"

#include <QApplication>

#ifdef Q_OS_WIN
#include <QSessionManager>
#else
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#endif

namespace qv::ui {

namespace {

bool gEndRequested = false;

#ifndef Q_OS_WIN
// The self-pipe: the handler only writes a byte, the window program's loop
// reads it and ends the program.
int gWake[2] = {-1, -1};

extern "C" void OnEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gWake[1], &byte, 1);
    errno = saved;
}
#endif

}  // namespace

bool EndRequested() {
    return gEndRequested;
}

void RequestEnd() {
    gEndRequested = true;
    // Leaves every event loop: the open dialogs', then the program's.
    QCoreApplication::quit();
}

void CatchEndRequests(QApplication& app) {
#ifdef Q_OS_WIN
    // Asked before the session ends: the run stops and the program leaves,
    // before Windows ends the process.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager&) { RequestEnd(); });
#else
    if (::pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(gWake[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char bytes[16];
        while (::read(gWake[0], bytes, sizeof bytes) > 0) {
        }
        RequestEnd();
    });
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = OnEndSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
#endif
}

}  // namespace qv::ui
