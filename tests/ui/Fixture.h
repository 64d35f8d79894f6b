// A fresh main window, with its list and About windows, in a temporary
// current folder; messages, the save dialog and the desktop's "open" are
// answered by the test instead of a person.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "About.h"
#include "Desktop.h"
#include "FileDialog.h"
#include "Messages.h"
#include "Unit1.h"
#include "Unit2.h"

namespace qv::ui::test {

class Fixture {
public:
    Fixture() : oldDir_(QDir::currentPath()) {
        QDir::setCurrent(dir_.path());
        Messages::captureInto(&shown);
        Desktop::captureInto(&opened);
        QGuiApplication::clipboard()->clear();
        form = std::make_unique<TForm1>(listPath());
        form->show();
    }
    ~Fixture() {
        form.reset();
        Messages::captureInto(nullptr);
        Desktop::captureInto(nullptr);
        QDir::setCurrent(oldDir_);
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString listPath() const { return path(QStringLiteral("list.txt")); }

    QByteArray read(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void write(const QString& file, const QByteArray& bytes) const {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    TFpad* pad() const { return form->Fpad(); }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }

    QList<ShownMessage> shown;
    QList<QUrl> opened;
    std::unique_ptr<TForm1> form;

private:
    QString oldDir_;
    QTemporaryDir dir_;
};

// "pageN" links of the default template, first to last, each followed by `eol`
// (or joined by it when `joined`).
inline QString Pages(int first, int last, const QString& eol, bool joined = false) {
    QString text;
    for (int i = first; i <= last; ++i) {
        text += QStringLiteral("http://www.example.com/page%1/image#.jpg").arg(i);
        if (!joined || i < last) text += eol;
    }
    return text;
}

// The rows of a test run once for each key that presses a focused button.
inline void ButtonKeyRows() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// Looks for a modal window every 10 ms; runs `inspect` on the first, then
// closes it.
inline void InspectModal(const std::function<void(QWidget*)>& inspect) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        QTimer::singleShot(10, [inspect] { InspectModal(inspect); });
        return;
    }
    inspect(modal);
    if (QApplication::activeModalWidget() == modal) modal->close();
}

// Runs `inspect` on the modal window that opens next, then closes it. For the
// places where a real modal dialog has to run in a test.
inline void OnNextModal(std::function<void(QWidget*)> inspect) {
    QTimer::singleShot(0, [inspect] { InspectModal(inspect); });
}

// Right-clicks `widget` at `at` through its window. Of the context menu that
// opens it gives each item's text, "-" for a separator and "(off)" after an
// item that is disabled, then clicks the item named `choose` through the
// menu's window; with no such item enabled it closes the menu. With
// `chosen`, tells whether it clicked; `inspect` sees the menu first.
inline QStringList ContextMenu(QWidget* widget, QPoint at, const QString& choose = QString(),
                               bool* chosen = nullptr,
                               const std::function<void(QMenu*)>& inspect = {}) {
    QStringList items;
    bool clicked = false;
    bool seen = false;
    std::function<void()> look = [&] {
        // The menu may delete itself once an item is chosen.
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            QTimer::singleShot(10, look);
            return;
        }
        seen = true;
        if (inspect) inspect(menu);
        QAction* target = nullptr;
        for (QAction* a : menu->actions()) {
            items << (a->isSeparator() ? QStringLiteral("-")
                                       : a->text() + (a->isEnabled() ? "" : " (off)"));
            if (!choose.isEmpty() && a->objectName() == choose && a->isEnabled()) target = a;
        }
        if (target) {
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                              menu->actionGeometry(target).center());
            clicked = true;
        }
        if (menu && menu->isVisible()) menu->close();
    };
    QTimer::singleShot(0, look);
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, widget->mapTo(window, at));
    if (!seen) items << QStringLiteral("<no menu>");
    if (chosen) *chosen = clicked;
    return items;
}

}  // namespace qv::ui::test

// A test program with the application set up as the real one is.
#define QUORVANT_TEST_MAIN(TestClass)           \
    int main(int argc, char* argv[]) {          \
        QApplication app(argc, argv);           \
        qv::ui::InitApplication(app);           \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
