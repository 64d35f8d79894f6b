// The list view for screen readers: the lines on screen, as shown, joined by
// "\n"; the caret and the selection where they fall among them.
#pragma once

#include <QAccessibleWidget>
#include <cstdint>

#include "quorvant/document.h"

namespace qv::ui {

class ListView;

class ListViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ListViewAccessible(QWidget* w);

    // Makes the interface of every list view; once is enough.
    static void install();

    void* interface_cast(QAccessible::InterfaceType t) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int) override;
    void setSelection(int, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start, int) override;
    QString attributes(int, int* start, int* end) const override;

private:
    ListView* view() const;
    uint64_t rows() const;
    QString visible() const;
    int offsetOf(qv::TextPos p) const;
    qv::TextPos posOf(int offset) const;
};

}  // namespace qv::ui
