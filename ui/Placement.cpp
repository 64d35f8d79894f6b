#include "Placement.h"

#include <QScreen>
#include <QWidget>

namespace qv::ui {

void CentreOnScreen(QWidget* window) {
    if (const QScreen* screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

}  // namespace qv::ui
