/*
 * Hands the URL to QDesktopServices, leaving the choice of program to Qt.
 */
#include "Shell.h"

#include <QDesktopServices>

namespace qv::ui {

void OpenWithShell(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

}  // namespace qv::ui
