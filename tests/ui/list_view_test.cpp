// The list view's own arithmetic: where the scroll bar stands for a line, how
// a line's bytes are shown, and what each key does.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <climits>
#include <memory>

#include "LineDecoding.h"
#include "ListKeys.h"
#include "ListView.h"
#include "ScrollScale.h"

using namespace qv::ui;

class ListViewTest : public QObject {
    Q_OBJECT
private slots:
    // For lists of every size the bar moves one way with the lines, its ends
    // are the list's ends, and one step is one line whatever the scale.
    void scrollScale_data() {
        QTest::addColumn<quint64>("lines");
        QTest::addColumn<quint64>("page");  // lines on screen
        QTest::addColumn<bool>("scaled");
        QTest::newRow("1 line") << quint64(1) << quint64(30) << false;
        QTest::newRow("one page") << quint64(30) << quint64(30) << false;
        QTest::newRow("one page and one line") << quint64(31) << quint64(30) << false;
        QTest::newRow("2^31-2 lines") << quint64(INT_MAX) - 1 << quint64(1) << false;
        QTest::newRow("2^31+7 lines") << (quint64(1) << 31) + 7 << quint64(1) << true;
        QTest::newRow("10^12 lines") << quint64(1'000'000'000'000) << quint64(30) << true;
    }
    void scrollScale() {
        QFETCH(quint64, lines);
        QFETCH(quint64, page);
        QFETCH(bool, scaled);
        const quint64 last = lines > page ? lines - page : 0;  // the last first line
        const ScrollScale s(last);
        QCOMPARE(s.scaled(), scaled);
        QCOMPARE(s.valueOf(0), 0);
        QCOMPARE(s.valueOf(last), s.maximum());
        QCOMPARE(s.lineOf(0), quint64(0));
        QCOMPARE(s.lineOf(s.maximum()), last);
        QVERIFY(s.maximum() >= 0);
        if (!scaled) QCOMPARE(quint64(s.maximum()), last);

        // Lines across the whole range and around its ends: one step down is
        // one line, the bar never goes back and moves at most one place.
        QList<quint64> at = {0, 1, 2, last / 3, last / 2, last - std::min<quint64>(last, 2)};
        for (quint64 k = 1; k <= 1000; ++k) at << (last / 1000) * k;
        for (quint64 line : at) {
            line = std::min(line, last);
            const quint64 next = s.step(line, 1);
            QCOMPARE(next, std::min(line + 1, last));
            QCOMPARE(s.step(next, -1), next == line ? (line == 0 ? 0 : line - 1) : line);
            const int a = s.valueOf(line), b = s.valueOf(next);
            QVERIFY2(b - a == 0 || b - a == 1,
                     qPrintable(QString("%1: %2 -> %3").arg(line).arg(a).arg(b)));
            // The bar's place brings back the first line of that place.
            const quint64 back = s.lineOf(a);
            QVERIFY(back <= line);
            QVERIFY(s.valueOf(back) == a);
        }
        // Values across the bar: lines one way, never past the ends.
        quint64 previous = 0;
        for (qint64 v = 0; v <= s.maximum(); v += std::max(1, s.maximum() / 997)) {
            const quint64 line = s.lineOf(int(v));
            QVERIFY(line >= previous && line <= last);
            previous = line;
        }
        // Steps past the ends stop there.
        QCOMPARE(s.step(0, -5), quint64(0));
        QCOMPARE(s.step(last, 5), last);
        QCOMPARE(s.step(0, INT64_MAX), last);
        QCOMPARE(s.step(last, INT64_MIN), quint64(0));
    }

