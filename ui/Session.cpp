#include "Session.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "GenerationProgress.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <QSessionManager>
#else
#include <xcb/xcb.h>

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

// Sees the window system's close requests before Qt, which drops them for a
// window a modal dialog blocks.
class CloseWatch : public QAbstractNativeEventFilter {
public:
    explicit CloseWatch(QWidget* window) : window_(window) {
#ifndef Q_OS_WIN
        protocols_ = Atom("WM_PROTOCOLS");
        deleteWindow_ = Atom("WM_DELETE_WINDOW");
#endif
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!window_ || !GenerationProgress::running() || !isClose(type, message)) return false;
        // Closed once the pending events have been served, outside the filter.
        QTimer::singleShot(0, window_, [w = window_] {
            if (w) w->close();
        });
        return false;
    }

private:
    bool isClose(const QByteArray& type, void* message) {
#ifdef Q_OS_WIN
        if (type != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        return msg->message == WM_CLOSE &&
               msg->hwnd == reinterpret_cast<HWND>(window_->internalWinId());
#else
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->window != window_->internalWinId() || client->format != 32) return false;
        return protocols_ != XCB_ATOM_NONE && client->type == protocols_ &&
               client->data.data32[0] == deleteWindow_;
#endif
    }

#ifndef Q_OS_WIN
    static xcb_atom_t Atom(const char* name) {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c) return XCB_ATOM_NONE;
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(c, 1, static_cast<uint16_t>(qstrlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return atom;
    }
    xcb_atom_t protocols_ = XCB_ATOM_NONE, deleteWindow_ = XCB_ATOM_NONE;
#endif
    QPointer<QWidget> window_;
};

}  // namespace

void WatchCloseRequests(QWidget* window) {
    auto* watch = new CloseWatch(window);
    qApp->installNativeEventFilter(watch);
    QObject::connect(window, &QObject::destroyed, [watch] {
        qApp->removeNativeEventFilter(watch);
        delete watch;
    });
}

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
