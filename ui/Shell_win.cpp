// Windows: the shell's "open", owned by the active window, with no parameters
// and no working directory.
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <QApplication>
#include <QDir>
#include <QWidget>

#include "Shell.h"

namespace qv::ui {

void OpenWithShell(const QUrl& url) {
    const QWidget* active = QApplication::activeWindow();
    const HWND owner = active ? reinterpret_cast<HWND>(active->winId()) : nullptr;
    // A file by its full native name, so the shell never looks for it
    // elsewhere; an address as it stands.
    const QString target =
        url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    const int show = url.isLocalFile() ? SW_RESTORE : SW_SHOWDEFAULT;
    ::ShellExecuteW(owner, L"open", reinterpret_cast<const wchar_t*>(target.utf16()), nullptr,
                    nullptr, show);
}

}  // namespace qv::ui
