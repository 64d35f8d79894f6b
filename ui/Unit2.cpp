#include "Unit2.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTextBlock>

#include "CoreFileName.h"
#include "FileDialog.h"
#include "Fonts.h"
#include "Messages.h"
#include "Placement.h"
#include "quorvant/output.h"

namespace qv::ui {

namespace {

// A long list is put into the view in blocks of this many lines, the lines of
// a block parted by line separators: a text document slows down with the
// number of its blocks far more than with their length. Short lists keep one
// block per line.
constexpr int64_t kLinesPerBlock = 1000;
constexpr int64_t kOneBlockPerLineUpTo = 20'000;

const QString kCrLf = QStringLiteral("\r\n");

// Whether the document's character `shown` shows the list's character `held`.
// The two differ where the list breaks a line, which the document shows as a
// block break (or, in a block of several lines, as a line separator), and
// where the list holds a character the document would take for a break of
// its own, shown as U+FFFD.
bool Shows(QChar shown, QChar held) {
    if (held == u'\n') return shown == QChar::ParagraphSeparator || shown == QChar::LineSeparator;
    return shown == (TakenForBreak(held) ? QChar(kShownForBreak) : held);
}

// The list's character for a character the user put into the document.
QChar Held(QChar shown) {
    return shown == QChar::ParagraphSeparator || shown == QChar::LineSeparator ? QChar(u'\n')
                                                                               : shown;
}

// Lines joined by CR LF.
QString WithCrLf(QStringView text) {
    QString out = text.toString();
    return out.replace(u'\n', kCrLf);
}

}  // namespace

ListEdit::ListEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // Tab moves the focus on; a list has no use for tab characters.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The bar stays, so the width the lines wrap to never changes.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No selection is seen while the view has no focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::Text));
    setPalette(pal);
    connect(document(), &QTextDocument::contentsChange, this, &ListEdit::follow);
}

void ListEdit::setListText(QString text, int64_t lines) {
    const int64_t perBlock = lines > kOneBlockPerLineUpTo ? kLinesPerBlock : 1;
    // The document's form, made in place and undone once the document has
    // its copy: the characters it would take for breaks are shown as U+FFFD,
    // their places kept, so every line separator in it is a block's line break.
    QList<std::pair<qsizetype, QChar>> shownInstead;
    int64_t inBlock = 0;
    for (QChar *begin = text.data(), *p = begin, *end = p + text.size(); p < end; ++p) {
        if (*p == u'\n') {
            if (perBlock > 1 && ++inBlock < perBlock) {
                *p = QChar::LineSeparator;
            } else {
                inBlock = 0;
            }
        } else if (TakenForBreak(*p)) {
            shownInstead.append({p - begin, *p});
            *p = kShownForBreak;
        }
    }
    loading_ = true;
    setPlainText(text);
    loading_ = false;
    if (perBlock > 1) text.replace(QChar::LineSeparator, u'\n');
    for (const auto& [at, c] : shownInstead) text[at] = c;
    text_ = std::move(text);
    grouped_ = perBlock > 1;
    countBlockLines();
}

void ListEdit::follow(int from, int removed, int added) {
    if (loading_ || pasting_) return;
    // The reported range can reach past the text, by the document's closing
    // block break; what follows the change is the same before and after it.
    const qsizetype oldLength = text_.size();
    const qsizetype newLength = document()->characterCount() - 1;
    const qsizetype at = qBound(qsizetype{0}, qsizetype{from}, qMin(oldLength, newLength));
    const qsizetype after =
        qMin(oldLength - qMin(oldLength, at + removed), newLength - qMin(newLength, at + added));
    QTextCursor c(document());
    c.setPosition(static_cast<int>(at));
    c.setPosition(static_cast<int>(newLength - after), QTextCursor::KeepAnchor);
    const QString shown = c.selectedText();
    const QStringView held = QStringView(text_).mid(at, oldLength - after - at);
    // Characters at either end that still show what the list held keep it.
    qsizetype head = 0, tail = 0;
    while (head < shown.size() && head < held.size() && Shows(shown[head], held[head])) ++head;
    while (tail < shown.size() - head && tail < held.size() - head &&
           Shows(shown[shown.size() - 1 - tail], held[held.size() - 1 - tail]))
        ++tail;
    QString inserted = shown.mid(head, shown.size() - head - tail);
    for (QChar& ch : inserted) ch = Held(ch);
    text_.replace(at + head, held.size() - head - tail, inserted);
}

