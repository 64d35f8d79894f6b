#include "Messages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>
#include <exception>
#include <memory>

#include "quorvant/errors.h"

namespace qv::ui {

namespace {

QList<ShownMessage>* gMessageSink = nullptr;

// Lines end in CR LF in the program's texts; a label wants bare line feeds.
QString ForDisplay(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The text as a text view shows it: U+FFFD for each character it would take
// for a break, so a line stays one.
QString ShownInView(QString text) {
    for (QChar& c : text)
        if (TakenForBreak(c)) c = kShownForBreak;
    return text;
}

// The dialog's text: shown with U+FFFD for each character a text view would
// take for a break, copied as it is, lines joined by CR LF.
class MessageText : public QTextEdit {
public:
    MessageText(const QString& text, QWidget* parent) : QTextEdit(parent), text_(text) {
        setPlainText(ShownInView(text));
    }

protected:
    QMimeData* createMimeDataFromSelection() const override {
        // The document holds the text character for character, each line
        // break as a block break.
        const QTextCursor c = textCursor();
        QString copied = text_.mid(c.selectionStart(), c.selectionEnd() - c.selectionStart());
        auto* mime = new QMimeData;
        mime->setText(copied.replace(QLatin1Char('\n'), QLatin1String("\r\n")));
        return mime;
    }

private:
    QString text_;
};

// The plain message dialog. The text is left-aligned and wrapped at word
// boundaries where it can and anywhere where it must, so that the window is
// at most half the screen wide and no text is ever cut off; a text taller
// than the screen scrolls.
class MessageDialog : public QDialog {
public:
    MessageDialog(const QString& caption, const QString& text, QWidget* owner)
        : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                             Qt::MSWindowsFixedSizeDialogHint) {
        setObjectName(QStringLiteral("MessageDialog"));
        setWindowTitle(caption);
        setWindowModality(Qt::ApplicationModal);

        auto* view = new MessageText(text, this);
        view_ = view;
        view->setObjectName(QStringLiteral("Text"));
        view->setReadOnly(true);
        view->setTextInteractionFlags(Qt::TextSelectableByMouse);
        view->setFocusPolicy(Qt::NoFocus);  // Enter and Esc go to the dialog
        view->setFrameShape(QFrame::NoFrame);
        view->viewport()->setAutoFillBackground(false);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        view->setLineWrapMode(QTextEdit::WidgetWidth);
        view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const QString shown = ShownInView(text);
        // Screen readers read a dialog's description when it opens.
        view->setAccessibleName(QStringLiteral("Текст сообщения"));
        setAccessibleDescription(shown);

        auto* ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setObjectName(QStringLiteral("OK"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(this);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(view);
        layout->addLayout(buttons);

        const QScreen* screen = owner ? owner->screen()
                                : QApplication::activeWindow()
                                    ? QApplication::activeWindow()->screen()
                                    : QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        const QMargins margins = layout->contentsMargins();
        // Room for the window's frame, which the window system adds.
        constexpr int kFrame = 8;
        // Half the screen, less the frame and the margins, for the text.
        const int widest = area.width() / 2 - 2 * kFrame - margins.left() - margins.right();
        // The screen's height, less the title bar, the margins and the button.
        const int tallest = area.height() - 2 * kFrame -
                            style()->pixelMetric(QStyle::PM_TitleBarHeight) - margins.top() -
                            margins.bottom() - layout->spacing() - ok->sizeHint().height();

        // The text's own width, and its height when wrapped to a width, are
        // measured on a copy: the view lays its document out anew at its size.
        std::unique_ptr<QTextDocument> doc(view->document()->clone());
        doc->setDefaultFont(view->font());
        doc->setDefaultTextOption(view->document()->defaultTextOption());
        doc->setTextWidth(-1);  // unwrapped
        const int natural = qCeil(doc->idealWidth()) + 1;
        auto heightAt = [&doc](int width) {
            doc->setTextWidth(width);
            return qCeil(doc->size().height());
        };
        int width = qMin(natural, widest);
        int height = heightAt(width);
        if (height > tallest) {  // scrolls: the bar takes its room from the text
            const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            width = qMin(natural, widest - bar);
            view->setFixedSize(width + bar, tallest);
        } else {
            view->setFixedSize(width, height);
        }
        area_ = area;
    }

protected:
    // The text's own Select all and Copy, whichever control has the focus.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::SelectAll)) {
            view_->selectAll();
        } else if (event->matches(QKeySequence::Copy)) {
            view_->copy();
        } else {
            QDialog::keyPressEvent(event);
        }
    }

    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // Laid out now: the window with its frame centred on the screen.
        move(pos() + area_.center() - frameGeometry().center());
    }

private:
    QTextEdit* view_ = nullptr;
    QRect area_;
};

}  // namespace

bool TakenForBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == QChar::LineSeparator || u == QChar::ParagraphSeparator || u == u'\uFDD0' ||
           u == u'\uFDD1';
}

QString AppTitle() {
    return QCoreApplication::applicationName();
}

void Messages::run(const ShownMessage& m) {
    if (gMessageSink) {
        gMessageSink->append(m);
        return;
    }
    if (m.icon == QMessageBox::NoIcon) {
        MessageDialog dialog(m.caption, ForDisplay(m.text), m.owner);
        dialog.exec();
        return;
    }
    QMessageBox box(m.icon, m.caption, ForDisplay(m.text), QMessageBox::Ok, m.owner);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setAccessibleDescription(box.text());  // read when it opens, as the dialog's is
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setEscapeButton(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void Messages::showMessage(const QString& text, QWidget* owner) {
    run({AppTitle(), text, QMessageBox::NoIcon, owner});
}

void Messages::errorBox(const QString& text, const QString& caption, QWidget* owner) {
    run({caption, text, QMessageBox::Critical, owner});
}

void Messages::showError(const std::string& message, QWidget* owner) {
    run({AppTitle(), QString::fromStdString(qv::ErrorDisplayText(message)), QMessageBox::Critical,
         owner});
}

void Messages::captureInto(QList<ShownMessage>* sink) {
    gMessageSink = sink;
}

void RunShowingErrors(QWidget* owner, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        Messages::showError(e.what(), owner);
    }
}

}  // namespace qv::ui
