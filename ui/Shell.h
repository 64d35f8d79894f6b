// Opens a file or an address with the program the system has for it.
#pragma once

#include <QUrl>

namespace qv::ui {

// A local file (the help file) is shown restored, an address as the system
// shows it by default. The program does not look at the result.
void OpenWithShell(const QUrl& url);

}  // namespace qv::ui
