// The range patterns' window: one pattern in the command line's --glob
// syntax, the number of links it makes, why it is refused, its first and
// last links, and "В файл >>" and "В буфер >>" by the main window's road.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class QFocusEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv {
class ListModel;
}

namespace qv::ui {

class TForm1;

// "Ссылок: 1 234 567": the links a pattern makes, their thousands apart by
// no-break spaces.
QString LinksText(uint64_t links);

// A link shown read-only. A line edit lays out all of its text whenever it
// is set, some milliseconds for a link of thousands of characters, though it
// shows some seventy: a long link is laid out only as far as the field can
// show it until the field takes the focus, and whole from then on, for
// selecting and copying.
class LinkField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    // The characters laid out of a link while the field has no focus.
    static constexpr qsizetype kShown = 512;
    void setLink(const QString& link);
    const QString& link() const { return link_; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    QString link_;
};

class TFranges : public QWidget {
    Q_OBJECT
public:
    // Owned by the main window, whose road its buttons take; hidden until
    // first shown.
    explicit TFranges(TForm1* form);
    ~TFranges() override;

    // Shows the window, or brings it forward when it is shown already, the
    // pattern ready for typing.
    void showWindow();

    // Whether the pattern as it stands is still being read on a worker (a
    // file of values to count); for tests and the benchmark.
    bool reckoning() const;
    // Whether a worker still reads a pattern, the field's or an older one.
    bool working() const;

    QLabel* Lpattern;
    QLineEdit* Epattern;
    // Why the pattern is refused, as the command line says it: the problem
    // and its position, the pattern, a caret under the place. Empty while
    // the pattern is taken.
    QPlainTextEdit* Mrefusal;
    QLabel* LcountN;  // "Ссылок: 1 234 567"
    QLabel *Lfirst, *Llast;
    LinkField *Efirst, *Elast;
    QPushButton *Bgenf, *Bgenb, *Bexit;

    // The outcome of reading one text of the field (defined in Ranges.cpp).
    struct Reckoning;

public slots:
    void EpatternChange();
    void BgenfClick();
    void BgenbClick();
    void BexitClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Shared;
    // A worker's outcome has come: shown when it is the field's text's.
    void taken();
    void showReckoning(const Reckoning& r);
    void deliver(bool copy);

    TForm1* form_;
    std::shared_ptr<Shared> shared_;
    uint64_t asked_ = 0;  // the number of the field's latest text
    uint64_t shown_ = 0;  // the number of the text shown
    // The list of the pattern shown, while it can be made.
    std::shared_ptr<const qv::ListModel> list_;
    bool placed_ = false;
};

}  // namespace qv::ui
