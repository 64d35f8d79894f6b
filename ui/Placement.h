// Where a window appears.
#pragma once

class QWidget;

namespace qv::ui {

// Moves a window so that its frame stands in the middle of the screen's
// available area (the screen less its task bar).
void CentreOnScreen(QWidget* window);

}  // namespace qv::ui
