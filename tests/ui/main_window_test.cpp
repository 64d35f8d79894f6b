// The main window at start-up, its change marks and the settings it gives the
// generator.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "Fixture.h"
#include "quorvant/settings.h"

using namespace qv::ui;
using namespace qv::ui::test;

namespace {

// Gives the drop-down entries in their order. The text in the box's edit part is not among them
// unless it is also an entry, so a test compares currentText() separately.
QStringList Items(const QComboBox* c) {
    QStringList items;
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    return items;
}

// The three captions that carry the change mark.
QStringList Captions(const TForm1& f) {
    // The order is the check button, the generation menu's title, then the check item in that
    // menu. kPlain and kMarked follow the same order, so the three lists must change together.
    return {f.Bcheck->text(), f.Mgen->title(), f.Mcheck->text()};
}
const QStringList kPlain = {"Проверить", "Генерация", "Проверить"};
// Each caption here is its entry in kPlain with "* " in front. Comparing all three at once also
// catches a mark that reaches only some of the captions.
const QStringList kMarked = {"* Проверить", "* Генерация", "* Проверить"};

// The name of the control that has the keyboard focus (a combo box for its edit).
QString FocusName() {
    // In an editable combo box the focus sits on its inner line edit, so one step up to the parent
    // gives the name a test knows. With no focused widget the result is an empty string.
    QWidget* w = QApplication::focusWidget();
    if (w && qobject_cast<QComboBox*>(w->parentWidget())) w = w->parentWidget();
    return w ? w->objectName() : QString();
}

// Clicks `w` through its window, as a person does.
void Click(QWidget* w) {
    // The event goes to the top-level window at the mapped centre of `w`, and Qt finds the widget
    // under that point. Focus therefore moves as it does for a real click, which a direct call on
    // the widget would not show.
    QWidget* window = w->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      w->mapTo(window, w->rect().center()));
}

// Keys to the window of `w`, which has the focus there.
void Keys(QWidget* w, Qt::Key key, int times = 1, Qt::KeyboardModifiers mods = {}) {
    // With `times` at 0 nothing is sent; PlaceCaret relies on this when `left` or `select` is 0.
    for (int i = 0; i < times; ++i) QTest::keyClick(w->window()->windowHandle(), key, mods);
}

// Types `text` through the window of `w`, one key a character.
void Type(QWidget* w, const QString& text) {
    // Each character travels as the event's text with no key code, so Cyrillic letters can be
    // typed as well. The loop runs over UTF-16 units, so a character outside the basic plane would
    // come as two events.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w->window()->windowHandle(), Qt::Key_unknown, QString(c),
                            {});
}

// Clicks a field and types `text` in place of all it holds.
void TypeInto(QLineEdit* field, const QString& text) {
    // The click must come first, since the keys go to whatever has the focus in the window. Ctrl+A
    // then selects the old text and the first typed character replaces it.
    Click(field);
    Keys(field, Qt::Key_A, 1, Qt::ControlModifier);
    Type(field, text);
    // A failed comparison here returns only from this helper; the calling test records the failure
    // but runs on.
    QCOMPARE(field->text(), text);
}

// Puts the link field's caret `left` characters before the end of the link,
// selecting `select` characters before it, by the keys.
void PlaceCaret(QLineEdit* field, int left, int select = 0) {
    Keys(field, Qt::Key_End);
    Keys(field, Qt::Key_Left, left);
    Keys(field, Qt::Key_Left, select, Qt::ShiftModifier);
}

// The link field's own menu in Russian, then a separator: its items' texts
// without their keys, whether on or off.
const QStringList kQtItems = {"&Отменить действие", "&Повторить действие", "-", "&Вырезать",
                              "&Копировать", "В&ставить", "Удалить", "-", "Выделить всё", "-"};
// Takes at most the first ten items, as many as kQtItems has, so what the program adds after them
// is compared apart with mid(kQtItems.size()).
QStringList QtPart(const QStringList& menu) {
    QStringList items;
    for (const QString& item : menu.mid(0, kQtItems.size()))
        items << item.section(u'\t', 0, 0).remove(" (off)");
    return items;
}

}  // namespace

