// The list window: its panel, copies, select all, and saving the list.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QMimeData>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QAccessible>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>
#include <csignal>
#include <memory>

#include "Fixture.h"
#include "GoToLine.h"
#include "Preview.h"
#include "ListView.h"

using namespace qv::ui;
using namespace qv::ui::test;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The list window shown made active, its view given the focus by a click
// through the window system. `window` is the list window's, or null when that failed.
void FocusTheList(TFpad* pad, QWindow*& window) {
    QApplication::setActiveWindow(pad);
    QVERIFY(QTest::qWaitForWindowActive(pad));
    QTest::mouseClick(pad->windowHandle(), Qt::LeftButton, {},
                      pad->Mlist->viewport()->mapTo(pad, QPoint(5, 5)));
    QCOMPARE(QApplication::focusWidget(), pad->Mlist);
    window = pad->windowHandle();
}

// The three links of `url` in the list window, made with "В файл >>"; the
// view gets the focus from a click through the window system. `window` is
// the list window's, or null when that failed.
void ShowThreeLines(Fixture& fx, const QString& url, QWindow*& window,
                    const QString& end = QStringLiteral("3")) {
    fx.form->Eurl->setText(url);
    fx.form->Eend1->setText(end);
    fx.form->Bgenf->click();
    FocusTheList(fx.pad(), window);
}

// Clicks the button `which` of the modal message box open now, through its window.
void Answer(QWidget* modal, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    QAbstractButton* b = box->button(which);
    QVERIFY(b);
    QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                      b->mapTo(box, b->rect().center()));
}


// Right-clicks the view through its window and clicks the context menu's item
// `name` through the menu's window.
void FromContextMenu(ListView* view, QPoint at, const QString& name) {
    bool chosen = false;
    ContextMenu(view->viewport(), at, name, &chosen);
    QVERIFY2(chosen, qPrintable(name));
}

// A point of the view's viewport, in its window: line `row` on screen, `x`
// pixels in.
QPoint At(ListView* view, int row, int x) {
    const int h = QFontMetrics(view->font()).lineSpacing();
    return view->viewport()->mapTo(view->window(), QPoint(x, 2 + row * h + h / 2));
}

// A wheel turn of `notches` (down when negative) over the view, through its window.
void Wheel(ListView* view, int notches) {
    QWindow* w = view->window()->windowHandle();
    const QPoint local = view->viewport()->mapTo(view->window(), view->viewport()->rect().center());
    QWindowSystemInterface::handleWheelEvent(w, local, w->mapToGlobal(local), QPoint(),
                                             QPoint(0, 120 * notches));
    QCoreApplication::processEvents();
}

