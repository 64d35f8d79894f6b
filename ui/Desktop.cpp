/*
 * Opens URLs through the shell, or appends them to a caller-owned list until null is set.
 */
#include "Desktop.h"

#include "Shell.h"

namespace qv::ui {

namespace {
QList<QUrl>* gOpenSink = nullptr;
}  // namespace

void Desktop::open(const QUrl& url) {
    if (gOpenSink) {
        gOpenSink->append(url);
        return;
    }
    OpenWithShell(url);
}

void Desktop::captureInto(QList<QUrl>* sink) {
    gOpenSink = sink;
}

}  // namespace qv::ui
