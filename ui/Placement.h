// Where a window appears.
#pragma once

class QWidget;

namespace qv::ui {

// Moves a window to the centre of the screen it is on.
void CentreOnScreen(QWidget* window);

}  // namespace qv::ui
