// The list window's find, as a person uses it: Ctrl+F or the view's menu,
// typing, Enter, F3 and Shift+F3 through the hits, the count, the marks on
// screen, Esc.
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <chrono>

#include "FindBar.h"
#include "Fixture.h"
#include "ListView.h"
#include "quorvant/generator.h"
#include "quorvant/list_model.h"

using namespace qv::ui;
using namespace qv::ui::test;

namespace {

using Pos = qv::TextPos;

// The list window shown, its view focused by a
// click through the window system.
QWindow* ShowPad(Fixture& fx) {
    TFpad* pad = fx.pad();
    pad->showList();
    QApplication::setActiveWindow(pad);
    if (!QTest::qWaitForWindowActive(pad)) return nullptr;
    QTest::mouseClick(pad->windowHandle(), Qt::LeftButton, {},
                      pad->Mlist->viewport()->mapTo(pad, QPoint(5, 5)));
    return QApplication::focusWidget() == pad->Mlist ? pad->windowHandle() : nullptr;
}

// Ctrl+F in the view: the find window, active, its field focused.
QWindow* OpenFind(TFpad* pad) {
    QTest::keyClick(pad->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = pad->Ffind;
    if (!QTest::qWaitForWindowActive(bar) || QApplication::focusWidget() != bar->Efind)
        return nullptr;
    return bar->windowHandle();
}

// The list window over `text`, the caret at `caret`, and Ctrl+F: the find
// window, or null.
QWindow* FindOver(Fixture& fx, const QString& text, Pos caret = {}) {
    TFpad* pad = fx.pad();
    pad->Mlist->setText(text);
    if (!ShowPad(fx)) return nullptr;
    pad->Mlist->setCaret(caret);
    return OpenFind(pad);
}

// "pageN" links of the default template, each on a line of its own.
QString Pages(int last) {
    QString text;
    for (int i = 1; i <= last; ++i)
        text += QStringLiteral("http://www.example.com/page%1/image.jpg\n").arg(i);
    return text;
}

qv::Plan TenToTheEight(const std::string& url) {
    return {url, {1, 10000, 1, 1, "@"}, {1, 10000, 1, 1, "#"}, true, "\r\n"};
}

// `text` typed into `window`, a key for each character.
void Type(QWindow* window, const QString& text) {
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, static_cast<Qt::Key>(c.toUpper().unicode()),
                            QString(c), {});
}

// The pixels of the view's viewport of colour `c` in `r`.
int PixelsOf(const QImage& image, const QRect& r, const QColor& c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y) == c) ++n;
    return n;
}

}  // namespace

class FindTest : public QObject {
    Q_OBJECT
private slots:
    // The menu's new items stand after the window's own, by their names.
    void menuItemOpensTheFind() {
        Fixture fx;
        TFpad* pad = fx.pad();
        QStringList items;
        for (QAction* a : pad->PopupMenu1->actions())
            items << a->objectName() + ":" + (a->isSeparator() ? "-" : a->text());
        QCOMPARE(items, QStringList({"N1:Копировать", "N2:-", "N3:Копировать Все",
                                     "N4:Выделить Все", "N5:-", "N6:Сохранить", "NaddedSep:-",
                                     "Nfind:Найти…", "Ngoto:Перейти к строке…"}));
        pad->Mlist->setText(Pages(3));
        QVERIFY(ShowPad(fx));
        bool chosen = false;
        ContextMenu(pad->Mlist, QPoint(20, 20), QStringLiteral("Nfind"), &chosen);
        QVERIFY(chosen);
        QTRY_VERIFY(pad->Ffind->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(pad->Ffind));
        QCOMPARE(QApplication::focusWidget(), pad->Ffind->Efind);
        QCOMPARE(pad->Ffind->windowTitle(), QStringLiteral("Найти"));
        QCOMPARE(pad->Ffind->Bnext->text(), QStringLiteral("Далее"));
        QCOMPARE(pad->Ffind->Bprev->text(), QStringLiteral("Назад"));
        QCOMPARE(pad->Ffind->CBcase->text(), QStringLiteral("С учетом регистра"));
        // The list window keeps its size and its elements their places.
        QCOMPARE(pad->size(), QSize(535, 425));
        QCOMPARE(pad->Mlist->geometry(), QRect(0, 25, 535, 400));
    }

