// The help menu, the About window and the program's own dialogs.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include "Fixture.h"
#include "quorvant/version.h"

using namespace qv::ui;
using namespace qv::ui::test;

namespace {

// The dialog belongs to `owner`, and the window system is told so (the owner
// of its native window), so it shows over it with no taskbar button of its own.
void CheckOwner(QWidget* dialog, QWidget* owner) {
    QCOMPARE(dialog->parentWidget(), owner);
    QVERIFY(dialog->isWindow());
    QVERIFY(dialog->windowHandle());
    QCOMPARE(dialog->windowHandle()->transientParent(), owner->windowHandle());
}

}  // namespace

class HelpAboutTest : public QObject {
    Q_OBJECT
private slots:
    void helpFile_data() {
        QTest::addColumn<QString>("present");  // "file", "folder" or ""
        QTest::newRow("missing") << "";
        QTest::newRow("a folder of that name") << "folder";
        QTest::newRow("present") << "file";
    }
    void helpFile() {
        QFETCH(QString, present);
        Fixture fx;
        if (present == "file") fx.write(fx.path("help.chm"), "help");
        if (present == "folder") QVERIFY(QDir(fx.path(".")).mkdir("help.chm"));
        fx.form->Mcont->trigger();
        if (present == "file") {
            QVERIFY(fx.shown.isEmpty());
            QCOMPARE(fx.opened, QList<QUrl>{QUrl::fromLocalFile(fx.path("help.chm"))});
        } else {
            QVERIFY(fx.opened.isEmpty());
            QCOMPARE(fx.shown.size(), 1);
            QCOMPARE(fx.shown[0].text, QStringLiteral("Не найден файл справки help.chm!"));
            QCOMPARE(fx.shown[0].caption, QStringLiteral("Ошибка"));
            QCOMPARE(fx.shown[0].icon, QMessageBox::Critical);
            QCOMPARE(fx.shown[0].owner, fx.form.get());
        }
    }

    void homePage() {
        Fixture fx;
        fx.form->Mhome->trigger();
        // A click as the window system delivers it, press and release.
        TFabout* about = fx.form->Fabout();
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        const QPoint link = about->LhomeN->mapTo(about, about->LhomeN->rect().center());
        QTest::mouseClick(about->windowHandle(), Qt::LeftButton, {}, link);
        about->hide();
        // Both open the address the About window shows.
        QCOMPARE(fx.form->Fabout()->LhomeN->text(), kHomePage);
        QCOMPARE(fx.opened, QList<QUrl>({QUrl(kHomePage), QUrl(kHomePage)}));
        QCOMPARE(fx.form->Fabout()->LhomeN->cursor().shape(), Qt::PointingHandCursor);
    }

    // The About window is modal, shows the same texts every time, and has
    // "OK" focused; "OK" and the close box both end it.
    void aboutWindow() {
        Fixture fx;
        TFabout* about = fx.form->Fabout();
        QCOMPARE(about->objectName(), QStringLiteral("Fabout"));
        QVERIFY(!about->Ilogo->pixmap().isNull());
        QCOMPARE(about->Ilogo->pixmap().size(), QSize(32, 32));
        for (bool byOk : {true, false, true}) {
            bool seen = false;
            OnNextModal([&](QWidget* modal) {
                QCOMPARE(modal, about);
                QCOMPARE(modal->windowTitle(), QStringLiteral("Quorvant - О программе"));
                // The version is the project's, the same as quorvant-gen --version.
                QCOMPARE(about->LprogN->text(), "Quorvant v" + QString::fromLatin1(qv::kVersion));
                QCOMPARE(about->Lprog->text(), QStringLiteral("Программа:"));
                QCOMPARE(about->Lhome->text(), QStringLiteral("Домашняя страница:"));
                QCOMPARE(about->GroupBox1->title(), QStringLiteral("   О программе   "));
                QCOMPARE(about->focusWidget(), about->Bok);
                QCOMPARE(about->windowModality(), Qt::ApplicationModal);
                seen = true;
                if (byOk) QTest::mouseClick(about->Bok, Qt::LeftButton);
            });
            fx.form->Mabout->trigger();
            QVERIFY(seen);
            QVERIFY(!about->isVisible());
        }
    }

