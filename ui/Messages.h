// How the program speaks to the user: the plain message dialog, the message
// box, the default error display for an error that escapes a handler, and the
// save dialog and the desktop's "open", each behind a small wrapper that a
// test can answer instead of a person.
#pragma once

#include <QAbstractFileIconProvider>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

namespace qv::ui {

// The application's title: the caption of the plain message dialog and of the
// default error display.
QString AppTitle();

// Whether a text view takes this character for a line or paragraph break of
// its own: the line and paragraph separators and a text document's frame
// marks. The windows show it as U+FFFD, so each line of a list shows as one.
bool TakenForBreak(QChar c);
constexpr char16_t kShownForBreak = u'\uFFFD';

// A message as the user would have seen it.
struct ShownMessage {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

class Messages {
public:
    // The plain message dialog: the application's title as caption, no icon,
    // one "OK" button that Enter and Esc press. Modal for the whole program.
    static void showMessage(const QString& text);
    static void showMessage(const std::string& utf8) { showMessage(QString::fromStdString(utf8)); }

    // A message box with the error icon and one "OK" button.
    static void errorBox(const QString& text, const QString& caption);

    // The default error display: the error's message (with "." added by the
    // usual rule) under the application's title, with the error icon.
    static void showError(const std::string& message);

    // While a sink is set, every message is appended to it and answered with
    // "OK" at once instead of being shown. Pass nullptr to show them again.
    static void captureInto(QList<ShownMessage>* sink);

private:
    static void run(const ShownMessage& m);
};

// Runs a handler's body; an error that escapes it goes to the default error
// display, and the handler ends there.
void Guard(const std::function<void()>& body);

// Keeps Qt from reading or writing any settings file of the user's.
void KeepNoSettings();

// The save dialog.
class FileDialog {
public:
    struct Request {
        QString caption;
        QString fileName;  // offered name (may be a full path)
        QStringList filters;
        QString filter;  // preselected filter
        QString defaultSuffix;
    };
    struct Answer {
        QString fileName;  // empty: cancelled
        QString filter;
    };

    static Answer getSaveFileName(QWidget* parent, const Request& request);

    // The next call returns this answer without showing anything; the default
    // suffix is added as the dialog would. An empty name stands for Cancel.
    static void setNextAnswer(const QString& fileName, const QString& filter = QString());
    // The request of the last call, answered or not.
    static Request lastRequest();
    // How the dialog's list types files: by their names alone.
    static QAbstractFileIconProvider* iconProvider();
};

// Opens a file or an address with the desktop's program for it.
class Desktop {
public:
    static void open(const QUrl& url);
    // While a sink is set, addresses are appended to it instead of opened.
    static void captureInto(QList<QUrl>* sink);
};

}  // namespace qv::ui