    // Enter, F3, Shift+F3 and the buttons step through the hits, from the
    // selection, on past either end; the selection is the hit and on screen.
    void keysStepThroughTheHits() {
        Fixture fx;
        TFpad* pad = fx.pad();
        QWindow* find = FindOver(fx, Pages(40));
        QVERIFY(find);
        Type(find, QStringLiteral("page1"));
        // page1, page10..page19
        QTRY_COMPARE(pad->Ffind->Lfound->text(), QStringLiteral("Найдено: 11"));
        const auto hitOn = [](uint64_t line) { return std::pair{Pos{line, 23}, Pos{line, 28}}; };
        ListView* view = pad->Mlist;
        const auto expect = [&](uint64_t line) {
            QTRY_COMPARE(view->selectionStart(), hitOn(line).first);
            QCOMPARE(view->selectionEnd(), hitOn(line).second);
            QVERIFY(line >= view->firstLine() &&
                    line < view->firstLine() + static_cast<uint64_t>(view->pageLines()));
        };
        struct Step {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            uint64_t line;
        };
        for (const Step& s : {Step{Qt::Key_Return, {}, 0}, Step{Qt::Key_F3, {}, 9},
                              Step{Qt::Key_Enter, {}, 10}, Step{Qt::Key_F3, Qt::ShiftModifier, 9},
                              Step{Qt::Key_F3, Qt::ShiftModifier, 0},
                              // Before the first: on from the end.
                              Step{Qt::Key_F3, Qt::ShiftModifier, 18},
                              // After the last: on from the start.
                              Step{Qt::Key_F3, {}, 0}}) {
            QTest::keyClick(find, s.key, s.modifiers);
            expect(s.line);
            if (QTest::currentTestFailed()) return;
        }
        QTest::mouseClick(find, Qt::LeftButton, {},
                          pad->Ffind->Bnext->mapTo(pad->Ffind, QPoint(5, 5)));
        expect(9);
        QTest::mouseClick(find, Qt::LeftButton, {},
                          pad->Ffind->Bprev->mapTo(pad->Ffind, QPoint(5, 5)));
        expect(0);
        // From the caret the user puts elsewhere.
        view->setCaret({30, 0});
        QTest::keyClick(find, Qt::Key_F3);
        expect(0);
        view->setCaret({15, 0});
        QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
        expect(14);

        // Esc stops and closes; the view has the focus and no marks, and F3
        // there goes on with the same text.
        QTest::keyClick(find, Qt::Key_Escape);
        QVERIFY(!pad->Ffind->isVisible());
        QVERIFY(!pad->Ffind->searching());
        QTRY_COMPARE(QApplication::focusWidget(), pad->Mlist);
        QTest::keyClick(pad->windowHandle(), Qt::Key_F3);
        expect(15);
        QVERIFY(!pad->Ffind->isVisible());
        QTest::keyClick(pad->windowHandle(), Qt::Key_F3, Qt::ShiftModifier);
        expect(14);
        QVERIFY(fx.shown.isEmpty());
    }

    // A text that is not there says so in the find window, nothing modal.
    void notFoundSaysSo() {
        Fixture fx;
        TFpad* pad = fx.pad();
        QWindow* find = FindOver(fx, Pages(5), {2, 3});
        QVERIFY(find);
        Type(find, QStringLiteral("page9"));
        QTRY_COMPARE(pad->Ffind->Lfound->text(), QStringLiteral("Не найдено"));
        QTest::keyClick(find, Qt::Key_Return);
        QTRY_VERIFY(!pad->Ffind->searching());
        QCOMPARE(pad->Ffind->Lfound->text(), QStringLiteral("Не найдено"));
        QCOMPARE(pad->Mlist->caret(), (Pos{2, 3}));
        QVERIFY(!pad->Mlist->hasSelection());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(fx.shown.isEmpty());
        // Back to a text that is there.
        QTest::keyClick(find, Qt::Key_Backspace);
        QTRY_COMPARE(pad->Ffind->Lfound->text(), QStringLiteral("Найдено: 5"));
    }