    // The real dialogs behind the wrappers: caption, icon, button and text.
    void realDialogs_data() {
        QTest::addColumn<int>("kind");  // 1 error box, 2 error display
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("icon");
        QTest::newRow("box") << 1 << "Не могу сохранить список."
                             << "Ошибка"
                             << "Не могу сохранить список." << int(QMessageBox::Critical);
        QTest::newRow("error: a dot added") << 2 << "File access denied"
                                            << "Quorvant"
                                            << "File access denied." << int(QMessageBox::Critical);
        QTest::newRow("error: ends in a dot") << 2 << "Done."
                                              << "Quorvant"
                                              << "Done." << int(QMessageBox::Critical);
        QTest::newRow("error: ends in a space") << 2 << "I/O error "
                                                << "Quorvant"
                                                << "I/O error " << int(QMessageBox::Critical);
        QTest::newRow("error: Cyrillic last letter") << 2 << "Ошибка"
                                                     << "Quorvant"
                                                     << "Ошибка." << int(QMessageBox::Critical);
    }
    void realDialogs() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        QFETCH(int, icon);
        Messages::captureInto(nullptr);
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        bool seen = false;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), caption);
            QCOMPARE(box->text(), shown);
            QCOMPARE(int(box->icon()), icon);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->buttons()[0]->text(), QStringLiteral("OK"));
            QCOMPARE(box->windowModality(), Qt::ApplicationModal);
            CheckOwner(box, &owner);
            seen = true;
            QTest::keyClick(box, Qt::Key_Escape);  // Esc answers too
        });
        if (kind == 1) Messages::errorBox(text, caption, &owner);
        if (kind == 2) Messages::showError(text.toStdString(), &owner);
        QVERIFY(seen);
    }

    // The plain message dialog: the application's title, no icon, one "OK"
    // that Enter and Esc press; the text left-aligned, at most half the
    // screen wide, wrapped at spaces where it can and anywhere where it must,
    // nothing cut off; a text taller than the screen scrolls.
    void plainMessage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<QString>("shown");  // when it differs from the text
        QString words, tall;
        for (int i = 0; i < 120; ++i) words += QStringLiteral("слово%1 ").arg(i);
        for (int i = 0; i < 300; ++i) tall += QStringLiteral("строка %1\r\n").arg(i);
        QTest::newRow("short") << "a\r\nb" << int(Qt::Key_Return) << false << "a\nb";
        QTest::newRow("words") << words.trimmed() << int(Qt::Key_Escape) << false << QString();
        QTest::newRow("separators: one line")
            << "a\u2028b\u2029c\uFDD0d\uFDD1e" << int(Qt::Key_Return) << false
            << "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe";
        QString links;  // the preview of 333-character links: no spaces to wrap at
        for (int i = 1; i <= 20; ++i)
            links += "http://" + QString(320, u'w') +
                     QStringLiteral("/page%1.jpg\r\n").arg(i, 2, 10, QChar(u'0'));
        QTest::newRow("long links") << links << int(Qt::Key_Enter) << true << QString();
        QTest::newRow("taller than the screen") << tall << int(Qt::Key_Return) << true << QString();
    }
    void plainMessage() {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(bool, scrolls);
        QFETCH(QString, shown);
        if (shown.isEmpty()) shown = QString(text).replace("\r\n", "\n");
        Messages::captureInto(nullptr);
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        bool seen = false;
        OnNextModal([&](QWidget* modal) {
            seen = true;
            QCOMPARE(modal->objectName(), QStringLiteral("MessageDialog"));
            QCOMPARE(modal->windowTitle(), QStringLiteral("Quorvant"));
            QCOMPARE(modal->windowModality(), Qt::ApplicationModal);
            CheckOwner(modal, &owner);
            const QRect screen = modal->screen()->availableGeometry();
            QVERIFY(modal->frameGeometry().width() <= screen.width() / 2);
            QVERIFY(screen.contains(modal->frameGeometry()));
            QVERIFY((modal->frameGeometry().center() - screen.center()).manhattanLength() <= 2);
            QCOMPARE(modal->findChildren<QPushButton*>().size(), 1);
            auto* ok = modal->findChild<QPushButton*>("OK");
            QVERIFY(ok);
            QCOMPARE(ok->text(), QStringLiteral("OK"));
            auto* view = modal->findChild<QTextEdit*>("Text");
            QVERIFY(view);
            QCOMPARE(view->toPlainText(), shown);
            QCOMPARE(view->document()->blockCount(), shown.count(u'\n') + 1);
            QVERIFY(!(view->document()->defaultTextOption().alignment() & Qt::AlignRight));
            // Nothing is cut off: all of every line lies within the view.
            QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
            QVERIFY(view->document()->idealWidth() <= view->viewport()->width());
            QCOMPARE(view->verticalScrollBar()->maximum() > 0, scrolls);
            // Lines wrap after a space wherever the text has one.
            for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
                QTextLayout* layout = b.layout();
                for (int i = 0; i + 1 < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const QChar last = b.text().at(line.textStart() + line.textLength() - 1);
                    QVERIFY(last == u' ' || !b.text().contains(u' '));
                }
            }
            QTest::keyClick(modal, Qt::Key(key));
        });
        Messages::showMessage(text, &owner);
        QVERIFY(seen);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // An error escaping a handler goes to the error display and goes no
    // further; a handler that ends normally shows nothing.
    void escapingErrorsReachTheErrorDisplay() {
        QList<ShownMessage> shown;
        Messages::captureInto(&shown);
        int ran = 0;
        RunShowingErrors(nullptr, [&] { ++ran; });
        QCOMPARE(ran, 1);
        QVERIFY(shown.isEmpty());
        QWidget owner;
        RunShowingErrors(&owner, [] { throw std::runtime_error("Cannot open file /x/list.txt"); });
        Messages::captureInto(nullptr);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("Cannot open file /x/list.txt."));
        QCOMPARE(shown[0].caption, QStringLiteral("Quorvant"));
        QCOMPARE(shown[0].owner, &owner);
    }
};

QUORVANT_TEST_MAIN(HelpAboutTest)
#include "help_about_test.moc"