// Qt Test runs each private slot as a test, while a slot ending in _data only fills the rows for
// the test of that name. Each test builds its own Fixture, so fields, marks and recorded messages
// do not carry over from one test or row to the next.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startUpState() {
        Fixture fx;
        TForm1& f = *fx.form;
        QCOMPARE(f.objectName(), QStringLiteral("Form1"));
        QCOMPARE(f.windowTitle(), QStringLiteral("Quorvant"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Quorvant"));
        QCOMPARE(f.centralWidget()->size(), QSize(405, 171));
        QCOMPARE(f.minimumSize(), f.maximumSize());  // the border does not resize
        QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!f.windowIcon().isNull());
        QVERIFY(!f.Fpad()->isVisible());
        QVERIFY(!f.Fabout()->isVisible());

        // The field is compared with the settings' own constant, so the form and the generator's
        // defaults cannot drift apart.
        QCOMPARE(f.Eurl->text(), QString::fromUtf8(qv::SettingsValues::kDefaultUrl));
        QVERIFY(f.Eurl->text().endsWith("/page@/image#.jpg"));
        QCOMPARE(f.Bfrom->toolTip(), QStringLiteral("Взять из буфера"));
        QVERIFY(f.Bfrom->font().bold());
        // Ties the matching fields of one counter together so that one loop checks both counters.
        // The symbol boxes' contents differ between the two and are compared after the loop.
        struct Group {
            QLineEdit *Estart, *Eend, *Estep;
            QComboBox *CBnum, *CBsim;
        };
        for (const Group& c : {Group{f.Estart1, f.Eend1, f.Estep1, f.CBnum1, f.CBsim1},
                               Group{f.Estart2, f.Eend2, f.Estep2, f.CBnum2, f.CBsim2}}) {
            QCOMPARE(c.Estart->text(), QStringLiteral("1"));
            QCOMPARE(c.Eend->text(), QStringLiteral("20"));
            QCOMPARE(c.Estep->text(), QStringLiteral("1"));
            QCOMPARE(c.CBnum->currentText(), QStringLiteral("1"));
            QCOMPARE(Items(c.CBnum), QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));
            for (QLineEdit* e : {c.Estart, c.Eend, c.Estep}) QCOMPARE(e->maxLength(), 6);
            QVERIFY(c.CBnum->isEditable() && c.CBsim->isEditable());
        }
        QCOMPARE(f.CBsim1->currentText(), QStringLiteral("@"));
        QCOMPARE(Items(f.CBsim1), QStringList({"@", "&"}));
        QCOMPARE(f.CBsim2->currentText(), QStringLiteral("#"));
        QCOMPARE(Items(f.CBsim2), QStringList({"#", "%"}));

        QVERIFY(!f.CBcount2->isChecked());
        QVERIFY(f.CBcount2->isEnabled());
        // The second group's state follows its switch, which is off at the start, although the
        // fields inside already hold their defaults.
        QVERIFY(!f.Gcount2->isEnabled());
        QVERIFY(f.Gcount1->isEnabled());
        QCOMPARE(f.Gcount1->title(), QStringLiteral("  Счетчик 1  "));
        QCOMPARE(f.Gcount2->title(), QStringLiteral("  Счетчик 2  "));
        // The fields are filled by now, and filling them at start-up must leave no change mark
        // behind.
        QCOMPARE(Captions(f), kPlain);

        QStringList menus;
        for (QAction* a : f.menuBar()->actions()) menus << a->text();
        QCOMPARE(menus, QStringList({"Генерация", "Справка", "Выход"}));
        QStringList gen, help;
        // A separator is written as "-" so that its place in the menu is part of the comparison.
        for (QAction* a : f.Mgen->actions()) gen << (a->isSeparator() ? "-" : a->text());
        for (QAction* a : f.Mhelp->actions()) help << (a->isSeparator() ? "-" : a->text());
        // The range patterns' window, after the menu's own items and a separator.
        QCOMPARE(gen, QStringList({"Проверить", "-", "В буфер", "В файл", "-", "Диапазоны…"}));
        // Items 0 to 3 are the check, a separator and the two outputs; from index 4 come the
        // second separator and the ranges item. Comparing the pointers shows that these are the
        // form's own members.
        QCOMPARE(f.Mgen->actions().mid(4), QList<QAction*>({f.N12, f.Mranges}));
        // Joins the two object names to check both in one comparison.
        QCOMPARE(f.N12->objectName() + f.Mranges->objectName(), QStringLiteral("N12Mranges"));
        QCOMPARE(help, QStringList({"Содержание", "-", "Домашняя страница", "О программе"}));
        QVERIFY(fx.shown.isEmpty());
    }

    // Every label and button shows its whole text in the font the program uses.
    void textsFit() {
        Fixture fx;
        for (QLabel* l : fx.form->findChildren<QLabel*>()) {
            // Outer spaces are left out of the measure, and a label may be filled exactly; the
            // buttons below must have at least one pixel to spare.
            const int needed = l->fontMetrics().horizontalAdvance(l->text().trimmed());
            QVERIFY2(needed <= l->width(), qPrintable(l->objectName()));
        }
        for (QPushButton* b : fx.form->findChildren<QPushButton*>()) {
            // The check button is measured with the change mark, its widest caption, since the
            // mark comes and goes while the button's width has to serve for both.
            const QString text = b == fx.form->Bcheck ? "* " + b->text() : b->text();
            const int needed = b->fontMetrics().horizontalAdvance(text);
            QVERIFY2(needed < b->width(), qPrintable(b->objectName()));
        }
    }

    void keyboardOrder() {
        Fixture fx;
        TForm1& f = *fx.form;
        // Tab moves the focus only in an active window, so the walk must not begin before the
        // window is active.
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        const QStringList first = {"Bfrom",  "Eurl",   "Estart1", "Eend1",
                                   "Estep1", "CBnum1", "CBsim1",  "CBcount2"};
        const QStringList second = {"Estart2", "Eend2", "Estep2", "CBnum2", "CBsim2"};
        const QStringList buttons = {"Bcheck", "Bgenf", "Bgenb", "Bexit"};
        // The starting widget counts as the first step, so `steps` names take one Tab press fewer.
        // The first walk has 8 fields, 4 buttons and the return to "Bfrom", which makes 13 names
        // from 12 presses.
        auto walk = [](int steps) {
            QStringList seen = {FocusName()};
            for (int i = 1; i < steps; ++i) {
                // The key goes to whichever widget has the focus at that moment, so each press
                // continues from where the last one led.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                seen << FocusName();
            }
            return seen;
        };
        // The switched-off group is passed over.
        QCOMPARE(walk(13), first + buttons + QStringList{"Bfrom"});
        f.CBcount2->setChecked(true);
        f.Bfrom->setFocus();
        // The five fields of the second group come between its switch and the buttons: 8 + 5 + 4
        // names and the return make 18.
        QCOMPARE(walk(18), first + second + buttons + QStringList{"Bfrom"});
    }

    // Enter and Return press the focused button, as Space does.
    void enterPressesTheButton_data() { ButtonKeyRows(); }
    void enterPressesTheButton() {
        QFETCH(int, key);
        Fixture fx;
        TForm1& f = *fx.form;
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.Bcheck->setFocus();
        QTest::keyClick(f.Bcheck, Qt::Key(key));
        // Exactly one message shows that the key pressed the button once; a key handled twice
        // would leave two.
        QCOMPARE(fx.shown.size(), 1);  // the preview
        QCOMPARE(fx.shown[0].text, Pages(1, 20, "\r\n", true));
        f.Bgenf->setFocus();
        QTest::keyClick(f.Bgenf, Qt::Key(key));
        QVERIFY(f.Fpad()->isVisible());
    }

    void editsMark_data() {
        QTest::addColumn<QString>("name");
        // These are object names, which the test looks up with findChild. Renaming a control in
        // the form without changing its row fails at the QVERIFY there.
        for (const char* n : {"Eurl", "Estart1", "Eend1", "Estep1", "CBnum1", "CBsim1", "Estart2",
                              "Eend2", "Estep2", "CBnum2", "CBsim2"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    void editsMark() {
        QFETCH(QString, name);
        Fixture fx;
        TForm1& f = *fx.form;
        // The second counter's fields take no keys while their group is off, so it is switched on
        // for every row. The switch itself sets the marks, hence the check that follows to clear
        // them.
        f.CBcount2->setChecked(true);
        f.Bcheck->click();  // the defaults pass: the marks go
        QCOMPARE(fx.shown.size(), 1);
        QCOMPARE(Captions(f), kPlain);

        QWidget* input = f.findChild<QWidget*>(name);
        QVERIFY(input);
        // The keys must go to the combo box's inner edit, where the caret and the text are.
        if (auto* combo = qobject_cast<QComboBox*>(input)) input = combo->lineEdit();
        QTest::keyClick(input, Qt::Key_End);
        QCOMPARE(Captions(f), kPlain);  // moving the caret is no edit
        // The digit lands at the end, for example "20" becomes "201" in Eend1. No check runs in
        // between, so the marks come from the edit alone, whatever the new value is worth.
        QTest::keyClicks(input, "1");
        QCOMPARE(Captions(f), kMarked);
    }

    void checkClearsMarksOnlyOnSuccess() {
        Fixture fx;
        TForm1& f = *fx.form;
        // A change made by the program marks the captions as typing does.
        f.Estep1->setText("0");
        QCOMPARE(Captions(f), kMarked);
        f.Bcheck->click();
        QCOMPARE(fx.shown.size(), 1);
        QCOMPARE(fx.shown[0].text, QStringLiteral("Неправильное значение ШАГА."));
        QCOMPARE(Captions(f), kMarked);

        // The step is still 0 here, so two fields are wrong at once, yet only one more message
        // appears.
        f.Estart1->setText("x");  // a conversion error ends the check too
        f.Bcheck->click();
        QCOMPARE(fx.shown.size(), 2);
        QCOMPARE(fx.shown[1].icon, QMessageBox::Critical);
        QCOMPARE(Captions(f), kMarked);

        // Both wrong values have to be mended before the check passes and the marks go.
        f.Estart1->setText("1");
        f.Estep1->setText("1");
        f.Bcheck->click();
        QCOMPARE(Captions(f), kPlain);
    }

    void switchMarksAndTogglesGroup() {
        Fixture fx;
        TForm1& f = *fx.form;
        // Aims 8 pixels from the left edge at mid-height, where the box itself is drawn; the
        // widget's centre depends on how wide the caption is.
        QTest::mouseClick(f.CBcount2, Qt::LeftButton, {}, QPoint(8, f.CBcount2->height() / 2));
        QVERIFY(f.CBcount2->isChecked());
        QVERIFY(f.Gcount2->isEnabled());
        QCOMPARE(Captions(f), kMarked);

        // Clears the marks first, so that their return below can only come from switching the
        // counter off.
        f.Bcheck->click();
        QCOMPARE(Captions(f), kPlain);
        QTest::mouseClick(f.CBcount2, Qt::LeftButton, {}, QPoint(8, f.CBcount2->height() / 2));
        QVERIFY(!f.CBcount2->isChecked());
        QVERIFY(!f.Gcount2->isEnabled());
        QCOMPARE(Captions(f), kMarked);
    }

    void pickFromListMarks() {
        Fixture fx;
        TForm1& f = *fx.form;
        QComboBox* sym = f.CBsim1;
        // The list starts at "@", so one Down reaches "&", and Return takes it and closes the
        // list.
        sym->showPopup();
        QTest::keyClick(sym->view(), Qt::Key_Down);
        QTest::keyClick(sym->view(), Qt::Key_Return);
        QCOMPARE(sym->currentText(), QStringLiteral("&"));
        QCOMPARE(Captions(f), kMarked);
        // The generator's accessor must see the picked entry too, not only the box's display.
        QCOMPARE(f.symbol1(), std::string("&"));
    }

    // A single-line field takes the first line of a multi-line paste, however
    // the text comes in; the rest of the field stays.
    void pasteTakesTheFirstLine_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("how");  // "button", "keys" or "menu"
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("expected");
        QTest::newRow(">> CR LF") << "Eurl"
                                  << "button"
                                  << "http://a/@\r\nhttp://b/@\r\n"
                                  << "http://a/@";
        QTest::newRow("Ctrl+V LF, into the middle") << "Eurl"
                                                    << "keys"
                                                    << "x/@\ny"
                                                    << "http://x/@.jpg";
        QTest::newRow("menu, lone CR") << "Eurl"
                                       << "menu"
                                       << "x/@\rnext"
                                       << "http://x/@.jpg";
        // The first line is empty here, so the paste only removes the selected "old". The text
        // after the break is not taken in its stead.
        QTest::newRow("break first: nothing") << "Eurl"
                                              << "keys"
                                              << "\r\nx"
                                              << "http://.jpg";
        // U+2028 stays in the field as an ordinary character; the cut comes at the CR LF after
        // "y".
        QTest::newRow("line separator is no break") << "Eurl"
                                                    << "keys"
                                                    << "x\u2028y\r\nz"
                                                    << "http://x\u2028y.jpg";
        // Only "12" may arrive. Joining the lines would give "123", which still looks like a
        // proper number.
        QTest::newRow("number field") << "Eend1"
                                      << "keys"
                                      << "12\r\n3"
                                      << "12";
        QTest::newRow("symbol box") << "CBsim1"
                                    << "menu"
                                    << "$\r\n"
                                    << "$";
    }
    void pasteTakesTheFirstLine() {
        QFETCH(QString, field);
        QFETCH(QString, how);
        QFETCH(QString, clip);
        QFETCH(QString, expected);
        Fixture fx;
        QWidget* w = fx.form->findChild<QWidget*>(field);
        auto* combo = qobject_cast<QComboBox*>(w);
        // A name that finds no control leaves `edit` null through both casts, and the QVERIFY
        // after it stops the row.
        QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(w);
        QVERIFY(edit);
        if (field == "Eurl" && how != "button") {
            edit->setText("http://old.jpg");  // the paste replaces "old"
            edit->setSelection(7, 3);
        } else {
            // The button row and the other fields start fully selected, so the pasted line becomes
            // the whole text.
            edit->selectAll();
        }
        QGuiApplication::clipboard()->setText(clip);
        if (how == "button") {
            fx.form->Bfrom->click();
        } else if (how == "keys") {
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            // The field's own menu item, known by its shortcut.
            std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
            // The menu's words are translated, so the item is found by the shortcut that follows
            // the tab in its text. NativeText matters, because the menu spells the shortcut the
            // platform's way.
            const QString keys =
                QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
            QAction* paste = nullptr;
            for (QAction* a : menu->actions())
                if (a->text().endsWith("\t" + keys)) paste = a;
            QVERIFY(paste);
            paste->trigger();
        }
        QCOMPARE(edit->text(), expected);
        QCOMPARE(Captions(*fx.form), kMarked);
    }

    // Qt's own texts are Russian too: its translation is loaded at start-up.
    void qtTextsInRussian() {
        Fixture fx;
        // The caller owns the menu that Qt returns here, so the unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(fx.form->Eurl->createStandardContextMenu());
        QStringList items;
        // Cuts each text at the tab to drop the shortcut. A separator has no text and stays in the
        // list as an empty string.
        for (QAction* a : menu->actions()) items << a->text().section(u'\t', 0, 0);
        QCOMPARE(items, QStringList({"&Отменить действие", "&Повторить действие", "", "&Вырезать",
                                     "&Копировать", "В&ставить", "Удалить", "", "Выделить всё"}));
    }

    // The numbers of a link made into the two counters from the link field's
    // menu; then the list made of them; then Ctrl+Z in the field takes each
    // change of the link back.
    void countersFromTheLink() {
        Fixture fx;
        TForm1& f = *fx.form;
        QVERIFY(QTest::qWaitForWindowActive(&f));
        const QString link = "http://h/gallery/0042/img_0007.jpg";
        TypeInto(f.Eurl, link);
        // The menu is opened at this one point each time; which number is meant depends on the
        // caret that was placed before.
        const QPoint inField = f.Eurl->rect().center();

        // The caret after ".jpg": no number there.
        QStringList menu = ContextMenu(f.Eurl, inField);
        QCOMPARE(QtPart(menu), kQtItems);
        QCOMPARE(menu.mid(kQtItems.size()),
                 QStringList({"Сделать счетчиком 1 (off)", "Сделать счетчиком 2 (off)"}));
        QCOMPARE(f.Eurl->text(), link);

        // Between the 0 and the 4 of 0042.
        PlaceCaret(f.Eurl, int(link.size() - link.indexOf("0042") - 2));
        bool chosen = false;
        menu = ContextMenu(f.Eurl, inField, "Mcounter1", &chosen);
        QCOMPARE(QtPart(menu), kQtItems);
        QCOMPARE(menu.mid(kQtItems.size()),
                 QStringList({"Сделать счетчиком 1", "Сделать счетчиком 2"}));
        QVERIFY(chosen);
        QCOMPARE(f.Eurl->text(), "http://h/gallery/@/img_0007.jpg");
        // The start loses its leading zeros and the digit count keeps the width: 42 at 4 digits is
        // written as 0042 again.
        QCOMPARE(f.Estart1->text(), "42");
        QCOMPARE(f.CBnum1->currentText(), "4");
        QVERIFY(!f.CBcount2->isChecked());
        QCOMPARE(Captions(f), kMarked);
        QVERIFY(fx.shown.isEmpty());

        // A check clears the marks, to see them come back.
        TypeInto(f.Eend1, "43");
        Click(f.Bcheck);
        QCOMPARE(fx.shown.size(), 1);
        // Empties the record so that the isEmpty() check after generating speaks only of what came
        // later.
        fx.shown.clear();
        QCOMPARE(Captions(f), kPlain);

        // At the end of 0007; the second counter goes on.
        Click(f.Eurl);
        PlaceCaret(f.Eurl, 4);
        ContextMenu(f.Eurl, inField, "Mcounter2", &chosen);
        QVERIFY(chosen);
        QCOMPARE(f.Eurl->text(), "http://h/gallery/@/img_#.jpg");
        QCOMPARE(f.Estart2->text(), "7");
        QCOMPARE(f.CBnum2->currentText(), "4");
        // "4" is the fourth entry, at index 3. The text alone would also match if it had merely
        // been put in the edit part.
        QCOMPARE(f.CBnum2->currentIndex(), 3);  // picked from the list
        QVERIFY(f.CBcount2->isChecked());
        QVERIFY(f.Gcount2->isEnabled());
        QCOMPARE(Captions(f), kMarked);

        TypeInto(f.Eend2, "9");
        Click(f.Bgenf);
        QVERIFY(fx.shown.isEmpty());
        // The first counter is the outer loop: 42 and 43, each with 7 to 9, make 2 × 3 = 6 lines.
        QCOMPARE(fx.read(fx.listPath()),
                 QByteArray("http://h/gallery/0042/img_0007.jpg\r\n"
                            "http://h/gallery/0042/img_0008.jpg\r\n"
                            "http://h/gallery/0042/img_0009.jpg\r\n"
                            "http://h/gallery/0043/img_0007.jpg\r\n"
                            "http://h/gallery/0043/img_0008.jpg\r\n"
                            "http://h/gallery/0043/img_0009.jpg\r\n"));

        // Each change of the link is an undo step of its own, apart from the typing.
        f.activateWindow();
        // Generating to a file brings up the list window, so the main window must be active again
        // before it is clicked and given keys.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        Click(f.Eurl);
        Keys(f.Eurl, Qt::Key_Z, 1, Qt::ControlModifier);
        QCOMPARE(f.Eurl->text(), "http://h/gallery/@/img_0007.jpg");
        // The second undo must end at the full typed link. If the change had merged with the
        // typing, one step would take away both.
        Keys(f.Eurl, Qt::Key_Z, 1, Qt::ControlModifier);
        QCOMPARE(f.Eurl->text(), link);
        // The other fields are edits of their own.
        QCOMPARE(f.Estart1->text(), "42");
        QCOMPARE(f.Estart2->text(), "7");
    }

    // Where a number can be taken, and where it is refused with the reason.
    void counterFromANumber_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("left");    // the caret this far before the end
        QTest::addColumn<int>("select");  // and this many characters before it selected
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("want");  // the link after
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("digits");
        // Empty when the number is taken; otherwise the exact text of the refusal. In the refused
        // rows `want`, `start` and `digits` are the values from before the choice.
        QTest::addColumn<QString>("message");
        // Only the selected "15" is replaced, not the whole run of eight digits. It has no leading
        // zero, so the digit count is 1 although two characters were taken.
        QTest::newRow("part of a date selected")
            << "http://h/20240115.jpg" << 4 << 2 << "Mcounter1"
            << "http://h/202401@.jpg"
            << "15"
            << "1"
            << "";
        // Five characters from the end is between the 1 and the 2 of "012". The Cyrillic letters
        // take two bytes each in UTF-8, so mixing up character and byte positions would cut the
        // link elsewhere. The leading zero makes the width 3.
        QTest::newRow("after letters of two bytes")
            << "http://пример.рф/фото012.jpg" << 5 << 0 << "Mcounter2"
            << "http://пример.рф/фото#.jpg"
            << "12"
            << "3"
            << "";
        // The caret stands between "12" and "#", so the number is found but touches the symbol of
        // the counter asked for. Start and digits stay at the default 1.
        QTest::newRow("touching a symbol")
            << "http://h/page@/image12#.jpg" << 5 << 0 << "Mcounter2"
            << "http://h/page@/image12#.jpg"
            << "1"
            << "1"
            << "Число 12 нельзя сделать счетчиком 2: вплотную к нему стоит символ счетчика 2 «#», и "
               "числа в ссылках слились бы в одно.";
        // The start fields hold at most 6 characters, one fewer than this number has. The caret
        // stays at the very end of the link, as `left` is 0.
        QTest::newRow("seven digits")
            << "http://h/1234567" << 0 << 0 << "Mcounter1"
            << "http://h/1234567"
            << "1"
            << "1"
            << "Число 1234567 нельзя сделать счетчиком 1: в поле «Начать с» помещается не больше 6 "
               "знаков.";
    }
    void counterFromANumber() {
        QFETCH(QString, link);
        QFETCH(int, left);
        QFETCH(int, select);
        QFETCH(QString, item);
        QFETCH(QString, want);
        QFETCH(QString, start);
        QFETCH(QString, digits);
        QFETCH(QString, message);
        Fixture fx;
        TForm1& f = *fx.form;
        QVERIFY(QTest::qWaitForWindowActive(&f));
        TypeInto(f.Eurl, link);
        PlaceCaret(f.Eurl, left, select);
        bool chosen = false;
        ContextMenu(f.Eurl, f.Eurl->rect().center(), item, &chosen);
        // Holds for the refused rows too: the item can be chosen, and the reason comes afterwards
        // as a message.
        QVERIFY(chosen);
        QCOMPARE(f.Eurl->text(), want);
        // The last character of the item's name, 1 or 2, picks the fields of the counter it fills.
        const QString n = item.right(1);
        QCOMPARE(f.findChild<QLineEdit*>("Estart" + n)->text(), start);
        QCOMPARE(f.findChild<QComboBox*>("CBnum" + n)->currentText(), digits);
        if (message.isEmpty()) {
            QVERIFY(fx.shown.isEmpty());
        } else {
            QCOMPARE(fx.shown.size(), 1);
            QCOMPARE(fx.shown[0].text, message);
            QCOMPARE(fx.shown[0].caption, QStringLiteral("Quorvant"));
            QCOMPARE(fx.shown[0].owner, &f);
            // A refused number must not switch the second counter on as a side effect.
            QVERIFY(!f.CBcount2->isChecked());
        }
    }

    // The generator reads the inputs as they stand, as UTF-8 texts.
    void settingsAreTheInputs() {
        Fixture fx;
        TForm1& f = *fx.form;
        f.Eurl->setText("http://пример.рф/@");
        // The box offers only 1 to 8, but its edit part takes other text, and that text is passed
        // on as it stands.
        f.CBnum1->setEditText("12");
        f.CBsim2->setEditText("№");
        // The accessor must return these very characters, with no conversion to a number on the
        // way.
        f.Eend2->setText("$1F");
        QCOMPARE(f.url(), std::string("http://пример.рф/@"));
        QCOMPARE(f.digits1(), std::string("12"));
        QCOMPARE(f.symbol2(), std::string("№"));
        QCOMPARE(f.end2(), std::string("$1F"));
        // The second counter's texts were readable above while it was off; secondOn() alone tells
        // whether it is in use.
        QVERIFY(!f.secondOn());
        f.CBcount2->setChecked(true);
        QVERIFY(f.secondOn());
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its definition visible there.
QUORVANT_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
