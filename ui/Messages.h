// How the program speaks to the user: the plain message dialog, the message
// box and the default error display for an error that escapes a handler, each
// answered by a test instead of a person when it captures them.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <functional>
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
    // The window it belongs to: it shows over that window and has no taskbar
    // button of its own.
    QWidget* owner = nullptr;
};

class Messages {
public:
    // The plain message dialog: the application's title as caption, no icon,
    // one "OK" button that Enter and Esc press. Modal for the whole program.
    // Every message belongs to the window `owner` it is about.
    static void showMessage(const QString& text, QWidget* owner);
    static void showMessage(const std::string& utf8, QWidget* owner) {
        showMessage(QString::fromStdString(utf8), owner);
    }

    // A message box with the error icon and one "OK" button.
    static void errorBox(const QString& text, const QString& caption, QWidget* owner);

    // The default error display: the error's message (with "." added by the
    // usual rule) under the application's title, with the error icon.
    static void showError(const std::string& message, QWidget* owner);

    // While a sink is set, every message is appended to it and answered with
    // "OK" at once instead of being shown. Pass nullptr to show them again.
    static void captureInto(QList<ShownMessage>* sink);

private:
    static void run(const ShownMessage& m);
};

// Runs a handler's body; an error that escapes it goes to the default error
// display, owned by `owner`, and the handler ends there.
void RunShowingErrors(QWidget* owner, const std::function<void()>& body);

}  // namespace qv::ui
