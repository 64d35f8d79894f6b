// The windows' font, and texts made to fit the fixed layout whatever the
// font turns out to be.
#pragma once

#include <QImage>
#include <QPushButton>
#include <QString>

class QAbstractButton;
class QFont;
class QLabel;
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

// Where the text of a single-line edit or an editable combo box stands: its
// baseline, in the field's own coordinates.
int TextBaseline(const QWidget* field);

// Moves `label` up or down so that its text stands on the baseline of the
// text of `field` (an edit or an editable combo box), as a dialog's labels do.
void PutOnBaseline(QLabel* label, const QWidget* field);

// A push button with a short sign for its text (">>"): the sign keeps the
// button's font, bold at the window's size (overstruck where the system
// draws the face no bolder), and is drawn in all the room inside the
// button's frame rather than the narrower room a style leaves for a caption.
// The focus frame goes round the sign's ink with a pixel of room; where the
// sign is too wide for that, its glyphs come closer, never touching.
class SignButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Where the sign is drawn, in the button's own coordinates.
    QRect textRoom() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The sign in `colour` at `ratio` screen pixels a pixel, cut to its ink,
    // at most `widest` screen pixels wide where its glyphs can come so close.
    QImage signImage(const QColor& colour, qreal ratio, int widest) const;
};

}  // namespace qv::ui
