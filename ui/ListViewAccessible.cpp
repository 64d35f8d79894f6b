/*
 * Presents the rows on screen to screen readers as one editable text. Offsets count UTF-16 units
 * in the string visible() builds; offsetOf() and posOf() convert between them and document
 * positions, and the caret, selection and geometry methods go through that pair. No text is kept
 * here: each call asks the view again, so an offset holds only until the view scrolls, down or
 * sideways, or its text changes.
 */
#include "ListViewAccessible.h"

#include <QStringList>
#include <algorithm>

#include "ListView.h"

namespace qv::ui {

namespace {

// Qt asks with the object's own class name first and then its bases', so a class derived from
// ListView can be matched too. Null lets Qt go on asking.
QAccessibleInterface* ListViewFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(ListView::staticMetaObject.className()) &&
        object->isWidgetType())
        return new ListViewAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

using Pos = qv::TextPos;

ListViewAccessible::ListViewAccessible(QWidget* w)
    : QAccessibleWidget(w, QAccessible::EditableText) {}

void ListViewAccessible::install() {
    // A local static is initialised once, so further calls add no second factory; the comma gives
    // the void call a value to store.
    static const bool installed = (QAccessible::installFactory(ListViewFactory), true);
    (void)installed;
}

void* ListViewAccessible::interface_cast(QAccessible::InterfaceType t) {
    // The cast shifts the pointer to the second base's part of the object, which a plain `this`
    // turned into void* would miss.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QAccessible::State ListViewAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    s.focusable = true;
    return s;
}

QString ListViewAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) return visible();
    return QAccessibleWidget::text(t);
}

void ListViewAccessible::selection(int index, int* start, int* end) const {
    *start = *end = 0;
    if (index != 0 || !view()->hasSelection()) return;
    *start = offsetOf(view()->selectionStart());
    *end = offsetOf(view()->selectionEnd());
}

int ListViewAccessible::selectionCount() const {
    return view()->hasSelection() ? 1 : 0;
}

void ListViewAccessible::addSelection(int start, int end) {
    setSelection(0, start, end);
}

void ListViewAccessible::removeSelection(int) {
    // Collapses the selection onto the caret, which stays where it is.
    view()->setCaret(view()->caret());
}

void ListViewAccessible::setSelection(int, int start, int end) {
    view()->setSelection(posOf(start), posOf(end));
}

int ListViewAccessible::cursorPosition() const {
    return offsetOf(view()->caret());
}

void ListViewAccessible::setCursorPosition(int position) {
    view()->setCaret(posOf(position));
}

QString ListViewAccessible::text(int start, int end) const {
    // mid() takes a length of -1 as "to the end", so a reversed range is held to length 0.
    return visible().mid(start, std::max(0, end - start));
}

int ListViewAccessible::characterCount() const {
    return static_cast<int>(visible().size());
}

QRect ListViewAccessible::characterRect(int offset) const {
    const Pos p = posOf(offset);
    ListView* v = view();
    const auto& s = v->shown(p.line);
    const int row = static_cast<int>(p.line - v->first_);
    const qreal x = v->textLeft() + s.xOf(p.column);
    const qreal next = v->textLeft() + s.xOf(v->nextColumn(p.line, p.column));
    // At least one pixel wide, even where the next character starts at the same x, and moved to
    // screen coordinates below.
    const QRect r(QPoint(qRound(x), v->textTop() + row * v->lineHeight_),
                  QSize(std::max(1, qRound(next - x)), v->lineHeight_));
    return QRect(v->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int ListViewAccessible::offsetAtPoint(const QPoint& point) const {
    return offsetOf(view()->posAt(view()->viewport()->mapFromGlobal(point)));
}

void ListViewAccessible::scrollToSubstring(int start, int) {
    view()->setCaret(posOf(start));
}

QString ListViewAccessible::attributes(int, int* start, int* end) const {
    *start = 0;
    *end = characterCount();
    return QString();
}

ListView* ListViewAccessible::view() const {
    return static_cast<ListView*>(widget());
}

uint64_t ListViewAccessible::rows() const {
    const ListView* v = view();
    // The min() keeps the unsigned difference from wrapping: with 5 lines and first_ at 7 it is 5
    // - 5 = 0.
    const uint64_t left = v->shownLines() - std::min(v->first_, v->shownLines());
    // One row more than fits whole, for a line cut by the bottom edge.
    return std::min<uint64_t>(left, static_cast<uint64_t>(v->pageLines()) + 1);
}

QString ListViewAccessible::visible() const {
    QStringList lines;
    for (uint64_t i = 0; i < rows(); ++i) lines << view()->shown(view()->first_ + i).decoded.text;
    return lines.join(u'\n');
}

// With rows "abc" and "de", unit 1 of the second row is 3 + 1 + 1 = 5. Positions above the view
// give 0, those below it the text's length.
int ListViewAccessible::offsetOf(Pos p) const {
    const ListView* v = view();
    if (p.line < v->first_) return 0;
    int offset = 0;
    for (uint64_t i = 0; i < rows(); ++i) {
        const auto& s = v->shown(v->first_ + i);
        if (v->first_ + i == p.line) return offset + s.unitOf(p.column);
        offset += static_cast<int>(s.decoded.text.size()) + 1;
    }
    // The last row has no "\n" after it, so its 1 comes off again; with no rows the result stays
    // 0.
    return std::max(0, offset - 1);
}

Pos ListViewAccessible::posOf(int offset) const {
    const ListView* v = view();
    for (uint64_t i = 0; i < rows(); ++i) {
        const auto& s = v->shown(v->first_ + i);
        const int size = static_cast<int>(s.decoded.text.size());
        // An offset equal to the size is the row's end, before its "\n". With "abc" and "de", 5
        // becomes 5 - 4 = 1 in the second row.
        if (offset <= size) return {v->first_ + i, s.columnOf(std::max(0, offset))};
        offset -= size + 1;
    }
    return v->endPos();
}

}  // namespace qv::ui