void ListEdit::countBlockLines() {
    if (!grouped_) return;
    // Until a block is laid out the view counts it as one line; give each its
    // count of lines so the scroll bar spans the whole list from the start.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b.layout() && b.layout()->lineCount() > 0) continue;  // laid out: counted
        b.setLineCount(static_cast<int>(b.text().count(QChar::LineSeparator)) + 1);
    }
    auto* layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

void ListEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width lays the text out anew, back to one line a block.
    if (event->oldSize().width() != event->size().width()) countBlockLines();
}

QStringView ListEdit::listText() const {
    QStringView text(text_);
    return text.endsWith(u'\n') ? text.chopped(1) : text;
}

QStringList ListEdit::lines() const {
    const QStringView text = listText();
    if (text.isEmpty()) return {};
    QStringList lines;
    lines.reserve(text.count(u'\n') + 1);
    for (const QStringView line : text.split(u'\n')) lines.append(line.toString());
    return lines;
}

int64_t ListEdit::lineCount() const {
    const QStringView text = listText();
    return text.isEmpty() ? 0 : text.count(u'\n') + 1;
}

QStringList ListEdit::firstLines(int count) const {
    const QStringView text = listText();
    QStringList lines;
    for (qsizetype from = 0; !text.isEmpty() && lines.size() < count;) {
        const qsizetype end = text.indexOf(u'\n', from);
        lines.append(text.mid(from, end < 0 ? -1 : end - from).toString());
        if (end < 0) break;
        from = end + 1;
    }
    return lines;
}

QStringList ListEdit::lastLines(int count) const {
    const QStringView text = listText();
    QStringList lines;
    for (qsizetype to = text.size(); !text.isEmpty() && lines.size() < count;) {
        const qsizetype start = to == 0 ? -1 : text.lastIndexOf(u'\n', to - 1);
        lines.prepend(text.mid(start + 1, to - start - 1).toString());
        if (start < 0) break;
        to = start;
    }
    return lines;
}

QMimeData* ListEdit::createMimeDataFromSelection() const {
    const QTextCursor c = textCursor();
    auto* mime = new QMimeData;
    mime->setText(WithCrLf(
        QStringView(text_).mid(c.selectionStart(), c.selectionEnd() - c.selectionStart())));
    return mime;
}

void ListEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    // The list's form of the text, and the document's: a character the
    // document would take for a break of its own is held as it is and shown
    // as U+FFFD, as in a generated line, so the pasted line stays one.
    QString held = source->text();
    held.replace(kCrLf, QStringLiteral("\n"));
    held.replace(u'\r', u'\n');
    QString shown = held;
    for (QChar& ch : shown)
        if (TakenForBreak(ch)) ch = kShownForBreak;
    QTextCursor c = textCursor();
    const qsizetype at = c.selectionStart();
    const qsizetype removed = c.selectionEnd() - at;
    pasting_ = true;
    c.insertText(shown);
    pasting_ = false;
    text_.replace(at, removed, held);
    setTextCursor(c);
    ensureCursorVisible();
}

