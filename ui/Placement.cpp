#include "Placement.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace qv::ui {

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    // A window's position is its frame's: the frame is centred, title bar
    // and borders with it. Until the window system has framed the window its
    // frame is the window itself.
    QRect frame(QPoint(0, 0), window->frameGeometry().size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace qv::ui
