// The windows' font, and texts made to fit the fixed layout whatever the
// font turns out to be.
#pragma once

#include <QString>

class QAbstractButton;
class QFont;
class QWidget;

namespace qv::ui {

// The font every window uses, one face for all texts: the face and size the
// fixed layout was drawn for where the system can draw it, or else its
// nearest stand-in the system has.
QFont WindowFont();

// Lowers `w`'s font a pixel at a time, keeping its face, until `text` fits in
// `room` pixels.
void FitText(QWidget* w, const QString& text, int room);

// `text` without its trailing spaces: what shows of a left-aligned text, whose
// trailing spaces may run under the next control unseen.
QString WithoutTrailingSpaces(QString text);

// The same for a button's text within its frame (with `prefix` before it, as
// the check button shows "* " after a change), and for a check box's text
// beside its box.
void FitButtonText(QAbstractButton* b, const QString& prefix = {});

}  // namespace qv::ui
