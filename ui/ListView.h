// The list view: the lines of a document, a screen of them at a time, with a
// caret, a selection and the editing keys. It never holds the list: what it
// paints and measures it asks of the document line by line.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "LineDecoding.h"
#include "ListKeys.h"
#include "PrimarySelection.h"
#include "ScrollScale.h"
#include "Selection.h"
#include "TextOffer.h"
#include "quorvant/document.h"

class QTextLayout;

namespace qv::ui {

class ListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    // A generated list in place of the whole content, the edits forgotten.
    void openList(qv::ListModel list);
    void clear();
    // The whole content replaced by `text`, as one edit.
    void setText(const QString& text);

    qv::Document& document() { return *doc_; }
    const qv::Document& document() const { return *doc_; }

    // The lines on screen and reachable. The empty line after the list's
    // final break is none: the list ends where its last line ends.
    uint64_t shownLines() const;
    // Lines of the list, as the document saves them: the lines shown (an
    // empty view has none). Where no final break of the list is hidden (a
    // text set), an empty last line is none: it stands after the final break.
    uint64_t lineCount() const;
    // Where the list's last line ends: its text is from the start to here,
    // and a list file has CR LF after each of its lines.
    qv::TextPos listEnd() const;
    // The list's lines as text, and the lines shown joined by "\n": for short
    // lists.
    QStringList lines() const;
    QString toPlainText() const;

    using Pos = qv::TextPos;
    const Selection& selection() const { return sel_; }
    Pos caret() const { return sel_.caret; }
    Pos anchor() const { return sel_.anchor; }
    bool hasSelection() const { return !sel_.empty(); }
    Pos selectionStart() const { return sel_.start(); }
    Pos selectionEnd() const { return sel_.end(); }
    void setSelection(Pos anchor, Pos caret);
    void setCaret(Pos at) { setSelection(at, at); }
    Pos endPos() const;
    // The selection as copied (breaks as CR LF), and its size in bytes.
    QString selectedText() const;
    uint64_t selectionSize() const;

    uint64_t firstLine() const { return first_; }
    void setFirstLine(uint64_t line);
    // Lines that show whole in the view.
    int pageLines() const;
    // The byte of a line the view's left edge shows (0: the lines' starts).
    uint64_t leftColumn() const { return left_; }
    const ScrollScale& scale() const { return scale_; }

    // The most bytes a copy hands to the clipboard.
    static uint64_t copyLimit();
    static void setCopyLimit(uint64_t bytes);  // tests

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void selectAll();
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();

signals:
    // A copy was asked of more than copyLimit() bytes: nothing was copied.
    void copyTooLarge(uint64_t bytes);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void changeEvent(QEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class ListViewAccessible;
    // A line's part on screen: from the character at the left edge, enough
    // characters to fill the view, laid out.
    struct Shown {
        uint64_t start = 0;  // byte of the line where `text` starts
        uint64_t end = 0;    // byte after its last character
        bool more = false;   // the line goes on past `end`
        Decoded decoded;
        std::unique_ptr<QTextLayout> layout;
        // The unit of `text` at a byte of the line, kept within the part.
        int unitOf(uint64_t column) const;
        uint64_t columnOf(int unit) const { return start + decoded.columns[unit]; }
        qreal xOf(uint64_t column) const;
    };
    const Shown& shown(uint64_t line) const;
    std::unique_ptr<Shown> makeShown(uint64_t line, uint64_t from, uint64_t minBytes) const;
    void forgetShown() const;
    // An undo or a redo of the document, the caret at the text it changed.
    void stepHistory(std::optional<qv::TextChange> (qv::Document::*step)());

    // Characters: where the one holding `column` starts, and where the next one starts.
    uint64_t charStart(uint64_t line, uint64_t column) const;
    uint64_t nextColumn(uint64_t line, uint64_t column) const;
    Pos prevPos(Pos p) const;
    Pos nextPos(Pos p) const;
    Pos wordPos(Pos p, bool forward) const;
    // The text between two places, as copied.
    QString textOf(Pos from, Pos to) const;
    // The first byte from which `line` shows up to `column` in `pixels`.
    uint64_t columnBackBy(uint64_t line, uint64_t column, qreal pixels) const;
    Pos posAt(QPoint point) const;
    qreal textLeft() const;
    int textTop() const { return 2; }

    // The first byte from which `line` shows its end in `room` pixels (0
    // when it fits), kept for the lines asked until the text or room changes;
    // an edit within one line keeps the others'.
    uint64_t endShownFrom(uint64_t line, qreal room) const;
    void moveCaret(Pos to, bool select, bool keepX = false);
    void ensureCaretVisible();
    void updateScrollBars();
    void syncBars();
    void documentChanged();
    void edit(Pos from, Pos to, const QString& text,
              qv::Document::Join join = qv::Document::Join::Not);
    void insertText(const QString& text, bool merge = false);
    void pasteFrom(QClipboard::Mode mode);
    void deleteSelection();
    void startDrag();
    void restartBlink();
    qreal caretX() const;  // in the view's text area, for moves up and down
    QRect caretRect() const;
    // The word holding a place (its start, and where the next one starts),
    // and a line with its break.
    std::pair<Pos, Pos> wordAt(Pos at) const;
    std::pair<Pos, Pos> lineAt(uint64_t line) const;
    // The mouse moved to `at` with the button held: the selection grows by
    // characters, or by whole words or lines after a double or triple click.
    void selectTo(Pos at);

    // A key's movement or command (the key table's entry).
    void move(Movement m);
    void run(Command c);
    // A move up or down by `by` lines, keeping the column moves up and down keep.
    void moveVertically(int64_t by, bool select);

    // The selection offered as the primary selection now.
    void offerPrimary();
    // Before the selection's text changes: an offer still waiting for its
    // moment is made now, of the text as it was.
    void keepPrimary();
    // The selection as an offer to other programs.
    TextOffer* offerSelection() const;

    std::unique_ptr<qv::Document> doc_;
    bool hideLastEmpty_ = false;  // the empty line after the list's last break is no list line
    bool settingBars_ = false;    // the bars follow the view, not the other way
    uint64_t first_ = 0;
    uint64_t left_ = 0;
    ScrollScale scale_;
    ScrollScale hscale_;
    Selection sel_;
    qreal wantedX_ = -1;  // the column kept by moves up and down
    bool caretOn_ = false;
    int lineHeight_ = 16;
    QString preedit_;
    int preeditCursor_ = 0;
    bool selecting_ = false;
    enum class Unit { Character, Word, Line } unit_ = Unit::Character;
    Pos unitStart_, unitEnd_;  // the word or line first selected by a double or triple click
    QBasicTimer tripleClick_;
    QPoint tripleAt_;
    PrimarySelection primary_;
    bool maybeDrag_ = false;
    QPoint pressAt_;
    QPoint lastMouse_;
    Pos dropAt_{UINT64_MAX, 0};
    bool dropOnSelf_ = false;
    int wheelRest_ = 0;
    QBasicTimer blink_, autoScroll_;
    mutable std::unordered_map<uint64_t, std::unique_ptr<Shown>> cache_;
    mutable uint64_t cacheRevision_ = 0;
    mutable std::unordered_map<uint64_t, uint64_t> ends_;  // endShownFrom's answers
    mutable uint64_t endsRevision_ = 0;
    mutable qreal endsRoom_ = -1;
};

}  // namespace qv::ui
