// The desktop's "open", behind a wrapper a test can capture.
#pragma once

#include <QList>
#include <QUrl>

namespace qv::ui {

// Opens a file or an address with the desktop's program for it.
class Desktop {
public:
    static void open(const QUrl& url);
    // While a sink is set, addresses are appended to it instead of opened.
    static void captureInto(QList<QUrl>* sink);
};

}  // namespace qv::ui
