#include "Unit2.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScreen>
#include <QShowEvent>
#include <QTextBlock>

#include "Messages.h"

namespace qv::ui {

namespace {

// A long list is put into the view in blocks of this many lines, the lines of
// a block parted by line separators: a text document slows down with the
// number of its blocks far more than with their length. Short lists keep one
// block per line.
constexpr int64_t kLinesPerBlock = 1000;
constexpr int64_t kOneBlockPerLineUpTo = 20'000;

const QString kCrLf = QStringLiteral("\r\n");

// Paragraph and line separators made CR LF.
QString WithCrLf(QString text) {
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text.replace(u'\n', kCrLf);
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
}

void ListEdit::setListText(QString text, int64_t lines) {
    const int64_t perBlock = lines > kOneBlockPerLineUpTo ? kLinesPerBlock : 1;
    if (perBlock > 1) {
        int64_t inBlock = 0;
        for (QChar *p = text.data(), *end = p + text.size(); p < end; ++p) {
            if (*p == u'\n' && ++inBlock < perBlock) {
                *p = QChar::LineSeparator;
            } else if (*p == u'\n') {
                inBlock = 0;
            }
        }
    }
    setPlainText(text);
    grouped_ = perBlock > 1;
    countBlockLines();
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

QStringList ListEdit::lines() const {
    QString text = document()->toPlainText();  // both separators come out as "\n"
    if (text.isEmpty()) return {};
    if (text.endsWith(u'\n')) text.chop(1);
    return text.split(u'\n');
}

QMimeData* ListEdit::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(WithCrLf(textCursor().selectedText()));
    return data;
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

    Mlist = new ListEdit(this);
    Mlist->setObjectName(QStringLiteral("Mlist"));
    Mlist->setGeometry(0, 25, 535, 400);
    Mlist->setContextMenuPolicy(Qt::CustomContextMenu);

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
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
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
    Guard([this] {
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
        QSaveFile file(answer.fileName);
        file.setDirectWriteFallback(true);
        const QByteArray bytes = text.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            Messages::errorBox(QStringLiteral("Не могу сохранить список."),
                               QStringLiteral("Ошибка"));
    });
}

}  // namespace qv::ui
