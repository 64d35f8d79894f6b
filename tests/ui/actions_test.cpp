// The main window's actions: the preview, the list window, the clipboard, the
// link paste and leaving; each one's failure path; long and cancelled lists.
#include <sys/stat.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextEdit>
#include <QWindow>

#include "Fixture.h"
#include "GenerationProgress.h"
#include "Preview.h"
#include "ListView.h"
#include "quorvant/output.h"

using namespace qv::ui;
using namespace qv::ui::test;

namespace {

// Right-clicks `view` through its window and clicks the item named `item` of
// the context menu that opens, through the menu's window.
void FromContextMenu(QWidget* view, const QString& item) {
    bool chosen = false;
    ContextMenu(view, view->rect().center(), item, &chosen);
    QVERIFY2(chosen, qPrintable(item));
}

const QString kCrLf = QStringLiteral("\r\n");
const QString kDots = QString(30, u' ') + QStringLiteral("...") + kCrLf;

}  // namespace

class ActionsTest : public QObject {
    Q_OBJECT
private slots:
    void preview_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("20 lines: all of them") << "20" << Pages(1, 20, kCrLf, true);
        QTest::newRow("21 lines: page11 left out")
            << "21" << Pages(1, 10, kCrLf) + kDots + Pages(12, 21, kCrLf);
        QTest::newRow("25 lines") << "25" << Pages(1, 10, kCrLf) + kDots + Pages(16, 25, kCrLf);
    }
    void preview() {
        QFETCH(QString, end);
        QFETCH(QString, expected);
        Fixture fx;
        fx.form->Eend1->setText(end);
        fx.form->Bcheck->click();
        QCOMPARE(fx.shown.size(), 1);
        QCOMPARE(fx.shown[0].caption, QStringLiteral("Quorvant"));
        QCOMPARE(fx.shown[0].icon, QMessageBox::NoIcon);
        QCOMPARE(fx.shown[0].text, expected);
        QCOMPARE(fx.shown[0].owner, fx.form.get());
        // The list went through the view, which stays hidden.
        QCOMPARE(fx.pad()->Mlist->lines().size(), end.toInt());
        QVERIFY(!fx.pad()->isVisible());
        QCOMPARE(fx.read(fx.listPath()), Pages(1, end.toInt(), kCrLf).toUtf8());
    }

    void toFileShowsTheList() {
        Fixture fx;
        fx.form->Bgenf->click();
        QVERIFY(fx.shown.isEmpty());
        QVERIFY(fx.pad()->isVisible());
        QCOMPARE(fx.pad()->Plist->text(), "  " + QDir::toNativeSeparators(fx.listPath()));
        QCOMPARE(fx.pad()->Mlist->toPlainText(), Pages(1, 20, "\n", true));
        QVERIFY(fx.form->isVisible() && fx.form->isEnabled());  // not modal
        QCOMPARE(fx.clipboard(), QString());
    }

    void toClipboard() {
        Fixture fx;
        fx.form->Bgenb->click();
        QVERIFY(fx.shown.isEmpty());
        QCOMPARE(fx.clipboard(), Pages(1, 20, kCrLf, true));
        QVERIFY(!fx.pad()->isVisible());
        QCOMPARE(fx.pad()->Mlist->selectionStart(), ListView::Pos{});  // all of it selected
        QCOMPARE(fx.pad()->Mlist->selectionEnd(), fx.pad()->Mlist->endPos());
    }

    // Edits in the view last until the next action replaces them.
    void nextActionReplacesEdits() {
        Fixture fx;
        fx.form->Bgenf->click();
        QTest::keyClicks(fx.pad()->Mlist, "edited");
        QVERIFY(fx.pad()->Mlist->toPlainText().contains("edited"));
        fx.form->Eend1->setText("3");
        fx.form->Bgenb->click();
        QCOMPARE(fx.pad()->Mlist->toPlainText(), Pages(1, 3, "\n", true));
        QCOMPARE(fx.clipboard(), Pages(1, 3, kCrLf, true));
    }

    // The first menu's commands click their buttons.
    void menuCommands() {
        Fixture fx;
        fx.form->Mcheck->trigger();
        QCOMPARE(fx.shown.size(), 1);
        fx.form->Mgenb->trigger();
        QCOMPARE(fx.clipboard(), Pages(1, 20, kCrLf, true));
        QVERIFY(!fx.pad()->isVisible());
        fx.form->Mgenf->trigger();
        QVERIFY(fx.pad()->isVisible());
        QCOMPARE(fx.shown.size(), 1);
    }

    // A refused check shows its message and leaves everything as it was.
    void failedCheckChangesNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Проверить") << "Bcheck";
        QTest::newRow("В файл") << "Bgenf";
        QTest::newRow("В буфер") << "Bgenb";
    }
    void failedCheckChangesNothing() {
        QFETCH(QString, button);
        Fixture fx;
        fx.write(fx.listPath(), "old list\r\n");
        QGuiApplication::clipboard()->setText("old clip");
        fx.pad()->Mlist->setText("old view");
        fx.form->Estep1->setText("-2");
        fx.form->findChild<QPushButton*>(button)->click();
        QCOMPARE(fx.shown.size(), 1);
        QCOMPARE(fx.shown[0].text, QStringLiteral("Неправильное значение ШАГА."));
        QCOMPARE(fx.read(fx.listPath()), QByteArray("old list\r\n"));
        QCOMPARE(fx.clipboard(), QStringLiteral("old clip"));
        QCOMPARE(fx.pad()->Mlist->toPlainText(), QStringLiteral("old view"));
        QVERIFY(!fx.pad()->isVisible());
    }

    // An error the generation raises reaches the default error display.
    void errorsReachTheErrorDisplay_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("listKind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not a number") << "abc"
                                      << ""
                                      << "'abc' is not a valid integer value.";
        QTest::newRow("empty") << ""
                               << ""
                               << "'' is not a valid integer value.";
        QTest::newRow("list.txt a folder") << "1"
                                           << "folder"
                                           << "File access denied.";
        QTest::newRow("list.txt read-only, to root too") << "1"
                                                         << "readonly"
                                                         << "File access denied.";
        // Nothing waits for a reader that may never come.
        QTest::newRow("list.txt a named pipe")
            << "1"
            << "fifo"
            << "Файл «%1» — именованный канал, а не обычный файл. Список в него не записан.";
    }
    void errorsReachTheErrorDisplay() {
        QFETCH(QString, start);
        QFETCH(QString, listKind);
        QFETCH(QString, expected);
        Fixture fx;
        if (listKind == "folder") QVERIFY(QDir(fx.path(".")).mkdir("list.txt"));
        if (listKind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(fx.listPath()), 0644), 0);
        if (listKind == "readonly") {
            fx.write(fx.listPath(), "old list\r\n");
            QVERIFY(QFile::setPermissions(fx.listPath(), QFile::ReadOwner | QFile::ReadOther));
        }
        expected.replace("%1", fx.listPath());
        QGuiApplication::clipboard()->setText("old clip");
        fx.form->Estart1->setText(start);
        fx.form->Bgenb->click();
        QCOMPARE(fx.shown.size(), 1);
        QCOMPARE(fx.shown[0].caption, QStringLiteral("Quorvant"));
        QCOMPARE(fx.shown[0].icon, QMessageBox::Critical);
        QCOMPARE(fx.shown[0].text, expected);
        QCOMPARE(fx.clipboard(), QStringLiteral("old clip"));
        QCOMPARE(fx.shown[0].owner, fx.form.get());
        if (listKind == "readonly") QCOMPARE(fx.read(fx.listPath()), QByteArray("old list\r\n"));
    }

    // A link of a megabyte: the list is written whole and shown whole, the
    // preview cuts every line, and the window answers at once.
    void longLink() {
        Fixture fx;
        const QString link = QStringLiteral("http://h/@/") + QString(1 << 20, u'x');
        fx.form->Eurl->setText(link);
        fx.form->Eend1->setText("21");
        fx.form->Bcheck->click();
        QCOMPARE(fx.shown.size(), 1);
        const QStringList lines = fx.shown[0].text.split(kCrLf);
        QCOMPARE(lines.size(), 22);  // 10, the dots, 10, and the empty rest
        const QString cut = QString(link).replace('@', "1").left(4096) + QStringLiteral("...");
        QCOMPARE(lines[0], cut);
        QCOMPARE(lines[10], kDots.chopped(2));
        QCOMPARE(lines[20], QString(link).replace('@', "21").left(4096) + QStringLiteral("..."));
        QCOMPARE(QFileInfo(fx.listPath()).size(), 21 * (link.size() + 2) + 12);

        // The list window shows it; the clipboard takes it.
        fx.shown.clear();
        fx.form->Bgenf->click();
        QVERIFY(fx.shown.isEmpty());
        QVERIFY(fx.pad()->isVisible());
        QCOMPARE(fx.pad()->Mlist->lineCount(), uint64_t(21));
        fx.form->Bgenb->click();
        QVERIFY(fx.shown.isEmpty());
        QCOMPARE((fx.clipboard() + kCrLf).toUtf8(), fx.read(fx.listPath()));

        // A short list of long lines: every line, each cut.
        fx.shown.clear();
        fx.form->Eend1->setText("3");
        fx.form->Bcheck->click();
        QCOMPARE(fx.shown.size(), 1);
        QCOMPARE(fx.shown[0].text.split(kCrLf).size(), 3);
        QCOMPARE(fx.shown[0].text.split(kCrLf)[0], cut);
    }

    // Clicks that come while an action runs are dropped, not run afterwards.
    void clicksDuringAnActionAreDropped() {
        Fixture fx;
        QTest::mouseClick(fx.form->Bcheck, Qt::LeftButton);
        QCOMPARE(fx.shown.size(), 1);
        fx.shown.clear();
        // Clicks waiting in the queue when the action starts, as clicks made
        // while the window could take no input do.
        for (int i = 0; i < 3; ++i) {
            const QPointF at = QRectF(fx.form->Bcheck->rect()).center();
            const QPointF global = fx.form->Bcheck->mapToGlobal(at);
            QCoreApplication::postEvent(fx.form->Bcheck,
                                        new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                        Qt::LeftButton, Qt::LeftButton, {}));
            QCoreApplication::postEvent(fx.form->Bcheck,
                                        new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton, {}));
        }
        fx.form->Bcheck->click();
        QCoreApplication::processEvents();
        QCOMPARE(fx.shown.size(), 1);
        // Afterwards the window takes clicks again.
        QTest::mouseClick(fx.form->Bcheck, Qt::LeftButton);
        QCOMPARE(fx.shown.size(), 2);
    }

    void linkFromClipboard() {
        Fixture fx;
        QGuiApplication::clipboard()->setText("ftp://host/f@.dat");
        fx.form->Bfrom->click();
        QCOMPARE(fx.form->Eurl->text(), QStringLiteral("ftp://host/f@.dat"));
        QCOMPARE(fx.form->Bcheck->text(), QStringLiteral("* Проверить"));
        QGuiApplication::clipboard()->clear();
        fx.form->Bfrom->click();
        QCOMPARE(fx.form->Eurl->text(), QString());
    }

    void leaving_data() {
        QTest::addColumn<bool>("menu");
        QTest::newRow("button") << false;
        QTest::newRow("menu") << true;
    }
    void leaving() {
        QFETCH(bool, menu);
        Fixture fx;
        fx.form->Bgenf->click();
        QVERIFY(fx.pad()->isVisible());
        if (menu)
            fx.form->Mexit->trigger();
        else
            fx.form->Bexit->click();
        QVERIFY(!fx.form->isVisible());
        QVERIFY(!fx.pad()->isVisible());
    }

    // Every list opens in the view, however many lines or bytes it has, with
    // no message; the preview comes from the file's two ends.
    void everyListOpens_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("end1");
        QTest::addColumn<QString>("end2");  // the second counter on when set
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<QString>("last");
        QTest::newRow("past a million lines")
            << "http://h/@-#" << "1001" << "1000" << qint64(1'001'000) << "http://h/1001-1000";
        QTest::newRow("past 32 MiB") << "http://h/" + QString(8177, u'x') + "@" << "10000" << ""
                                     << qint64(4096) << "http://h/" + QString(8177, u'x') + "10000";
    }
    void everyListOpens() {
        QFETCH(QString, url);
        QFETCH(QString, end1);
        QFETCH(QString, end2);
        QFETCH(qint64, lines);
        QFETCH(QString, last);
        Fixture fx;
        TForm1& f = *fx.form;
        f.Eurl->setText(url);
        f.Estart1->setText(end2.isEmpty() ? QString::number(end1.toInt() - 4095) : "1");
        f.Eend1->setText(end1);
        f.CBcount2->setChecked(!end2.isEmpty());
        if (!end2.isEmpty()) f.Eend2->setText(end2);
        f.Bgenf->click();
        QVERIFY(fx.shown.isEmpty());
        QVERIFY(f.Fpad()->isVisible());
        ListView* view = f.Fpad()->Mlist;
        QCOMPARE(view->lineCount(), uint64_t(lines));
        view->setCaret(view->endPos());
        QCOMPARE(QString::fromStdString(view->document().lineBytes(lines - 1)), last);

        f.Bcheck->click();
        QCOMPARE(fx.shown.size(), 1);
        if (end2.isEmpty()) return;
        QString expected;
        for (int j = 1; j <= 10; ++j) expected += QStringLiteral("http://h/1-%1").arg(j) + kCrLf;
        expected += kDots;
        for (int j = 991; j <= 1000; ++j)
            expected += QStringLiteral("http://h/1001-%1").arg(j) + kCrLf;
        QCOMPARE(fx.shown[0].text, expected);
        QCOMPARE(QFileInfo(fx.listPath()).size(), qint64(17'804'893));
    }

    // The preview shows U+FFFD where a line holds a character a text view
    // takes for a break, so each link stays one line; its own Select all and
    // Copy give the list's characters, as list.txt has them.
    void previewCopiesTheList_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("Ctrl+A, Ctrl+C") << true;
        QTest::newRow("context menu") << false;
    }
    void previewCopiesTheList() {
        QFETCH(bool, keyboard);
        Fixture fx;
        const QString odd = QStringLiteral("a\u00A0b\u2028c\u2029d\uFDD0e\uFDD1f");
        fx.form->Eurl->setText("http://h/" + odd + "/@");
        fx.form->Eend1->setText("2");
        Messages::captureInto(nullptr);  // the real dialog
        QString raw;
        int blocks = 0;
        OnNextModal([&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("MessageDialog"));
            auto* view = modal->findChild<QTextEdit*>("Text");
            QVERIFY(view);
            raw = view->document()->toRawText();
            blocks = view->document()->blockCount();
            if (keyboard) {
                QTest::keyClick(modal->windowHandle(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(modal->windowHandle(), Qt::Key_C, Qt::ControlModifier);
            } else {
                FromContextMenu(view->viewport(), QStringLiteral("select-all"));
                FromContextMenu(view->viewport(), QStringLiteral("edit-copy"));
            }
        });
        fx.form->Bcheck->click();
        Messages::captureInto(&fx.shown);
        // On screen: two lines, the four characters as U+FFFD each.
        QCOMPARE(blocks, 2);
        QCOMPARE(raw.count(QChar(0xFFFD)), 8);
        QCOMPARE(raw.count(QChar(0x00A0)), 2);
        // Copied: the list's lines, byte for byte.
        QCOMPARE((fx.clipboard() + kCrLf).toUtf8(), fx.read(fx.listPath()));
    }

    // Cancelling the progress dialog leaves list.txt as it was.
    void cancelKeepsTheOldList() {
        Fixture fx;
        TForm1& f = *fx.form;
        fx.write(fx.listPath(), "old list\r\n");
        f.Eurl->setText("http://h/@#");
        f.Eend1->setText("5000");
        f.CBcount2->setChecked(true);
        f.Eend2->setText("1000");  // 5,000,000 lines, of which 65,536 come first
        GenerationProgress::setShowAfter(0);
        bool sawDialog = false;
        OnNextModal([&](QWidget* modal) {
            auto* progress = qobject_cast<QProgressDialog*>(modal);
            QVERIFY(progress);
            QCOMPARE(progress->objectName(), QStringLiteral("Progress"));
            QCOMPARE(progress->windowModality(), Qt::ApplicationModal);
            sawDialog = true;
            QPushButton* cancel = progress->findChild<QPushButton*>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        f.Bgenf->click();
        GenerationProgress::setShowAfter(300);
        QVERIFY(sawDialog);
        QVERIFY(fx.shown.isEmpty());
        QVERIFY(!f.Fpad()->isVisible());
        QCOMPARE(fx.read(fx.listPath()), QByteArray("old list\r\n"));
        qv::WaitForRemovals();
        QCOMPARE(QDir(fx.path(".")).entryList(QDir::Files | QDir::Hidden), QStringList{"list.txt"});
    }

    // Cancelled runs keep nothing: after many, the program has as many
    // threads and as much address space as after the first ones (a thread
    // kept per run would hold 8 MiB of stack each).
    void cancelsKeepNoThreadOrMemory() {
        Fixture fx;
        TForm1& f = *fx.form;
        f.Eurl->setText("http://h/@#");
        f.Eend1->setText("5000");
        f.CBcount2->setChecked(true);
        f.Eend2->setText("1000");
        GenerationProgress::setShowAfter(0);
        auto cancelOnce = [&] {
            OnNextModal([](QWidget* modal) {
                QPushButton* cancel = modal->findChild<QPushButton*>();
                QVERIFY(cancel);
                QTest::mouseClick(cancel, Qt::LeftButton);
            });
            f.Bgenf->click();
            // The removal is not waited for: it is over when the folder says so.
            QTRY_COMPARE_WITH_TIMEOUT(
                QDir(fx.path(".")).entryList(QDir::Files | QDir::Hidden).size(), 0, 10000);
        };
        auto status = [](const char* key) {
            QFile file(QStringLiteral("/proc/self/status"));
            if (!file.open(QIODevice::ReadOnly)) return -1LL;
            for (const QByteArray& line : file.readAll().split('\n'))
                if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ')[0].toLongLong();
            return -1LL;
        };
        // The first ones make what is made once (the removal thread and its
        // memory arena).
        for (int i = 0; i < 20; ++i) cancelOnce();
        const long long threads = status("Threads:"), kib = status("VmSize:");
        QVERIFY(threads > 0 && kib > 0);
        for (int i = 0; i < 50; ++i) cancelOnce();
        GenerationProgress::setShowAfter(300);
        QCOMPARE(status("Threads:"), threads);
        QVERIFY(fx.shown.isEmpty());
        // Under AddressSanitizer freed memory stays mapped in its quarantine
        // for a while, so the address space tells of the sanitizer, not of
        // the program: there the threads alone are compared.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
        return;
#endif
#endif
        QVERIFY2(status("VmSize:") - kib < 8 * 1024,
                 qPrintable(QStringLiteral("VmSize %1 KiB, %2 KiB before the 50 cancels")
                                .arg(status("VmSize:"))
                                .arg(kib)));
    }
};

QUORVANT_TEST_MAIN(ActionsTest)
#include "actions_test.moc"