    // Case kept or not, Cyrillic as Latin; the check box through the window.
    void caseOnAndOff() {
        Fixture fx;
        TFpad* pad = fx.pad();
        QWindow* find = FindOver(fx, QStringLiteral("http://h/Привет/a.jpg\nhttp://h/привет/ПРИВЕТ\n"
                                           "http://h/ПрИвЕт/Ёлка ёлка\n"));
        QVERIFY(find);
        FindBar* bar = pad->Ffind;
        const auto clickCase = [&] {
            QTest::mouseClick(find, Qt::LeftButton, {},
                              bar->CBcase->mapTo(bar, QPoint(6, bar->CBcase->height() / 2)));
        };
        struct Case {
            QString needle;
            int off, on;  // hits with case ignored, and kept
        };
        // A click into the field and Ctrl+A, as the click on the box took the focus.
        const auto retype = [&](const QString& text) {
            QTest::mouseClick(find, Qt::LeftButton, {}, bar->Efind->mapTo(bar, QPoint(5, 5)));
            QTest::keyClick(find, Qt::Key_A, Qt::ControlModifier);
            Type(find, text);
            QCOMPARE(bar->Efind->text(), text);
        };
        for (const Case& c : {Case{QStringLiteral("привет"), 4, 1},
                              Case{QStringLiteral("ПРИВЕТ"), 4, 1},
                              Case{QStringLiteral("ёлка"), 2, 1}, Case{QStringLiteral("HTTP"), 3, 0}}) {
            retype(c.needle);
            QVERIFY(!bar->CBcase->isChecked());
            QTRY_COMPARE(bar->Lfound->text(), FoundText(c.off));
            clickCase();
            QVERIFY(bar->CBcase->isChecked());
            QTRY_COMPARE(bar->Lfound->text(),
                         c.on ? FoundText(c.on) : QStringLiteral("Не найдено"));
            clickCase();
            QVERIFY(!bar->CBcase->isChecked());
        }
        // With case kept, Enter (the box has the focus) finds the one written so.
        retype(QStringLiteral("привет"));
        clickCase();
        QCOMPARE(QApplication::focusWidget(), bar->CBcase);
        QTest::keyClick(find, Qt::Key_Return);
        QTRY_COMPARE(pad->Mlist->selectionStart(), (Pos{1, 9}));
        QCOMPARE(pad->Mlist->selectionEnd(), (Pos{1, 21}));
        QCOMPARE(pad->Mlist->selectedText(), QStringLiteral("привет"));
    }

    // An edit while the window is open: the count and the marks are the new text's.
    void editsAreCountedAgain() {
        Fixture fx;
        TFpad* pad = fx.pad();
        QWindow* find = FindOver(fx, Pages(3));
        QVERIFY(find);
        Type(find, QStringLiteral("image"));
        QTRY_COMPARE(pad->Ffind->Lfound->text(), QStringLiteral("Найдено: 3"));
        QTest::keyClick(find, Qt::Key_Return);
        QTRY_COMPARE(pad->Mlist->selectionStart(), (Pos{0, 29}));
        // Typed into the view over the hit, through its window.
        QApplication::setActiveWindow(pad);
        QVERIFY(QTest::qWaitForWindowActive(pad));
        Type(pad->windowHandle(), QStringLiteral("image image"));
        QTRY_COMPARE(pad->Ffind->Lfound->text(), QStringLiteral("Найдено: 4"));
        pad->Mlist->undo();
        QTRY_COMPARE(pad->Ffind->Lfound->text(), QStringLiteral("Найдено: 3"));
    }

    // Every hit on screen has the mark's colour under it, the current one its
    // own while the find window has the focus; the rest of the line none.
    void marksArePainted() {
        Fixture fx;
        TFpad* pad = fx.pad();
        QWindow* find = FindOver(fx, Pages(3));
        QVERIFY(find);
        ListView* view = pad->Mlist;
        Type(find, QStringLiteral("image"));
        QTRY_COMPARE(pad->Ffind->Lfound->text(), QStringLiteral("Найдено: 3"));
        const QFontMetrics fm(view->font());
        const int h = fm.lineSpacing();
        const QString line = QStringLiteral("http://www.example.com/page1/");
        const auto rectOf = [&](int row, const QString& before, const QString& text) {
            const int x = 4 + fm.horizontalAdvance(before);
            return QRect(x + 1, 2 + row * h + 1, fm.horizontalAdvance(text) - 2, h - 2);
        };
        const QColor mark = ListView::findMarkColor(), current = ListView::currentMarkColor();
        QImage image = view->viewport()->grab().toImage();
        for (int row = 0; row < 3; ++row) {
            const QRect hit = rectOf(row, line, QStringLiteral("image"));
            const QRect none = rectOf(row, QString(), QStringLiteral("http://www.example"));
            QVERIFY2(PixelsOf(image, hit, mark) > hit.width() * hit.height() / 3,
                     qPrintable(QString::number(row)));
            QCOMPARE(PixelsOf(image, none, mark), 0);
            QCOMPARE(PixelsOf(image, none, view->palette().color(QPalette::Base)) > 0, true);
        }
        QTest::keyClick(find, Qt::Key_F3);
        QTRY_COMPARE(view->selectionStart(), (Pos{0, 29}));
        QTRY_VERIFY(PixelsOf(view->viewport()->grab().toImage(),
                             rectOf(0, line, QStringLiteral("image")), current) > 0);
        image = view->viewport()->grab().toImage();
        QCOMPARE(PixelsOf(image, rectOf(1, line, QStringLiteral("image")), current), 0);
        QVERIFY(PixelsOf(image, rectOf(1, line, QStringLiteral("image")), mark) > 0);
        // Esc: the marks are gone.
        QTest::keyClick(find, Qt::Key_Escape);
        QTRY_COMPARE(PixelsOf(view->viewport()->grab().toImage(),
                              rectOf(1, line, QStringLiteral("image")), mark),
                     0);
    }