    // Bytes as the view shows them: UTF-8 decoded, one U+FFFD for each byte
    // no valid sequence takes, and for the characters a layout breaks at;
    // each unit knows the byte its character starts at.
    void decode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("columns");
        QTest::newRow("ASCII") << QByteArray("ab") << true << "ab" << QList<int>{0, 1, 2};
        QTest::newRow("two and three bytes") << QByteArray("\xD0\xB6\xE2\x82\xAC") << true
                                             << QStringLiteral("ж€") << QList<int>{0, 2, 5};
        QTest::newRow("four bytes: two units")
            << QByteArray("\xF0\x9F\x98\x80x") << true << QStringLiteral("\U0001F600x")
            << QList<int>{0, 0, 4, 5};
        QTest::newRow("lone continuation") << QByteArray(
                                                  "a\x80"
                                                  "b")
                                           << true << "a\uFFFDb" << QList<int>{0, 1, 2, 3};
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << true << "\uFFFD\uFFFD"
                                  << QList<int>{0, 1, 2};
        QTest::newRow("surrogate half")
            << QByteArray("\xED\xA0\x80") << true << "\uFFFD\uFFFD\uFFFD" << QList<int>{0, 1, 2, 3};
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << true
                                       << "\uFFFD\uFFFD\uFFFD\uFFFD" << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("cut at the line's end")
            << QByteArray("a\xE2\x82") << true << "a\uFFFD\uFFFD" << QList<int>{0, 1, 2, 3};
        QTest::newRow("cut where reading stopped")
            << QByteArray("a\xE2\x82") << false << "a" << QList<int>{0, 1};
        QTest::newRow("breaks of a layout's own")
            << QByteArray("\xE2\x80\xA8\xE2\x80\xA9\xEF\xB7\x90\xEF\xB7\x91\xC2\xA0") << true
            << "\uFFFD\uFFFD\uFFFD\uFFFD\u00A0" << QList<int>{0, 3, 6, 9, 12, 14};
    }
    void decode() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, atEnd);
        QFETCH(QString, text);
        QFETCH(QList<int>, columns);
        const Decoded d = DecodeLine({bytes.constData(), size_t(bytes.size())}, atEnd);
        QCOMPARE(d.text, text);
        QList<int> got;
        for (uint32_t c : d.columns) got << int(c);
        QCOMPARE(got, columns);
    }

    // Every key a user presses resolves to what it does, on this system's
    // key theme: the moves with and without Shift, the editing keys, Ctrl+Y
    // and Ctrl+Shift+Z both redo; and only the editing keys and typed text
    // are kept from the window's shortcuts.
    void keys() {
        using M = Move;
        using C = Command;
        const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier,
                                    shift = Qt::ShiftModifier, ctrlShift = ctrl | shift;
        auto moving = [](M to, bool select) { return KeyAction{Movement{to, select}}; };
        struct Case {
            const char* name;
            int key;
            Qt::KeyboardModifiers modifiers;
            std::optional<KeyAction> action;  // none: the key types its text, if any
            bool overShortcuts;
            QString text = {};
        };
        std::vector<Case> cases = {
            {"Right", Qt::Key_Right, none, moving(M::NextChar, false), false},
            {"Shift+Right", Qt::Key_Right, shift, moving(M::NextChar, true), false},
            {"Left", Qt::Key_Left, none, moving(M::PreviousChar, false), false},
            {"Shift+Left", Qt::Key_Left, shift, moving(M::PreviousChar, true), false},
            {"Down", Qt::Key_Down, none, moving(M::NextLine, false), false},
            {"Shift+Up", Qt::Key_Up, shift, moving(M::PreviousLine, true), false},
            {"Home", Qt::Key_Home, none, moving(M::StartOfLine, false), false},
            {"Shift+End", Qt::Key_End, shift, moving(M::EndOfLine, true), false},
            {"PgDown", Qt::Key_PageDown, none, moving(M::NextPage, false), false},
            {"Shift+PgUp", Qt::Key_PageUp, shift, moving(M::PreviousPage, true), false},
            {"Ctrl+Home", Qt::Key_Home, ctrl, moving(M::StartOfDocument, false), false},
            {"Ctrl+Shift+End", Qt::Key_End, ctrlShift, moving(M::EndOfDocument, true), false},
            {"Ctrl+Right", Qt::Key_Right, ctrl, moving(M::NextWord, false), false},
            {"Ctrl+Shift+Left", Qt::Key_Left, ctrlShift, moving(M::PreviousWord, true), false},
            {"Ctrl+A", Qt::Key_A, ctrl, C::SelectAll, true},
            {"Ctrl+C", Qt::Key_C, ctrl, C::Copy, true},
            {"Ctrl+Insert", Qt::Key_Insert, ctrl, C::Copy, true},
            {"Ctrl+X", Qt::Key_X, ctrl, C::Cut, true},
            {"Shift+Delete", Qt::Key_Delete, shift, C::Cut, true},
            {"Ctrl+V", Qt::Key_V, ctrl, C::Paste, true},
            {"Shift+Insert", Qt::Key_Insert, shift, C::Paste, true},
            {"Ctrl+Z", Qt::Key_Z, ctrl, C::Undo, true},
            {"Ctrl+Y", Qt::Key_Y, ctrl, C::Redo, true},
            {"Ctrl+Shift+Z", Qt::Key_Z, ctrlShift, C::Redo, true},
            {"Delete", Qt::Key_Delete, none, C::DeleteNextChar, true},
            {"Backspace", Qt::Key_Backspace, none, C::DeletePreviousChar, false},
            {"Shift+Backspace", Qt::Key_Backspace, shift, C::DeletePreviousChar, false},
            {"Ctrl+Delete", Qt::Key_Delete, ctrl, C::DeleteEndOfWord, true},
            {"Ctrl+Backspace", Qt::Key_Backspace, ctrl, C::DeleteStartOfWord, true},
            {"Return", Qt::Key_Return, none, C::NewLine, false},
            {"Ctrl+Return", Qt::Key_Return, ctrl, C::NewLine, false},
            {"Enter", Qt::Key_Enter, Qt::KeypadModifier, C::NewLine, false},
            {"a", Qt::Key_A, none, std::nullopt, true, "a"},
            {"Shift+Я", 0x042F, shift, std::nullopt, true, "Я"},
            {"Ctrl+Q", Qt::Key_Q, ctrl, std::nullopt, false, "\x11"},
            {"F5", Qt::Key_F5, none, std::nullopt, false},
        };
        // Where the system's keys have them (X11's): Ctrl+Shift+Insert pastes
        // the primary selection, Ctrl+K deletes to the line's end.
        if (QKeySequence::keyBindings(QKeySequence::Paste)
                .contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert)))
            cases.push_back(
                {"Ctrl+Shift+Insert", Qt::Key_Insert, ctrlShift, C::PastePrimary, true});
        else
            cases.push_back({"Ctrl+Shift+Insert", Qt::Key_Insert, ctrlShift, std::nullopt, false});
        if (QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine)
                .contains(QKeySequence(Qt::CTRL | Qt::Key_K)))
            cases.push_back({"Ctrl+K", Qt::Key_K, ctrl, C::DeleteEndOfLine, true});
        for (const Case& c : cases) {
            const QKeyEvent e(QEvent::KeyPress, c.key, c.modifiers, c.text);
            const KeyBinding* b = BindingOf(e);
            QVERIFY2(bool(b) == c.action.has_value(), c.name);
            if (b) QVERIFY2(b->action == *c.action, c.name);
            QVERIFY2(TakesOverShortcuts(e) == c.overShortcuts, c.name);
        }
    }

    // The whole list is there at once, however long: Ctrl+End and Ctrl+A
    // right after it opens reach its last line.
    void endKeysReachTheEndAtOnce() {
        const qv::Plan plan{"http://example.org/page@/image#.jpg",
                            {1, 100000, 1, 1, "@"},
                            {1, 1000, 1, 1, "#"},
                            true,
                            "\r\n"};
        const qv::ListModel list(plan);
        const uint64_t lines = list.lines();
        ListView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
        QWindow* window = view.windowHandle();
        struct Case {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            bool selects;
        };
        for (const Case& c : {Case{"Ctrl+End", Qt::Key_End, Qt::ControlModifier, false},
                              Case{"Ctrl+A", Qt::Key_A, Qt::ControlModifier, true}}) {
            view.openList(list);
            QCOMPARE(view.lineCount(), lines);
            QTest::keyClick(window, c.key, c.modifiers);
            QCOMPARE(view.caret(), (qv::TextPos{lines - 1, 43}));
            QCOMPARE(view.caret(), view.endPos());
            QVERIFY2(view.firstLine() > lines - 100, c.name);  // the end is on screen
            QCOMPARE(view.hasSelection(), c.selects);
            if (c.selects) {
                QCOMPARE(view.anchor(), qv::TextPos{});
                // Every line but the last one's break.
                QCOMPARE(view.selectionSize(), list.size() - 2);
            }
        }
    }
};

QTEST_MAIN(ListViewTest)
#include "list_view_test.moc"