TFpad::TFpad(const QString& listPath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      listPath_(listPath) {
    setObjectName(QStringLiteral("Fpad"));
    setWindowTitle(QStringLiteral("Quorvant - List"));
    setFixedSize(535, 425);

    Plist = new QLabel(this);
    Plist->setObjectName(QStringLiteral("Plist"));
    Plist->setGeometry(0, 0, 535, 25);
    Plist->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Plist->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Bexit = new QPushButton(QStringLiteral("Закрыть"), this);
    Bexit->setObjectName(QStringLiteral("Bexit"));
    Bexit->setGeometry(455, 3, 75, 20);
    Bexit->setAutoDefault(true);  // Enter presses it, as Space does
    FitButtonText(Bexit);

    Mlist = new ListEdit(this);
    Mlist->setObjectName(QStringLiteral("Mlist"));
    Mlist->setGeometry(0, 25, 535, 400);
    Mlist->setContextMenuPolicy(Qt::CustomContextMenu);
    // The panel's path is the view's description for screen readers; the
    // panel is no buddy, as a buddy's text would show "&" in a path as a mnemonic.
    Mlist->setAccessibleName(QStringLiteral("Список ссылок"));
    Bexit->setAccessibleDescription(QStringLiteral("Закрыть окно списка"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("Копировать"));
    N2 = PopupMenu1->addSeparator();
    N3 = PopupMenu1->addAction(QStringLiteral("Копировать Все"));
    N4 = PopupMenu1->addAction(QStringLiteral("Выделить Все"));
    N5 = PopupMenu1->addSeparator();
    N6 = PopupMenu1->addAction(QStringLiteral("Сохранить"));
    const char* names[] = {"N1", "N2", "N3", "N4", "N5", "N6"};
    QAction* items[] = {N1, N2, N3, N4, N5, N6};
    for (int i = 0; i < 6; ++i) items[i]->setObjectName(QLatin1String(names[i]));

    setTabOrder(Bexit, Mlist);

    connect(Bexit, &QPushButton::clicked, this, &TFpad::BexitClick);
    connect(N1, &QAction::triggered, this, &TFpad::N1Click);
    connect(N3, &QAction::triggered, this, &TFpad::N3Click);
    connect(N4, &QAction::triggered, this, &TFpad::N4Click);
    connect(N6, &QAction::triggered, this, &TFpad::N6Click);
    connect(Mlist, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->exec(Mlist->viewport()->mapToGlobal(at)); });
}

void TFpad::showList() {
    show();
    raise();
    activateWindow();
}

void TFpad::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFpad::FormShow() {
    Plist->setText(QStringLiteral("  ") + QDir::toNativeSeparators(listPath_));
    Mlist->setAccessibleDescription(QDir::toNativeSeparators(listPath_));
    CentreOnScreen(this);
}

void TFpad::BexitClick() {
    close();
}

void TFpad::N1Click() {
    Mlist->copy();
}

void TFpad::N3Click() {
    Mlist->selectAll();
    Mlist->copy();
    Mlist->moveCursor(QTextCursor::End);
}

void TFpad::N4Click() {
    Mlist->selectAll();
}

void TFpad::N6Click() {
    RunShowingErrors(this, [this] {
        const FileDialog::Answer answer = FileDialog::getSaveFileName(
            this, {QStringLiteral("Сохранить список"),
                   lastSaveName_.isEmpty() ? QStringLiteral("List") : lastSaveName_,
                   {QStringLiteral("TXT (*.txt)"), QStringLiteral("List (*.list)")},
                   lastSaveFilter_.isEmpty() ? QStringLiteral("TXT (*.txt)") : lastSaveFilter_,
                   QStringLiteral("txt")});
        if (answer.fileName.isEmpty()) return;
        lastSaveName_ = answer.fileName;
        if (!answer.filter.isEmpty()) lastSaveFilter_ = answer.filter;

        // Plain text, every line followed by CR LF, as in the working file.
        QString text;
        for (const QString& line : Mlist->lines()) text += line + kCrLf;
        // Written by the same rule as the working file: on any failure the
        // old file stays as it was (when it is replaced) and the user is told.
        const QByteArray bytes = text.toUtf8();
        qv::OutputOptions options;
        options.regularOnly = true;
        bool saved = false;
        try {
            saved = qv::WriteOutput(
                CoreFileName(answer.fileName),
                [&bytes](qv::Writer& out) {
                    out.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
                    return true;
                },
                options);
        } catch (const std::exception&) {
            saved = false;
        }
        if (!saved)
            Messages::errorBox(QStringLiteral("Не могу сохранить список."),
                               QStringLiteral("Ошибка"), this);
    });
}

}  // namespace qv::ui