    // 10^8 lines: the count of a text on every line, and the only hit on the
    // last line, found without a hang (the limits are many times what it takes).
    void hundredMillionLines() {
        Fixture fx;
        TFpad* pad = fx.pad();
        const qv::ListModel list(TenToTheEight("http://www.example.com/page@/image#.jpg"));
        QCOMPARE(list.lines(), uint64_t{100'000'000});
        pad->Mlist->openList(list);
        QVERIFY(ShowPad(fx));
        QWindow* find = OpenFind(pad);
        QVERIFY(find);
        FindBar* bar = pad->Ffind;
        Type(find, QStringLiteral(".JPG"));
        QTRY_COMPARE_WITH_TIMEOUT(bar->Lfound->text(),
                                  QStringLiteral("Найдено: 100\u00A0000\u00A0000"), 5000);
        QTest::keyClick(find, Qt::Key_A, Qt::ControlModifier);
        Type(find, QStringLiteral("page10000/image10000"));
        QTRY_COMPARE_WITH_TIMEOUT(bar->Lfound->text(), QStringLiteral("Найдено: 1"), 5000);
        QTest::keyClick(find, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(pad->Mlist->selectionStart(), (Pos{99'999'999, 23}), 5000);
        QCOMPARE(pad->Mlist->selectedText(), QStringLiteral("page10000/image10000"));
        QVERIFY(pad->Mlist->firstLine() > 99'999'900);
        // Back from the start, to the same hit.
        QTest::keyClick(find, Qt::Key_F3);
        QTRY_VERIFY_WITH_TIMEOUT(!bar->searching(), 5000);
        QCOMPARE(pad->Mlist->selectionStart(), (Pos{99'999'999, 23}));
    }

    // A count that has to read every line grows in the window as it goes;
    // Esc stops it at once, and the window never waits for it meanwhile.
    void longCountGrowsAndEscStopsIt() {
        Fixture fx;
        TFpad* pad = fx.pad();
        // A needle over two places of one counter: every byte is read.
        const qv::ListModel list(
            qv::Plan{"http://h/page@/image@.jpg", {1, 2'000'000'000, 1, 1, "@"}, {}, false, "\r\n"});
        pad->Mlist->openList(list);
        QVERIFY(ShowPad(fx));
        QWindow* find = OpenFind(pad);
        QVERIFY(find);
        FindBar* bar = pad->Ffind;
        Type(find, QStringLiteral("9/image9"));
        // Some hits counted, the count not yet final.
        QTRY_VERIFY_WITH_TIMEOUT(bar->Lfound->text().endsWith(u'…') &&
                                     bar->Lfound->text() != FoundText(0) + u'…',
                                 10000);
        QVERIFY(bar->searching());
        const QString seen = bar->Lfound->text();
        // The window answers meanwhile: the view scrolls at a key.
        QApplication::setActiveWindow(pad);
        QVERIFY(QTest::qWaitForWindowActive(pad));
        const auto keyAt = std::chrono::steady_clock::now();
        QTest::keyClick(pad->windowHandle(), Qt::Key_End, Qt::ControlModifier);
        QVERIFY(std::chrono::steady_clock::now() - keyAt < std::chrono::seconds(2));
        QCOMPARE(pad->Mlist->caret().line, uint64_t{1'999'999'999});
        QTRY_VERIFY_WITH_TIMEOUT(bar->Lfound->text() != seen, 10000);
        // Esc in the find window: stopped and closed.
        QTest::keyClick(pad->windowHandle(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(QTest::qWaitForWindowActive(bar));
        QVERIFY(bar->searching());
        QTest::keyClick(bar->windowHandle(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QVERIFY(!bar->searching());
    }
};

QUORVANT_TEST_MAIN(FindTest)
#include "find_test.moc"