// Types `text` into a window, key by key, as a person does.
void Type(QWindow* window, const QString& text) {
    for (QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// A list of 10^8 lines ("http://h/<1..100000>-<1..1000>") opened in the list
// window, as the window gets a list; the view focused as above.
void ShowHundredMillion(Fixture& fx, QWindow*& window) {
    TFpad* pad = fx.pad();
    pad->Mlist->openList(
        qv::ListModel(qv::Plan{"http://h/@-#", {1, 100000, 1, 1, "@"}, {1, 1000, 1, 1, "#"}, true, "\r\n"}));
    pad->showList();
    FocusTheList(pad, window);
}

}  // namespace

class ListWindowTest : public QObject {
    Q_OBJECT
private slots:
    void window() {
        Fixture fx;
        TFpad* pad = fx.pad();
        QCOMPARE(pad->objectName(), QStringLiteral("Fpad"));
        QCOMPARE(pad->windowTitle(), QStringLiteral("Quorvant - List"));
        QCOMPARE(pad->size(), QSize(535, 425));
        QCOMPARE(pad->minimumSize(), pad->maximumSize());
        QCOMPARE(pad->Bexit->text(), QStringLiteral("Закрыть"));
        QStringList items;
        for (QAction* a : pad->PopupMenu1->actions())
            items << a->objectName() + ":" + (a->isSeparator() ? "-" : a->text());
        QCOMPARE(items, QStringList({"N1:Копировать", "N2:-", "N3:Копировать Все",
                                     "N4:Выделить Все", "N5:-", "N6:Сохранить",
                                     "NaddedSep:-", "Nfind:Найти…", "Ngoto:Перейти к строке…"}));
        QCOMPARE(pad->Bexit->nextInFocusChain(), pad->Mlist);

        pad->show();
        QCOMPARE(pad->Plist->text(), "  " + QDir::toNativeSeparators(fx.listPath()));
        pad->Bexit->click();
        QVERIFY(!pad->isVisible());
    }

    // Tab and Shift+Tab move the focus between the button and the view, in
    // both directions; nothing types a tab into the list.
    void tabMovesTheFocus() {
        Fixture fx;
        fx.form->Bgenf->click();
        TFpad* pad = fx.pad();
        QApplication::setActiveWindow(pad);
        QVERIFY(QTest::qWaitForWindowActive(pad));
        const QString before = pad->Mlist->toPlainText();
        pad->Bexit->setFocus();
        const struct {
            Qt::KeyboardModifiers mods;
            QWidget* to;
        } steps[] = {{Qt::NoModifier, pad->Mlist},
                     {Qt::NoModifier, pad->Bexit},
                     {Qt::ShiftModifier, pad->Mlist},
                     {Qt::ShiftModifier, pad->Bexit}};
        for (const auto& step : steps) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, step.mods);
            QCOMPARE(QApplication::focusWidget(), step.to);
        }
        QCOMPARE(pad->Mlist->toPlainText(), before);
    }

    // Enter and Return press the focused button, as Space does.
    void enterPressesTheButton_data() { ButtonKeyRows(); }
    void enterPressesTheButton() {
        QFETCH(int, key);
        Fixture fx;
        fx.form->Bgenf->click();
        QVERIFY(fx.pad()->isVisible());
        fx.pad()->Bexit->setFocus();
        QTest::keyClick(fx.pad()->Bexit, Qt::Key(key));
        QVERIFY(!fx.pad()->isVisible());
    }

    void copies() {
        Fixture fx;
        fx.form->Bgenf->click();
        ListView* view = fx.pad()->Mlist;

        fx.pad()->N4->trigger();  // select all
        QCOMPARE(view->selectionStart(), ListView::Pos{});
        QCOMPARE(view->selectionEnd(), (ListView::Pos{19, uint64_t(Pages(20, 20, "").size())}));

        view->setSelection({1, 0}, {3, 0});  // lines 2 and 3
        fx.pad()->N1->trigger();
        QCOMPARE(fx.clipboard(), Pages(2, 3, kCrLf));

        fx.pad()->N3->trigger();  // copy all: caret at the end, nothing selected
        QCOMPARE(fx.clipboard(), Pages(1, 20, kCrLf, true));
        QVERIFY(!view->hasSelection());
        QCOMPARE(view->caret(), view->endPos());
        QCOMPARE(view->caret(), (ListView::Pos{19, uint64_t(Pages(20, 20, "").size())}));
    }

    // A long list: its lines, copies and saves are the same as for a short one.
    void longListKeepsItsLines() {
        Fixture fx;
        fx.form->Eurl->setText("http://h/@");
        fx.form->Eend1->setText("50000");
        fx.form->Bgenf->click();
        ListView* view = fx.pad()->Mlist;
        const QStringList lines = view->lines();
        QCOMPARE(lines.size(), 50000);
        QCOMPARE(lines.first(), QStringLiteral("http://h/1"));
        QCOMPARE(lines[12345], QStringLiteral("http://h/12346"));
        QCOMPARE(lines.last(), QStringLiteral("http://h/50000"));
        // The scroll bar spans every line.
        QTRY_COMPARE_WITH_TIMEOUT(view->verticalScrollBar()->maximum(),
                                  50000 - view->pageLines(), 5000);

        fx.pad()->N3->trigger();
        const QString clip = fx.clipboard();
        QCOMPARE(clip.count(kCrLf), 49999);
        QVERIFY(clip.endsWith("http://h/49999\r\nhttp://h/50000"));

        FileDialog::setNextAnswer(fx.path("long.txt"));
        fx.pad()->N6->trigger();
        QCOMPARE(fx.read(fx.path("long.txt")), fx.read(fx.listPath()));
    }

    // Every character of the list reaches the copies, the preview and Save as
    // the file has it: no-break spaces, line and paragraph separators, the
    // characters a text view keeps for itself; each link stays one line.
    void everyCharacterSurvives_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("short list") << 25;
        QTest::newRow("long list") << 25'000;
    }
    void everyCharacterSurvives() {
        QFETCH(int, count);
        Fixture fx;
        const QString odd = QStringLiteral("a\u00A0b\u2028c\u2029d\uFDD0e\uFDD1f\uFFFCg\th");
        fx.form->Eurl->setText("http://h/" + odd + "/@");
        fx.form->Eend1->setText(QString::number(count));
        QStringList lines;
        for (int i = 1; i <= count; ++i) lines << "http://h/" + odd + "/" + QString::number(i);
        fx.form->Bcheck->click();
        QCOMPARE(QString::fromUtf8(fx.read(fx.listPath())), lines.join(kCrLf) + kCrLf);
        QCOMPARE(fx.shown.size(), 1);
        QCOMPARE(fx.shown[0].text, PreviewText(count, lines.mid(0, 10), lines.mid(count - 10)));

        fx.form->Bgenb->click();
        QCOMPARE(fx.clipboard(), lines.join(kCrLf));

        fx.form->Bgenf->click();
        ListView* view = fx.pad()->Mlist;
        QCOMPARE(view->lines(), lines);
        QCOMPARE(view->lineCount(), uint64_t(count));
        // On screen each line is one, the characters a layout takes for
        // breaks shown as U+FFFD; screen readers read the same.
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(view)->textInterface();
        QVERIFY(text);
        const QStringList onScreen = text->text(0, text->characterCount()).split(u'\n');
        QCOMPARE(onScreen.size(), qMin<qsizetype>(view->pageLines() + 1, count));
        QCOMPARE(onScreen[0], QString(lines[0])
                                  .replace(QChar(0x2028), QChar(0xFFFD))
                                  .replace(QChar(0x2029), QChar(0xFFFD))
                                  .replace(QChar(0xFDD0), QChar(0xFFFD))
                                  .replace(QChar(0xFDD1), QChar(0xFFFD)));
        // The end of line 2 to the first character of line 4.
        view->setSelection({1, uint64_t(lines[1].toUtf8().size())}, {3, 1});
        fx.pad()->N1->trigger();
        QCOMPARE(fx.clipboard(), kCrLf + lines[2] + kCrLf + lines[3].left(1));
        fx.pad()->N3->trigger();
        QCOMPARE(fx.clipboard(), lines.join(kCrLf));

        FileDialog::setNextAnswer(fx.path("saved.txt"));
        fx.pad()->N6->trigger();
        QCOMPARE(fx.read(fx.path("saved.txt")), fx.read(fx.listPath()));
    }

    // The view's lines follow the user's edits, and the characters the edits
    // leave alone stay as they were.
    void editsKeepTheRest_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("short list") << 3;
        QTest::newRow("long list") << 25'000;
    }
    void editsKeepTheRest() {
        QFETCH(int, count);
        Fixture fx;
        const QString odd = QStringLiteral("\u00A0\u2028\uFDD0");
        fx.form->Eurl->setText("http://h/" + odd + "@");
        fx.form->Eend1->setText(QString::number(count));
        fx.form->Bgenf->click();
        ListView* view = fx.pad()->Mlist;
        QStringList model;
        for (int i = 1; i <= count; ++i) model << "http://h/" + odd + QString::number(i);
        QCOMPARE(view->lines(), model);

        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(view, "x");
        model.last() += "x";
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Delete);
        model[0].remove(0, 3);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Home);
        QTest::keyClick(view, Qt::Key_Return);
        model.insert(1, QString());
        QCOMPARE(view->lines(), model);

        // A paste of several lines, over a selection across a line break.
        QGuiApplication::clipboard()->setText("p\nq");
        view->setSelection({0, uint64_t(model[0].toUtf8().size() - 1)}, {1, 0});
        view->paste();
        model[0] = model[0].left(model[0].size() - 1) + "p";
        model[1] = "q";
        QCOMPARE(view->lines(), model);
        QCOMPARE(view->lineCount(), uint64_t(model.size()));
        fx.pad()->N3->trigger();
        QCOMPARE(fx.clipboard(), model.join(kCrLf));

        view->clear();
        QCOMPARE(view->lines(), QStringList());
        view->setText("typed\nby hand");
        QCOMPARE(view->lines(), QStringList({"typed", "by hand"}));
    }

    // Text pasted with Ctrl+V through the window system keeps the characters
    // a text view would take for breaks inside its line, as generated lines
    // do; only CR, LF and CR LF break it. The saved file tells.
    void pasteKeepsSeparatorsInTheLine_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QStringList>("added");  // the lines after "http://h/3"
        const QStringList inLine = {"\u2028", "\u2029", "\uFDD0", "\uFDD1", "\u00A0"};
        const char* names[] = {"U+2028", "U+2029", "U+FDD0", "U+FDD1", "U+00A0"};
        for (int i = 0; i < inLine.size(); ++i)
            QTest::newRow(names[i])
                << "x" + inLine[i] + "y" << QStringList{"http://h/3x" + inLine[i] + "y"};
        QTest::newRow("CR") << "x\ry" << QStringList{"http://h/3x", "y"};
        QTest::newRow("LF") << "x\ny" << QStringList{"http://h/3x", "y"};
        QTest::newRow("CR LF") << "x\r\ny" << QStringList{"http://h/3x", "y"};
        QTest::newRow("all of them")
            << "a\u00A0b\u2028c\u2029d\r\ne\uFDD0f\rg\uFDD1h\n"
            << QStringList{"http://h/3a\u00A0b\u2028c\u2029d", "e\uFDD0f", "g\uFDD1h", ""};
    }
    void pasteKeepsSeparatorsInTheLine() {
        QFETCH(QString, pasted);
        QFETCH(QStringList, added);
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@", window);
        if (!window) return;
        TFpad* pad = fx.pad();
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);

        const QStringList lines = QStringList{"http://h/1", "http://h/2"} + added;
        // On screen each line stays one; a break of the view's own shows as U+FFFD.
        QCOMPARE(pad->Mlist->shownLines(), uint64_t(lines.size()));
        FileDialog::setNextAnswer(fx.path("saved.txt"));
        pad->N6->trigger();
        QVERIFY(fx.shown.isEmpty());
        // Every line shown is saved, an empty last one the paste made too.
        QCOMPARE(fx.read(fx.path("saved.txt")), (lines.join(kCrLf) + kCrLf).toUtf8());
    }

    // The issue's case: line 1 copied with Ctrl+C and pasted at the end with
    // Ctrl+V, through the window system, is saved as the line it copies, its
    // break leaving the empty line the caret stands on.
    void copiedLinePastesAsOneLine() {
        Fixture fx;
        const QString odd = QStringLiteral("a\u00A0b\u2028c\uFDD0d\u2029e\uFDD1f");
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/" + odd + "/@", window);
        if (!window) return;
        TFpad* pad = fx.pad();
        QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);  // line 1 with its break
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(fx.clipboard(), "http://h/" + odd + "/1" + kCrLf);
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);

        QStringList lines;
        for (int i : {1, 2, 3, 1}) lines << "http://h/" + odd + "/" + QString::number(i);
        lines << QString();
        QCOMPARE(pad->Mlist->lines(), lines);
        FileDialog::setNextAnswer(fx.path("saved.txt"));
        pad->N6->trigger();
        QVERIFY(fx.shown.isEmpty());
        // The pasted line's break leaves an empty line shown after it, saved too.
        QCOMPARE(fx.read(fx.path("saved.txt")), (lines.join(kCrLf) + kCrLf).toUtf8());
    }

    void save_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("name without suffix") << "List"
                                             << "TXT (*.txt)"
                                             << "List.txt";
        QTest::newRow("list filter") << "mine.list"
                                     << "List (*.list)"
                                     << "mine.list";
        QTest::newRow("other suffix kept") << "links.dat"
                                           << "TXT (*.txt)"
                                           << "links.dat";
    }
    void save() {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        Fixture fx;
        fx.form->Eend1->setText("3");
        fx.form->Bgenf->click();
        QTest::keyClick(fx.pad()->Mlist, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(fx.pad()->Mlist, Qt::Key_Return);
        QTest::keyClicks(fx.pad()->Mlist, "x");  // the view as it stands is saved

        fx.write(fx.path(written), "a file already there\r\n");
        FileDialog::setNextAnswer(fx.path(typed), filter);
        fx.pad()->N6->trigger();
        QVERIFY(fx.shown.isEmpty());  // replaced without a question
        QCOMPARE(fx.read(fx.path(written)), (Pages(1, 3, kCrLf) + "x\r\n").toUtf8());

        const FileDialog::Request first = FileDialog::lastRequest();
        QCOMPARE(first.caption, QStringLiteral("Сохранить список"));
        QCOMPARE(first.fileName, QStringLiteral("List"));
        QCOMPARE(first.filter, QStringLiteral("TXT (*.txt)"));
        QCOMPARE(first.filters, QStringList({"TXT (*.txt)", "List (*.list)"}));
        QCOMPARE(first.defaultSuffix, QStringLiteral("txt"));

        // The next save offers the last name and filter; cancelling writes nothing.
        QFile::remove(fx.path(written));
        FileDialog::setNextAnswer(QString());
        fx.pad()->N6->trigger();
        QCOMPARE(FileDialog::lastRequest().fileName, fx.path(written));
        QCOMPARE(FileDialog::lastRequest().filter, filter);
        QVERIFY(!QFileInfo::exists(fx.path(written)));
        QVERIFY(fx.shown.isEmpty());
        // The working file stays where it was.
        QCOMPARE(QDir::currentPath(), QFileInfo(fx.listPath()).absolutePath());
    }

    // The list saved holds the lines the view shows, an empty last line the
    // user made included, and the view counts them as saved.
    void saveKeepsTheLinesShown_data() {
        QTest::addColumn<QString>("keys");  // after Ctrl+End; E Enter, B Backspace, H Shift+Home, D Delete, Z Ctrl+Z, A Ctrl+A
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("tail");  // what the file holds after line 19
        const QString last = QStringLiteral("http://h/20\r\n");
        QTest::newRow("Enter") << "E" << 21 << last + "\r\n";
        QTest::newRow("Enter twice") << "EE" << 22 << last + "\r\n\r\n";
        QTest::newRow("Enter, then x typed and taken back") << "ExB" << 21 << last + "\r\n";
        QTest::newRow("Enter undone") << "EZ" << 20 << last;
        QTest::newRow("the last line emptied") << "HD" << 20 << "\r\n";
        QTest::newRow("all the text deleted: one empty line") << "AD" << 1 << "\r\n";
    }
    void saveKeepsTheLinesShown() {
        QFETCH(QString, keys);
        QFETCH(int, shown);
        QFETCH(QString, tail);
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@", window, "20");
        if (!window) return;
        ListView* view = fx.pad()->Mlist;
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        for (const QChar k : keys) {
            switch (k.unicode()) {
            case 'E': QTest::keyClick(window, Qt::Key_Return); break;
            case 'B': QTest::keyClick(window, Qt::Key_Backspace); break;
            case 'H': QTest::keyClick(window, Qt::Key_Home, Qt::ShiftModifier); break;
            case 'D': QTest::keyClick(window, Qt::Key_Delete); break;
            case 'Z': QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier); break;
            case 'A': QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier); break;
            default: QTest::keyClick(window, Qt::Key(k.toUpper().unicode()), {}); break;
            }
        }
        QCOMPARE(view->shownLines(), uint64_t(shown));
        FileDialog::setNextAnswer(fx.path("saved.txt"));
        fx.pad()->N6->trigger();
        QVERIFY(fx.shown.isEmpty());
        const QByteArray saved = fx.read(fx.path("saved.txt"));
        QString head;
        for (int i = 1; i <= 19 && shown > 1; ++i) head += QStringLiteral("http://h/%1\r\n").arg(i);
        QCOMPARE(saved, (head + tail).toUtf8());
        QCOMPARE(view->lineCount(), uint64_t(saved.count('\n')));
    }

    // The real save dialog: Russian texts, the filters shown by their names
    // alone, and still filtering by their patterns.
    void saveDialog() {
        Fixture fx;
        for (const char* name : {"a.txt", "b.list", "c.dat"}) fx.write(fx.path(name), "x");
        bool seen = false;
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            seen = true;
            QCOMPARE(dialog->objectName(), QStringLiteral("SaveDialog1"));
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Сохранить список"));
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            QVERIFY(types);
            QStringList shown;
            for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
            QCOMPARE(shown, QStringList({"TXT", "List"}));
            QCOMPARE(types->currentText(), QStringLiteral("TXT"));
            QCOMPARE(dialog->findChild<QLabel*>("fileNameLabel")->text(), "&Имя файла:");
            QCOMPARE(dialog->findChild<QLabel*>("fileTypeLabel")->text(), "Типы файлов:");
            QStringList buttons;
            for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>("buttonBox")->buttons())
                buttons << b->text();
            buttons.sort();
            QCOMPARE(buttons, QStringList({"&Сохранить", "Отмена"}));
            // The folder's files as listed: only those of the chosen pattern.
            auto* list = dialog->findChild<QListView*>("listView");
            QVERIFY(list);
            auto listed = [list] {
                QStringList names;
                const QModelIndex root = list->rootIndex();
                for (int r = 0; r < list->model()->rowCount(root); ++r)
                    names << list->model()->index(r, 0, root).data().toString();
                return names.join(',');
            };
            QTRY_COMPARE_WITH_TIMEOUT(listed(), QStringLiteral("a.txt"), 5000);
            types->setCurrentIndex(1);
            types->activated(1);
            QTRY_COMPARE_WITH_TIMEOUT(listed(), QStringLiteral("b.list"), 5000);
        });
        fx.pad()->N6->trigger();
        QVERIFY(seen);
        QVERIFY(fx.shown.isEmpty());  // closed: nothing written, nothing said
        QVERIFY(!QFileInfo::exists(fx.path("List.txt")));
    }

    // The filter row of the save table through the real dialog, as a person
    // uses it: "List" chosen with the keyboard, a name typed, Enter; the next
    // save offers "List" again and the full name last saved.
    void saveDialogBringsBackTheFilter() {
        Fixture fx;
        fx.form->Eend1->setText("3");
        fx.form->Bgenf->click();
        TFpad* pad = fx.pad();
        QStringList seen;
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog && dialog->windowHandle());
            QWindow* window = dialog->windowHandle();
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(types && name);
            QCOMPARE(types->currentText(), QStringLiteral("TXT"));
            for (int i = 0; i < 20 && dialog->focusWidget() != types; ++i)
                QTest::keyClick(window, Qt::Key_Tab);
            QCOMPARE(dialog->focusWidget(), types);
            QTest::keyClick(window, Qt::Key_Down);
            QCOMPARE(types->currentText(), QStringLiteral("List"));
            for (int i = 0; i < 20 && dialog->focusWidget() != name; ++i)
                QTest::keyClick(window, Qt::Key_Tab);
            QCOMPARE(dialog->focusWidget(), name);
            QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
            for (const QChar c : fx.path("mine.list")) QTest::keyClick(window, char(c.unicode()));
            QTest::keyClick(window, Qt::Key_Return);
            seen << "saved";
        });
        pad->N6->trigger();
        QCOMPARE(seen, QStringList{"saved"});
        QVERIFY(fx.shown.isEmpty());
        QCOMPARE(fx.read(fx.path("mine.list")), Pages(1, 3, kCrLf).toUtf8());

        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            QVERIFY(types);
            QCOMPARE(types->currentText(), QStringLiteral("List"));
            QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("List"));
            QCOMPARE(dialog->findChild<QLineEdit*>("fileNameEdit")->text(),
                     QStringLiteral("mine.list"));
            QCOMPARE(dialog->selectedFiles(), QStringList{fx.path("mine.list")});
            seen << "offered again";
        });
        pad->N6->trigger();  // closed: nothing written
        QCOMPARE(seen, QStringList({"saved", "offered again"}));
        QCOMPARE(FileDialog::lastRequest().fileName, fx.path("mine.list"));
        QCOMPARE(FileDialog::lastRequest().filter, QStringLiteral("List (*.list)"));
        QVERIFY(fx.shown.isEmpty());
    }

    // Any failure shows the message, and a file that was there keeps its bytes.
    void saveFailure_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no such folder") << "missing";
        QTest::newRow("read-only file, to root too") << "readonly";
        QTest::newRow("file size limit") << "fsize";
        QTest::newRow("full disk") << "full";
        QTest::newRow("named pipe") << "fifo";
    }
    void saveFailure() {
        QFETCH(QString, kind);
        Fixture fx;
        fx.form->Bgenf->click();
        const QString before = fx.pad()->Mlist->toPlainText();
        const QByteArray old = "old list\r\n";
        QString target = fx.path("List.txt");
        std::unique_ptr<QTemporaryDir> mountPoint;
        if (kind == "missing") target = fx.path("no/such/folder/List.txt");
        if (kind == "readonly" || kind == "fsize") fx.write(target, old);
        if (kind == "readonly") QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(target), 0644), 0);
        if (kind == "full") {
            // A tiny file system, filled up after the old file.
            mountPoint = std::make_unique<QTemporaryDir>();
            const QByteArray at = QFile::encodeName(mountPoint->path());
            if (::mount("tmpfs", at, "tmpfs", 0, "size=64k") != 0)
                QSKIP("cannot mount a file system here (needs root)");
            target = mountPoint->filePath("List.txt");
            fx.write(target, old);
            QFile filler(mountPoint->filePath("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
            }
        }
        struct rlimit oldLimit {};
        ::getrlimit(RLIMIT_FSIZE, &oldLimit);
        if (kind == "fsize") {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = oldLimit;
            small.rlim_cur = 100;  // the list is longer
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        FileDialog::setNextAnswer(target);
        fx.pad()->N6->trigger();
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        const QByteArray after = kind == "fifo" ? QByteArray() : fx.read(target);
        if (mountPoint) ::umount(QFile::encodeName(mountPoint->path()));

        QCOMPARE(fx.shown.size(), 1);
        QCOMPARE(fx.shown[0].text, QStringLiteral("Не могу сохранить список."));
        QCOMPARE(fx.shown[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(fx.shown[0].icon, QMessageBox::Critical);
        QCOMPARE(fx.shown[0].owner, fx.pad());
        QCOMPARE(fx.pad()->Mlist->toPlainText(), before);
        if (kind == "readonly" || kind == "fsize" || kind == "full") QCOMPARE(after, old);
    }

    // The dialog's list types files by name: it opens none, so a named pipe in
    // the folder cannot block it.
    void saveDialogOpensNoFile() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.txt");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo), 0644), 0);
        QFile plain(dir.filePath("plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QAbstractFileIconProvider* icons = FileDialog::iconProvider();
        QCOMPARE(icons->type(QFileInfo(fifo)), icons->type(QFileInfo(plain.fileName())));
        QVERIFY(!icons->icon(QFileInfo(fifo)).isNull());
        QVERIFY(icons->type(QFileInfo(dir.path())) != icons->type(QFileInfo(fifo)));
    }

    // Nothing is kept between runs: the save dialog writes no settings file.
    void saveDialogKeepsNoSettings() {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        Fixture fx;
        fx.form->Bgenf->click();
        OnNextModal([](QWidget* dialog) { QVERIFY(qobject_cast<QFileDialog*>(dialog)); });
        fx.pad()->N6->trigger();  // the real dialog, cancelled
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The keys, the mouse, the wheel and the context menu through the window.
    void keysMouseWheelAndMenu() {
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@", window, "200");
        if (!window) return;
        ListView* view = fx.pad()->Mlist;
        using P = ListView::Pos;
        const int page = view->pageLines();

        QTest::mouseClick(window, Qt::LeftButton, {}, At(view, 2, 400));  // past the end of line 3
        QCOMPARE(view->caret(), (P{2, 10}));
        QTest::keyClick(window, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(fx.clipboard(), QStringLiteral("/3"));
        QTest::keyClick(window, Qt::Key_Home);
        QCOMPARE(view->caret(), (P{2, 0}));
        QVERIFY(!view->hasSelection());
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(fx.clipboard(), QStringLiteral("http://h/3\r\nhttp://h/4"));

        // A drag with the button held selects across lines.
        QTest::mousePress(window, Qt::LeftButton, {}, At(view, 0, 1));
        QTest::mouseMove(window, At(view, 1, 40));
        QTest::mouseMove(window, At(view, 3, 400));
        QTest::mouseRelease(window, Qt::LeftButton, {}, At(view, 3, 400));
        QCOMPARE(view->selectionStart(), (P{0, 0}));
        QCOMPARE(view->selectionEnd(), (P{3, 10}));
        FromContextMenu(view, QPoint(50, 50), "N1");
        QCOMPARE(fx.clipboard(), QStringLiteral("http://h/1\r\nhttp://h/2\r\nhttp://h/3\r\nhttp://h/4"));

        // Pages, the ends, and the wheel: by lines, the caret kept in view.
        QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_PageDown);
        QCOMPARE(view->caret().line, uint64_t(page));
        QCOMPARE(view->firstLine(), uint64_t(page));
        QTest::keyClick(window, Qt::Key_PageUp);
        QCOMPARE(view->caret().line, uint64_t(0));
        QCOMPARE(view->firstLine(), uint64_t(0));
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->caret(), (P{199, 12}));
        QCOMPARE(view->firstLine(), uint64_t(200 - page));
        Wheel(view, 1);
        QCOMPARE(view->firstLine(), uint64_t(200 - page - QApplication::wheelScrollLines()));
        Wheel(view, -1);
        QCOMPARE(view->firstLine(), uint64_t(200 - page));

        // Editing keys and undo: the end of the list joins nothing past it.
        QTest::keyClick(window, Qt::Key_Delete);
        QTest::keyClick(window, Qt::Key_Backspace);
        QCOMPARE(view->lines().last(), QStringLiteral("http://h/20"));
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(view->lines().last(), QStringLiteral("http://h/200"));
        QTest::keyClick(window, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(view->lines().last(), QStringLiteral("http://h/20"));
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(fx.clipboard(), QStringLiteral("http://h/1\r\n"));
        QCOMPARE(view->lines().first(), QStringLiteral("http://h/2"));
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(view->lines().mid(0, 3), QStringList({"http://h/2", "http://h/1", "http://h/3"}));
        QCOMPARE(view->lineCount(), uint64_t(200));

        FromContextMenu(view, QPoint(50, 50), "N4");
        QCOMPARE(view->selectionStart(), (P{0, 0}));
        QCOMPARE(view->selectionEnd(), view->endPos());
    }

    // The editing keys of the system's text fields, at the caret after
    // "http://" of the first line, or on its first four characters selected.
    void editingKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("clipboard");
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        const QStringList rest{"http://h/2", "http://h/3"};
        QTest::newRow("Ctrl+Backspace: the word before")
            << int(Qt::Key_Backspace) << ctrl << false << QStringList{"httph/1"} + rest << "";
        QTest::newRow("Ctrl+Delete: the word after")
            << int(Qt::Key_Delete) << ctrl << false << QStringList{"http:///1"} + rest << "";
        QTest::newRow("Shift+Delete: cut")
            << int(Qt::Key_Delete) << shift << true << QStringList{"://h/1"} + rest << "http";
        QTest::newRow("Ctrl+Insert: copy")
            << int(Qt::Key_Insert) << ctrl << true << QStringList{"http://h/1"} + rest << "http";
        QTest::newRow("Shift+Insert: paste")
            << int(Qt::Key_Insert) << shift << false
            << QStringList{"http://x", "yh/1"} + rest << "x\r\ny";
    }
    void editingKeys() {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, selected);
        QFETCH(QStringList, lines);
        QFETCH(QString, clipboard);
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@", window);
        if (!window) return;
        ListView* view = fx.pad()->Mlist;
        QGuiApplication::clipboard()->setText(QStringLiteral("x\r\ny"));
        if (selected)
            view->setSelection({0, 0}, {0, 4});
        else
            view->setCaret({0, 7});
        QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(view->lines(), lines);
        if (!clipboard.isEmpty()) QCOMPARE(fx.clipboard(), clipboard);
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(view->lines(), QStringList({"http://h/1", "http://h/2", "http://h/3"}));
    }

    // A double click selects a word, a third click the line with its break;
    // the button held after them, the selection grows by words or lines.
    void wordsAndLinesByClicks() {
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@", window);
        if (!window) return;
        ListView* view = fx.pad()->Mlist;
        const QFontMetricsF fm(view->font());
        // Line `row` at its column after `before`.
        auto at = [&](int row, const QString& before) {
            const int h = qCeil(fm.lineSpacing());
            return view->viewport()->mapTo(
                view->window(), QPoint(qRound(4 + fm.horizontalAdvance(before)), 2 + row * h + h / 2));
        };
        QTest::mouseDClick(window, Qt::LeftButton, {}, at(1, "ht"));
        QCOMPARE(view->selectedText(), QStringLiteral("http"));
        QTest::mouseClick(window, Qt::LeftButton, {}, at(1, "ht"));
        QCOMPARE(view->selectedText(), QStringLiteral("http://h/2\r\n"));
        QTest::qWait(QApplication::doubleClickInterval() + 50);  // later: one click again
        QTest::mouseClick(window, Qt::LeftButton, {}, at(1, "ht"));
        QVERIFY(!view->hasSelection());

        // Presses of the button in quick succession, the last one held; the
        // pointer moved with it held; the button let go.
        static ulong time = 1'000'000'000;
        auto send = [window](QPoint p, Qt::MouseButtons held, QEvent::Type type) {
            QWindowSystemInterface::handleMouseEvent(window, time++, p, window->mapToGlobal(p), held,
                                                     type == QEvent::MouseMove ? Qt::NoButton
                                                                               : Qt::LeftButton,
                                                     type);
            QCoreApplication::processEvents();
        };
        auto presses = [&](QPoint p, int n) {
            time += 100'000;
            for (int i = 0; i < n; ++i) {
                if (i > 0) send(p, Qt::NoButton, QEvent::MouseButtonRelease);
                send(p, Qt::LeftButton, QEvent::MouseButtonPress);
            }
        };
        presses(at(0, "ht"), 2);
        send(at(1, "ht"), Qt::LeftButton, QEvent::MouseMove);
        QCOMPARE(view->selectedText(), QStringLiteral("http://h/1\r\nhttp"));
        send(at(0, "h"), Qt::LeftButton, QEvent::MouseMove);  // within the first word: it stays whole
        QCOMPARE(view->selectedText(), QStringLiteral("http"));
        send(at(0, "h"), Qt::NoButton, QEvent::MouseButtonRelease);

        presses(at(2, "ht"), 3);
        send(at(1, "http://h/"), Qt::LeftButton, QEvent::MouseMove);
        QCOMPARE(view->selectedText(), QStringLiteral("http://h/2\r\nhttp://h/3"));
        send(at(1, "http://h/"), Qt::NoButton, QEvent::MouseButtonRelease);
    }

    // Typing through an input method and with a Russian keyboard layout.
    void inputMethodAndRussianKeys() {
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@", window);
        if (!window) return;
        ListView* view = fx.pad()->Mlist;
        QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
        for (const QString& ch : {QStringLiteral("д"), QStringLiteral("о"), QStringLiteral("м")}) {
            QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, ch[0].unicode(),
                                                   Qt::NoModifier, ch);
            QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, ch[0].unicode(),
                                                   Qt::NoModifier, ch);
            QCoreApplication::processEvents();
        }
        QCOMPARE(view->lines().first(), QStringLiteral("домhttp://h/1"));
        QInputMethodEvent composing(QStringLiteral("ж"), {});
        QApplication::sendEvent(view, &composing);
        QCOMPARE(view->lines().first(), QStringLiteral("домhttp://h/1"));  // not yet in the text
        QInputMethodEvent done;
        done.setCommitString(QStringLiteral("жук"));
        QApplication::sendEvent(view, &done);
        QCOMPARE(view->lines().first(), QStringLiteral("домжукhttp://h/1"));
        QCOMPARE(view->inputMethodQuery(Qt::ImSurroundingText).toString(),
                 QStringLiteral("домжукhttp://h/1"));
        QCOMPARE(view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 6);
        const QRect caret = view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY(view->rect().contains(caret.center()));
        QCOMPARE(fx.read(fx.listPath()), QByteArray("http://h/1\r\nhttp://h/2\r\nhttp://h/3\r\n"));
    }

    // Text dropped from another program goes in where it is dropped, its
    // breaks by the list's rule.
    void dropInsertsText() {
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@", window);
        if (!window) return;
        ListView* view = fx.pad()->Mlist;
        QMimeData mime;
        mime.setText(QStringLiteral("a\u2028b\r\nc"));
        const QPoint at = At(view, 1, 1);
        QWindowSystemInterface::handleDrag(window, &mime, at, Qt::CopyAction, Qt::LeftButton, {});
        QWindowSystemInterface::handleDrop(window, &mime, at, Qt::CopyAction, Qt::LeftButton, {});
        QCoreApplication::processEvents();
        QCOMPARE(view->lines(), QStringList({"http://h/1", "a\u2028b", "chttp://h/2", "http://h/3"}));
    }

    // A copy larger than the clipboard takes is not made: the user is told
    // its size and may save it to a file instead. A copy of the whole list
    // (what "Копировать Все" and "В буфер >>" copy) speaks of the list, a
    // copy of part of it of the selection; a size never breaks from its unit.
    void copyPastTheLimitOffersASave_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("save");
        QTest::newRow("Копировать Все, saved") << "N3" << true;
        QTest::newRow("Копировать Все, not saved") << "N3" << false;
        QTest::newRow("Ctrl+A, Ctrl+C, saved") << "keys" << true;
        QTest::newRow("В буфер >>, saved") << "Bgenb" << true;
        QTest::newRow("15 lines, Ctrl+C, saved") << "part" << true;
    }
    void copyPastTheLimitOffersASave() {
        QFETCH(QString, how);
        QFETCH(bool, save);
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@", window, "20");
        if (!window) return;
        const uint64_t limit = ListView::copyLimit();
        ListView::setCopyLimit(100);
        QGuiApplication::clipboard()->setText("old clip");
        QString told;
        OnNextModal([&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("CopyTooLarge"));
            told = qobject_cast<QMessageBox*>(modal)->text();
            Answer(modal, save ? QMessageBox::Yes : QMessageBox::No);
        });
        FileDialog::setNextAnswer(fx.path("instead.txt"));
        if (how == "N3") fx.pad()->N3->trigger();
        if (how == "Bgenb") fx.form->Bgenb->click();
        if (how == "keys") {
            QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        }
        if (how == "part") {
            QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
            for (int i = 0; i < 15; ++i) QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        }
        ListView::setCopyLimit(limit);
        QCOMPARE(fx.clipboard(), QStringLiteral("old clip"));
        if (how == "part") {
            // 9 lines of 10 bytes and 6 of 11, each with its break.
            QCOMPARE(told, QStringLiteral("Выделено 186\u00A0байт, а через буфер обмена можно передать "
                                          "не больше 100\u00A0байт.\r\nСохранить выделенное в файл?"));
            QCOMPARE(fx.read(fx.path("instead.txt")), fx.read(fx.listPath()).left(186));
            return;
        }
        // 9 lines of 10 bytes, 11 of 11, 19 breaks of 2.
        QCOMPARE(told, QStringLiteral("Список занимает 249\u00A0байт, а через буфер обмена можно "
                                      "передать не больше 100\u00A0байт.\r\nСохранить список в файл?"));
        QCOMPARE(fx.read(fx.path("instead.txt")),
                 save ? fx.read(fx.listPath()) : QByteArray("<missing>"));
    }

    // Saving over the file the view reads: the list is saved with its edits,
    // and the view goes on showing it.
    void saveOverTheViewsOwnFile() {
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@", window);
        if (!window) return;
        ListView* view = fx.pad()->Mlist;
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_X);
        FileDialog::setNextAnswer(fx.listPath());
        fx.pad()->N6->trigger();
        QVERIFY(fx.shown.isEmpty());
        QCOMPARE(fx.read(fx.listPath()), QByteArray("http://h/1\r\nhttp://h/2\r\nhttp://h/3x\r\n"));
        QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Y);
        QCOMPARE(view->lines(), QStringList({"yhttp://h/1", "http://h/2", "http://h/3x"}));
        FileDialog::setNextAnswer(fx.listPath());
        fx.pad()->N6->trigger();
        QCOMPARE(fx.read(fx.listPath()), QByteArray("yhttp://h/1\r\nhttp://h/2\r\nhttp://h/3x\r\n"));
        QCOMPARE(QDir(fx.path(".")).entryList(QDir::Files | QDir::Hidden), QStringList{"list.txt"});
    }

    // A save over the working file keeps every line, whichever way the
    // output rule writes it: in place (a second link) or replaced. The view
    // reads no file, so nothing is emptied under it.
    void saveOverTheWorkingFileInPlace() {
        Fixture fx;
        fx.write(fx.listPath(), "old\r\n");
        QCOMPARE(::link(QFile::encodeName(fx.listPath()), QFile::encodeName(fx.path("other.txt"))), 0);
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@", window, "300000");  // written in place: the links stay
        if (!window) return;
        const QByteArray list = fx.read(fx.listPath());
        QVERIFY(list.startsWith("http://h/1\r\nhttp://h/2\r\n"));
        QTest::keyClick(window, Qt::Key_X);
        for (const QString& name : {fx.path("other.txt"), fx.listPath()}) {
            FileDialog::setNextAnswer(name);
            fx.pad()->N6->trigger();
            QVERIFY(fx.shown.isEmpty());
            QCOMPARE(fx.read(fx.listPath()).size(), list.size() + 1);
            QVERIFY(fx.read(fx.listPath()) == "x" + list);
            QVERIFY(fx.read(fx.path("other.txt")) == "x" + list);
        }
    }

    // Another program cuts, rewrites, replaces or removes the working file
    // behind the window: nothing changes in it. Scrolled, copied whole and
    // saved, the list is the one generated, every line, and the panel says
    // nothing of the file.
    void changesBehindTheWindowChangeNothing_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("truncated") << 0;
        QTest::newRow("rewritten in place, the same size") << 1;
        QTest::newRow("replaced by a rename") << 2;
        QTest::newRow("removed") << 3;
    }
    void changesBehindTheWindowChangeNothing() {
        QFETCH(int, change);
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/image@", window, "300000");
        if (!window) return;
        ListView* view = fx.pad()->Mlist;
        const QByteArray list = fx.read(fx.listPath());
        const QString panel = fx.pad()->Plist->text();
        switch (change) {
        case 0: {
            QFile file(fx.listPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(100));
            break;
        }
        case 1: {
            QFile file(fx.listPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.write(list.toUpper()) == list.size());
            break;
        }
        case 2:
            fx.write(fx.path("new.txt"), "x\r\n");
            QVERIFY(QFile::remove(fx.listPath()));
            QVERIFY(QFile::rename(fx.path("new.txt"), fx.listPath()));
            break;
        default: QVERIFY(QFile::remove(fx.listPath()));
        }
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_PageUp);
        view->viewport()->grab();
        QCOMPARE(QString::fromStdString(view->document().lineBytes(299999)), QStringLiteral("http://h/image300000"));
        FromContextMenu(view, QPoint(50, 50), "N3");
        QVERIFY((fx.clipboard() + "\r\n").toUtf8() == list);
        const QString saved = fx.path("saved.txt");
        FileDialog::setNextAnswer(saved);
        fx.pad()->N6->trigger();
        QVERIFY(fx.shown.isEmpty());
        QVERIFY(fx.read(saved) == list);
        QCOMPARE(fx.pad()->Plist->text(), panel);
    }

    // Long links: nothing runs while the view stands idle, shown without the
    // focus or closed; the horizontal bar follows the lines on screen at
    // once through edits, undo and scrolling, as far as a view freshly given
    // the same text makes it.
    void longLinksIdleAndTheHorizontalBar() {
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@/" + QString(4980, u'x') + "/", window, "60");
        if (!window) return;
        ListView* view = fx.pad()->Mlist;

        struct Timers : QObject {
            int seen = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Timer) ++seen;
                return false;
            }
        } timers;
        view->installEventFilter(&timers);
        view->viewport()->installEventFilter(&timers);
        fx.pad()->Bexit->setFocus();
        QTest::qWait(1200);
        QCOMPARE(timers.seen, 0);
        fx.pad()->close();
        QTest::qWait(1200);
        QCOMPARE(timers.seen, 0);
        view->removeEventFilter(&timers);
        view->viewport()->removeEventFilter(&timers);

        fx.pad()->showList();
        QVERIFY(QTest::qWaitForWindowActive(fx.pad()));
        view->setFocus();
        ListView fresh;
        fresh.setFont(view->font());
        fresh.resize(view->size());
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        // Compared from the lines' starts: a view scrolled across keeps its
        // place in the range.
        auto same = [&](const char* after) {
            QTest::keyClick(window, Qt::Key_Home);
            QCOMPARE(view->leftColumn(), uint64_t(0));
            fresh.setText(view->toPlainText());
            fresh.setFirstLine(view->firstLine());
            QVERIFY2(view->horizontalScrollBar()->maximum() == fresh.horizontalScrollBar()->maximum(),
                     qPrintable(QStringLiteral("%1: %2, fresh %3")
                                    .arg(after)
                                    .arg(view->horizontalScrollBar()->maximum())
                                    .arg(fresh.horizontalScrollBar()->maximum())));
        };
        same("opened");
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(window, k, mods); };
        view->setCaret({2, 100});
        key(Qt::Key_End, Qt::ShiftModifier);
        key(Qt::Key_Delete);  // line 3 cut short
        same("line 3 cut");
        view->setCaret({6, 4000});
        for (int i = 0; i < 30; ++i) key(Qt::Key_Z, Qt::ShiftModifier);  // the widest line grows
        same("typed");
        view->setCaret({4, 2000});
        key(Qt::Key_Return);  // line 5 split
        same("split");
        key(Qt::Key_Backspace);
        key(Qt::Key_Backspace);  // joined again, one character less
        same("joined");
        key(Qt::Key_Z, Qt::ControlModifier);
        key(Qt::Key_Z, Qt::ControlModifier);
        same("undone");
        key(Qt::Key_Y, Qt::ControlModifier);
        same("redone");
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_X);  // everything typed over: nothing wide is left
        same("typed over");
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        key(Qt::Key_Z, Qt::ControlModifier);
        key(Qt::Key_PageDown);
        key(Qt::Key_PageDown);
        same("paged down");
        view->setCaret({view->shownLines() - 1, 3});  // the last line, on screen
        key(Qt::Key_End);
        QVERIFY(view->leftColumn() > 0);
        same("at the end of the last line");
    }

    // Go to line: Ctrl+G or the menu's item, the number typed and Return; the
    // caret at the line's start, the line in the middle of the view, the
    // panel telling it. Esc and "Отмена" change nothing; a number past the
    // last line, a letter or 0 is refused in the dialog and no box opens.
    void goToLine_data() {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("Ctrl+G") << false;
        QTest::newRow("the menu's item") << true;
    }
    void goToLine() {
        QFETCH(bool, fromMenu);
        Fixture fx;
        QWindow* window = nullptr;
        ShowHundredMillion(fx, window);
        if (!window) return;
        TFpad* pad = fx.pad();
        ListView* view = pad->Mlist;
        const uint64_t n = 100'000'000;
        QCOMPARE(view->lineCount(), n);
        QCOMPARE(pad->Lcaret->text(), QStringLiteral("Строка 1 из 100\u00A0000\u00A0000"));
        auto open = [&](const std::function<void(GoToLineDialog*)>& answer) {
            bool seen = false;
            OnNextModal([&](QWidget* modal) {
                auto* dialog = qobject_cast<GoToLineDialog*>(modal);
                QVERIFY(dialog);
                seen = true;
                QCOMPARE(dialog->parentWidget(), pad);
                QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                answer(dialog);
            });
            QApplication::setActiveWindow(pad);
            if (fromMenu) {
                FromContextMenu(view, QPoint(50, 50), "Ngoto");
                QTRY_VERIFY(seen);
            } else
                QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
            QVERIFY(seen);
        };
        const uint64_t page = uint64_t(view->pageLines());

        open([&](GoToLineDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Переход к строке"));
            QCOMPARE(d->Lline->text(), QStringLiteral("Строка (1–100\u00A0000\u00A0000):"));
            QCOMPARE(d->Lline->buddy(), d->Eline);
            QCOMPARE(QApplication::focusWidget(), d->Eline);
            // The caret's line, selected: typing replaces it.
            QCOMPARE(d->Eline->text(), QStringLiteral("1"));
            QCOMPARE(d->Eline->selectedText(), QStringLiteral("1"));
            QCOMPARE(d->Bcancel->text(), QStringLiteral("Отмена"));
            Type(d->windowHandle(), "50000001");
            QCOMPARE(d->Lrefused->text(), QString());
            QTest::keyClick(d->windowHandle(), Qt::Key_Return);
        });
        QCOMPARE(view->caret(), (ListView::Pos{50'000'000, 0}));
        QVERIFY(!view->hasSelection());
        QCOMPARE(view->firstLine(), 50'000'000 - page / 2);
        // The list window active again (the offscreen platform has no window
        // manager to do it), the focus back in the view.
        QApplication::setActiveWindow(pad);
        QVERIFY(QTest::qWaitForWindowActive(pad));
        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(pad->Lcaret->text(), QStringLiteral("Строка 50\u00A0000\u00A0001 из 100\u00A0000\u00A0000"));
        view->viewport()->grab();

        // Refusals, in the dialog itself; then Esc, and "Отмена" clicked.
        open([&](GoToLineDialog* d) {
            QCOMPARE(d->Eline->text(), QStringLiteral("50000001"));
            const QSize shownSize = d->size();
            QWindow* w = d->windowHandle();
            Type(w, "100000001");  // the last 1 is past the end
            QCOMPARE(d->Eline->text(), QStringLiteral("10000000"));
            QCOMPARE(d->Lrefused->text(), QStringLiteral("Номер строки — число от 1 до 100\u00A0000\u00A0000"));
            QCOMPARE(d->size(), shownSize);  // the dialog keeps its size
            QVERIFY(d->Bok->isEnabled());
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
            Type(w, "x");  // no digit
            QCOMPARE(d->Eline->text(), QStringLiteral("10000000"));
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
            Type(w, "0");
            QCOMPARE(d->Eline->text(), QStringLiteral("0"));
            QVERIFY(!d->Bok->isEnabled());
            QVERIFY(!d->Lrefused->text().isEmpty());
            QTest::keyClick(w, Qt::Key_Return);  // nothing: no line 0
            QVERIFY(d->isVisible());
            QTest::keyClick(w, Qt::Key_Backspace);
            QVERIFY(!d->Bok->isEnabled());
            QCOMPARE(d->Lrefused->text(), QString());  // nothing typed says nothing
            Type(w, "7");
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QVERIFY(fx.shown.isEmpty());
        QCOMPARE(view->caret(), (ListView::Pos{50'000'000, 0}));
        // Clicks on the dialog's buttons. (After a context menu, the offscreen
        // platform's test clicks reach no button of the dialog that follows;
        // that row answers by keys.)
        const auto press = [&](GoToLineDialog* d, QPushButton* b) {
            if (fromMenu)
                QTest::keyClick(d->windowHandle(), b == d->Bok ? Qt::Key_Return : Qt::Key_Escape);
            else
                QTest::mouseClick(d->windowHandle(), Qt::LeftButton, {}, b->mapTo(d, b->rect().center()));
            QVERIFY(!d->isVisible());
        };
        open([&](GoToLineDialog* d) {
            Type(d->windowHandle(), "7");
            press(d, d->Bcancel);
        });
        QCOMPARE(view->caret(), (ListView::Pos{50'000'000, 0}));

        // The ends: the first and the last line, as near the middle as they can be.
        const struct {
            QString typed;
            uint64_t line, first;
        } ends[] = {{"1", 0, 0}, {"100 000 000", n - 1, n - page}, {"2", 1, 0}};
        for (const auto& e : ends) {
            view->setCaret({12345, 3});
            open([&](GoToLineDialog* d) {
                QTest::keyClick(d->windowHandle(), Qt::Key_A, Qt::ControlModifier);
                Type(d->windowHandle(), e.typed);
                QCOMPARE(d->Eline->text(), e.typed);
                press(d, d->Bok);
            });
            QVERIFY2(view->caret() == (ListView::Pos{e.line, 0}),
                     qPrintable(e.typed + ": " + QString::number(view->caret().line)));
            QCOMPARE(view->firstLine(), e.first);
        }
    }

    // The panel tells the caret's line of the lines as the caret moves and
    // the text changes: keys, a click, edits, undo and redo, a new list.
    void panelTellsTheCaretsLine() {
        Fixture fx;
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@", window);
        if (!window) return;
        TFpad* pad = fx.pad();
        ListView* view = pad->Mlist;
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
            QTest::keyClick(window, k, mods);
        };
        const struct {
            const char* step;
            std::function<void()> act;
            QString told;
        } steps[] = {
            {"shown", [] {}, "Строка 1 из 3"},
            {"Down", [&] { key(Qt::Key_Down); }, "Строка 2 из 3"},
            {"Ctrl+End", [&] { key(Qt::Key_End, Qt::ControlModifier); }, "Строка 3 из 3"},
            {"Return at the end", [&] { key(Qt::Key_Return); }, "Строка 4 из 4"},
            {"Return again", [&] { key(Qt::Key_Return); }, "Строка 5 из 5"},
            {"Backspace", [&] { key(Qt::Key_Backspace); }, "Строка 4 из 4"},
            {"undo", [&] { key(Qt::Key_Z, Qt::ControlModifier); }, "Строка 5 из 5"},
            {"undo both", [&] { key(Qt::Key_Z, Qt::ControlModifier); key(Qt::Key_Z, Qt::ControlModifier); },
             "Строка 3 из 3"},
            {"redo", [&] { key(Qt::Key_Y, Qt::ControlModifier); }, "Строка 4 из 4"},
            {"a click on the first line",
             [&] { QTest::mouseClick(window, Qt::LeftButton, {}, At(view, 0, 20)); }, "Строка 1 из 4"},
            {"Delete joining lines from the first line's end",
             [&] { key(Qt::Key_End); key(Qt::Key_Delete); }, "Строка 1 из 3"},
            {"select all, typed over", [&] { key(Qt::Key_A, Qt::ControlModifier); key(Qt::Key_X); },
             "Строка 1 из 1"},
            {"undo", [&] { key(Qt::Key_Z, Qt::ControlModifier); }, "Строка 3 из 3"},
            {"a new list of 20",
             [&] {
                 fx.form->Eend1->setText("20");
                 fx.form->Bgenf->click();
             },
             "Строка 1 из 20"},
            {"PgDn", [&] { view->setFocus(); key(Qt::Key_PageDown); },
             QStringLiteral("Строка %1 из 20").arg(std::min(1 + view->pageLines(), 20))},
        };
        for (const auto& s : steps) {
            s.act();
            QVERIFY2(pad->Lcaret->text() == s.told,
                     qPrintable(QStringLiteral("%1: %2").arg(s.step, pad->Lcaret->text())));
            QCOMPARE(pad->Lcaret->text(),
                     CaretLineText(view->caret().line + 1, view->shownLines()));
        }
        // On the panel, left of the button, clear of the path.
        const QRect caret(pad->Lcaret->mapTo(pad, QPoint()), pad->Lcaret->size());
        QVERIFY(caret.right() < pad->Bexit->x());
        QVERIFY(pad->Plist->geometry().contains(caret));
        QVERIFY(caret.left() > pad->Plist->fontMetrics().horizontalAdvance(pad->Plist->text()));
    }

    // A path too long for the panel's room: shortened in its middle, both of
    // its ends shown, clear of the caret's line; whole in the tooltip and for
    // screen readers (the view's description stays the path).
    void longPathIsShortenedInTheMiddle() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QString(60, u'д') + "/" + QString(60, u'x') + "/end");
        QVERIFY(QDir().mkpath(folder));
        const QString list = folder + "/list.txt";
        TFpad pad(list);
        pad.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pad));
        const QString whole = QDir::toNativeSeparators(list);
        const QString shown = pad.Plist->text();
        QVERIFY2(shown.contains(u'…'), qPrintable(shown));
        const QString head = shown.section(u'…', 0, 0), tail = shown.section(u'…', 1);
        QVERIFY2(head.size() > 6 && tail.size() > 6, qPrintable(shown));
        QVERIFY(head.startsWith("  "));
        QVERIFY(whole.startsWith(head.mid(2)));
        QVERIFY(whole.endsWith(tail));
        QVERIFY(tail.endsWith(QDir::toNativeSeparators("end/list.txt")));
        const int textRight = pad.Plist->contentsRect().left() +
                              pad.Plist->fontMetrics().horizontalAdvance(shown);
        QVERIFY2(textRight < pad.Lcaret->x(), qPrintable(QString::number(textRight)));
        QCOMPARE(pad.Plist->toolTip(), whole);
        QCOMPARE(pad.Plist->accessibleName(), whole);
        QCOMPARE(pad.Mlist->accessibleDescription(), whole);
        QCOMPARE(pad.Lcaret->text(), QStringLiteral("Строка 1 из 1"));
    }

    // Ten million lines, in a scratch folder on disk: shown, moved through
    // with the keys, the wheel and the bar, edited, copied and saved.
    void tenMillionLines() {
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", "/var/tmp");
        Fixture fx;
        qputenv("TMPDIR", oldTmp);
        TForm1& f = *fx.form;
        f.CBcount2->setChecked(true);
        f.Eend2->setText("1000");
        QWindow* window = nullptr;
        ShowThreeLines(fx, "http://h/@-#", window, "10000");
        if (!window) return;
        ListView* view = fx.pad()->Mlist;
        using P = ListView::Pos;
        const uint64_t n = 10'000'000;
        QCOMPARE(view->lineCount(), n);
        const uint64_t page = uint64_t(view->pageLines());

        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->caret(), (P{n - 1, 19}));
        QCOMPARE(view->firstLine(), n - page);
        Wheel(view, 1);
        QCOMPARE(view->firstLine(), n - page - QApplication::wheelScrollLines());
        // The bar's down arrow: one line.
        QScrollBar* bar = view->verticalScrollBar();
        QTest::mouseClick(window, Qt::LeftButton, {},
                          bar->mapTo(fx.pad(), QPoint(bar->width() / 2, bar->height() - 4)));
        QCOMPARE(view->firstLine(), n - page - QApplication::wheelScrollLines() + 1);
        QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_PageDown);
        QCOMPARE(view->firstLine(), page);
        // The thumb dragged half way.
        const QPoint thumb = bar->mapTo(fx.pad(), QPoint(bar->width() / 2, 20));
        QTest::mousePress(window, Qt::LeftButton, {}, thumb);
        QTest::mouseMove(window, thumb + QPoint(0, (bar->height() - 40) / 2));
        QTest::mouseRelease(window, Qt::LeftButton, {}, thumb + QPoint(0, (bar->height() - 40) / 2));
        QVERIFY2(view->firstLine() > n / 3 && view->firstLine() < 2 * n / 3,
                 qPrintable(QString::number(view->firstLine())));

        // A key typed in the middle, and a selection of two lines copied.
        const uint64_t middle = view->firstLine();
        QTest::mouseClick(window, Qt::LeftButton, {}, At(view, 0, 1));
        QTest::keyClick(window, Qt::Key_Z);
        QCOMPARE(view->caret(), (P{middle, 1}));
        QTest::mousePress(window, Qt::LeftButton, {}, At(view, 0, 1));
        QTest::mouseMove(window, At(view, 2, 1));
        QTest::mouseRelease(window, Qt::LeftButton, {}, At(view, 2, 1));
        FromContextMenu(view, QPoint(50, 50), "N1");
        const QStringList copied = fx.clipboard().split("\r\n");
        QCOMPARE(copied.size(), 3);
        QVERIFY2(copied[0].startsWith("zhttp://h/"), qPrintable(copied.join("|")));

        // All of it is past the limit set here; the offer is declined.
        const uint64_t limit = ListView::copyLimit();
        ListView::setCopyLimit(1 << 20);
        QString told;
        OnNextModal([&](QWidget* modal) {
            told = qobject_cast<QMessageBox*>(modal)->text();
            Answer(modal, QMessageBox::No);
        });
        fx.pad()->N3->trigger();
        ListView::setCopyLimit(limit);
        QVERIFY2(told.startsWith(QStringLiteral("Список занимает 179,1\u00A0МБ")), qPrintable(told));

        const QString saved = fx.path("saved.txt");
        FileDialog::setNextAnswer(saved);
        fx.pad()->N6->trigger();
        QVERIFY(fx.shown.isEmpty());
        QCOMPARE(QFileInfo(saved).size(), QFileInfo(fx.listPath()).size() + 1);
        // The saved file: the list with the key typed, the lines counted and
        // the edited one and the last read where they stand.
        const qv::ListModel list(qv::Plan{"http://h/@-#", {1, 10000, 1, 1, "@"}, {1, 1000, 1, 1, "#"}, true, "\r\n"});
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        qint64 breaks = 0;
        for (QByteArray chunk; !(chunk = file.read(1 << 20)).isEmpty();) breaks += chunk.count('\n');
        QCOMPARE(breaks, qint64(n));
        QVERIFY(file.seek(qint64(list.lineStart(middle))));
        QCOMPARE(QString::fromUtf8(file.readLine()).trimmed(), copied[0]);
        QVERIFY(file.seek(file.size() - 21));
        QCOMPARE(file.readAll(), QByteArray("http://h/10000-1000\r\n"));
    }
};

QUORVANT_TEST_MAIN(ListWindowTest)
#include "list_window_test.moc"
