// The list view on a real X server (run by tests/x11_test.sh on a display of
// its own, through the xcb platform): the primary selection as another program
// reads it (xclip), the middle button's paste of another program's selection,
// and drags within the view made with the real pointer (xdotool), whose drop
// goes through the X server's drag and drop.
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QWindow>
#include <memory>

#include "Fixture.h"
#include "ListView.h"

using namespace qv::ui;
using namespace qv::ui::test;

namespace {

using P = ListView::Pos;

struct Ran {
    int status = -1;
    QByteArray out;
};

// Runs a tool to its end while the program's events go on (it may ask this
// very program for its selection), within 20 s.
Ran Run(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(tool), args);
    Ran r;
    if (!p.waitForStarted(5000)) return r;
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        p.waitForFinished(5);
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    return r;
}

// What another program gets when it pastes the primary selection: the text,
// or "<none>" when nothing is offered.
QByteArray Primary() {
    const Ran r = Run("xclip", {"-o", "-selection", "primary"});
    return r.status == 0 ? r.out : QByteArray("<none>");
}

// The list window with the links of `url`, 1 to `end`, made with "В файл >>",
// active, the view focused by a click.
ListView* ShowList(Fixture& fx, const QString& url, const QString& end) {
    fx.form->Eurl->setText(url);
    fx.form->Eend1->setText(end);
    fx.form->Bgenf->click();
    TFpad* pad = fx.pad();
    if (!QTest::qWaitForWindowExposed(pad)) return nullptr;
    pad->activateWindow();
    if (!QTest::qWaitForWindowActive(pad)) return nullptr;
    QTest::mouseClick(pad->windowHandle(), Qt::LeftButton, {},
                      pad->Mlist->viewport()->mapTo(pad, QPoint(5, 5)));
    if (QApplication::focusWidget() != pad->Mlist) return nullptr;
    return pad->Mlist;
}

// A point of the view's viewport: line `row` on screen, where its column
// `column` starts, given the line's text up to it; in the view's window.
QPoint At(ListView* view, int row, const QString& before) {
    const QFontMetricsF fm(view->font());
    const int h = qCeil(fm.lineSpacing());
    const QPoint local(qRound(4 + fm.horizontalAdvance(before)), 2 + row * h + h / 2);
    return view->viewport()->mapTo(view->window(), local);
}

QString OnScreen(ListView* view, QPoint inWindow) {
    const QPoint g = view->window()->mapToGlobal(inWindow);
    return QString::number(g.x()) + ' ' + QString::number(g.y());
}

// The list saved with "Сохранить" to `name`, as read back.
QByteArray Saved(Fixture& fx, const QString& name) {
    FileDialog::setNextAnswer(fx.path(name), QStringLiteral("TXT (*.txt)"));
    fx.pad()->N6->trigger();
    return fx.read(fx.path(name));
}

}  // namespace

class X11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(QGuiApplication::clipboard()->supportsSelection());
    }
    void cleanup() { ListView::setCopyLimit(uint64_t{256} << 20); }

    // A selection made with the mouse or the keys is what other programs
    // paste with the middle button; one past the clipboard's size is not
    // offered; the text stays what was selected when it is edited away.
    void selectionIsThePrimarySelection() {
        Fixture fx;
        ListView* view = ShowList(fx, "http://h/@", "5");
        QVERIFY(view);
        QWindow* window = view->window()->windowHandle();

        // A drag of the mouse across lines.
        QTest::mousePress(window, Qt::LeftButton, {}, At(view, 0, "http://"));
        QTest::mouseMove(window, At(view, 1, "http://h/"));
        QTest::mouseMove(window, At(view, 2, "http://h"));
        QTest::mouseRelease(window, Qt::LeftButton, {}, At(view, 2, "http://h"));
        QCOMPARE(Primary(), QByteArray("h/1\r\nhttp://h/2\r\nhttp://h"));

        // The keys, a double click (a word) and select all.
        QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(Primary(), QByteArray("http://h/1\r\nh"));
        QTest::mouseDClick(window, Qt::LeftButton, {}, At(view, 3, "ht"));
        QCOMPARE(Primary(), QByteArray("http"));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(Primary(), QByteArray("http://h/1\r\nhttp://h/2\r\nhttp://h/3\r\nhttp://h/4\r\nhttp://h/5"));

        // Nothing selected any more: the last selection stays offered.
        QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(Primary(), QByteArray("http://h/1\r\nhttp://h/2\r\nhttp://h/3\r\nhttp://h/4\r\nhttp://h/5"));

        // Typed over, deleted: what was selected stays offered as it was.
        QTest::keyClick(window, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_X);
        QCOMPARE(view->lines().first(), QStringLiteral("x"));
        QCOMPARE(Primary(), QByteArray("http://h/1"));
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Home);
        QTest::keyClick(window, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Delete);
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Primary(), QByteArray("http://h/2"));

        // Past the clipboard's size: not built, and nothing of the view's
        // older selection is offered in its place.
        ListView::setCopyLimit(20);
        QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(Primary(), QByteArray("x\r\n"));
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);  // 27 bytes
        QCOMPARE(Primary(), QByteArray("<none>"));
        QVERIFY(!QGuiApplication::clipboard()->ownsSelection());
    }

    // The middle button pastes the primary selection where it is clicked,
    // by the line-break rule of a paste; Ctrl+Shift+Insert at the caret.
    void middleButtonPastesThePrimarySelection() {
        Fixture fx;
        ListView* view = ShowList(fx, "http://h/@", "3");
        QVERIFY(view);
        QWindow* window = view->window()->windowHandle();

        // Another program's selection, held by xclip until it is taken.
        QProcess other;
        other.start(QStandardPaths::findExecutable("xclip"),
                    {"-quiet", "-i", "-selection", "primary"});
        QVERIFY(other.waitForStarted());
        other.write(QStringLiteral("a\u2028b\r\nc\rd\ne").toUtf8());
        other.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(QClipboard::Selection),
                                  QStringLiteral("a\u2028b\r\nc\rd\ne"), 10000);
        QTest::mouseClick(window, Qt::MiddleButton, {}, At(view, 1, "http://"));
        QCOMPARE(view->lines(), QStringList({"http://h/1", "http://a\u2028b", "c", "d",
                                             "eh/2", "http://h/3"}));
        QCOMPARE(view->caret(), (P{4, 1}));
        QTest::keyClick(window, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view->lines().mid(4, 5),
                 QStringList({"ea\u2028b", "c", "d", "eh/2", "http://h/3"}));
        other.kill();
        other.waitForFinished();

        // Ctrl+K (the system's keys here) takes the rest of the line.
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(view->lines().mid(7, 2), QStringList({"e", "http://h/3"}));
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);

        // The view's own selection, pasted elsewhere in it: the selection
        // is left as it was, the text goes in at the click.
        QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
        QTest::mouseClick(window, Qt::MiddleButton, {}, At(view, 0, "http://h/"));
        QCOMPARE(view->lines().first(), QStringLiteral("http://h/ht1"));
        QCOMPARE(view->caret(), (P{0, 11}));
    }

    // The X11 keys: Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z both redo; typing
    // after a paste, Delete or Enter is a step of its own.
    void undoAndRedoKeys() {
        Fixture fx;
        ListView* view = ShowList(fx, "http://h/@", "2");
        QVERIFY(view);
        QWindow* window = view->window()->windowHandle();
        const QStringList start{"http://h/1", "http://h/2"};
        const struct {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            const char* clip;
            QStringList before, typed;  // after the key, and after "xy" typed
        } cases[] = {
            {"paste", Qt::Key_V, Qt::ControlModifier, "PASTE", {"http://h/1PASTE", "http://h/2"},
             {"http://h/1PASTExy", "http://h/2"}},
            {"paste of breaks", Qt::Key_V, Qt::ControlModifier, "\r\n\r\n",
             {"http://h/1", "", "", "http://h/2"}, {"http://h/1", "", "xy", "http://h/2"}},
            {"Delete", Qt::Key_Delete, {}, "", {"http://h/1http://h/2"}, {"http://h/1xyhttp://h/2"}},
            {"Enter", Qt::Key_Return, {}, "", {"http://h/1", "", "http://h/2"},
             {"http://h/1", "xy", "http://h/2"}},
        };
        for (const auto& c : cases) {
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clip));
            QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(window, Qt::Key_End);
            QTest::keyClick(window, c.key, c.mods);
            QTest::keyClick(window, Qt::Key_X);
            QTest::keyClick(window, Qt::Key_Y);
            const QStringList& typed = c.typed;
            QVERIFY2(view->lines() == typed, c.name);
            QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
            QVERIFY2(view->lines() == c.before, c.name);
            QTest::keyClick(window, Qt::Key_Y, Qt::ControlModifier);
            QVERIFY2(view->lines() == typed, c.name);
            QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QVERIFY2(view->lines() == typed, c.name);
            QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
            QVERIFY2(view->lines() == start, c.name);
        }
    }

    // A selection dragged with the real pointer to another place of the view
    // moves there; with Ctrl held it is copied. One undo takes either back.
    void dragWithinTheView() {
        Fixture fx;
        ListView* view = ShowList(fx, "http://h/@", "8");
        QVERIFY(view);
        QWindow* window = view->window()->windowHandle();
        QCOMPARE(Saved(fx, "before.txt"), QByteArray("http://h/1\r\nhttp://h/2\r\nhttp://h/3\r\n"
                                                     "http://h/4\r\nhttp://h/5\r\nhttp://h/6\r\n"
                                                     "http://h/7\r\nhttp://h/8\r\n"));

        struct Case {
            const char* name;
            bool copy;
            int toRow;
            const char* toBefore;  // the line's text before the drop
            QByteArray result;
        };
        const Case cases[] = {
            {"move down", false, 5, "http://h/",
             "http://h/1\r\nhttp://h/4\r\nhttp://h/5\r\nhttp://h/http://h/2\r\nhttp://h/3\r\n"
             "6\r\nhttp://h/7\r\nhttp://h/8\r\n"},
            {"move up", false, 0, "http://",
             "http://http://h/2\r\nhttp://h/3\r\nh/1\r\nhttp://h/4\r\nhttp://h/5\r\nhttp://h/6\r\n"
             "http://h/7\r\nhttp://h/8\r\n"},
            {"copy down", true, 6, "http://h/",
             "http://h/1\r\nhttp://h/2\r\nhttp://h/3\r\nhttp://h/4\r\nhttp://h/5\r\nhttp://h/6\r\n"
             "http://h/http://h/2\r\nhttp://h/3\r\n7\r\nhttp://h/8\r\n"},
        };
        int n = 0;
        for (const Case& c : cases) {
            // Lines 2 and 3, whole, selected with the keys.
            view->setFocus();
            QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(window, Qt::Key_Down);
            QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
            QCOMPARE(view->selectedText(), QStringLiteral("http://h/2\r\nhttp://h/3\r\n"));

            const QString from = OnScreen(view, At(view, 1, "http://h"));
            const QString to = OnScreen(view, At(view, c.toRow, c.toBefore));
            const QString steps = QStringLiteral("mousemove %1 sleep 0.2 mousedown 1 sleep 0.2 "
                                                 "mousemove_relative 0 4 sleep 0.2 "
                                                 "mousemove_relative 0 8 sleep 0.2 %2"
                                                 "mousemove %3 sleep 0.3 mousemove_relative 1 0 "
                                                 "sleep 0.3 mouseup 1 sleep 0.3%4")
                                      .arg(from, c.copy ? "keydown ctrl sleep 0.2 " : "", to,
                                           c.copy ? " keyup ctrl" : "");
            const uint64_t before = view->document().revision();
            QCOMPARE(Run("xdotool", steps.split(' ')).status, 0);
            QTRY_VERIFY2_WITH_TIMEOUT(view->document().revision() != before, c.name, 5000);
            const QString name = QStringLiteral("after%1.txt").arg(++n);
            QCOMPARE(Saved(fx, name), c.result);
            view->setFocus();
            QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(Saved(fx, name), fx.read(fx.path("before.txt")));
        }
    }
};

QUORVANT_TEST_MAIN(X11Test)
#include "x11_test.moc"
