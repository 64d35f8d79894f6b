// What a screen reader is told about the windows and dialogs: the name of
// every control the keyboard reaches, the label it is read with, the
// descriptions, the order Tab takes, and the texts of the dialogs.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextEdit>

#include "Fixture.h"
#include "GenerationProgress.h"

using namespace qv::ui;
using namespace qv::ui::test;

namespace {

QAccessibleInterface* Acc(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

// The name a screen reader gives the control. Qt on Linux names a combo box
// by its current value and leaves its meaning to the label relation; the name
// it is given, which Windows shows, is its accessible name.
QString NameOf(QWidget* w) {
    if (qobject_cast<QComboBox*>(w)) return w->accessibleName();
    QAccessibleInterface* a = Acc(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// The control that has the focus when `w` has it: an editable combo box for
// its edit.
QWidget* Control(QWidget* w) {
    if (w && qobject_cast<QComboBox*>(w->parentWidget()) &&
        static_cast<QComboBox*>(w->parentWidget())->lineEdit() == w)
        return w->parentWidget();
    return w;
}

// Every control of `window` that Tab can reach when it is enabled, shown or not.
QList<QWidget*> Focusable(QWidget* window) {
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        QWidget* control = Control(w);
        if (!found.contains(control)) found << control;
    }
    return found;
}

QString Names(const QList<QWidget*>& widgets) {
    QStringList names;
    for (QWidget* w : widgets)
        names << QStringLiteral("%1 (%2): \"%3\"")
                     .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                          NameOf(w));
    return names.join(QStringLiteral("; "));
}

bool HasLetter(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isLetter(); });
}

bool IsRussian(const QString& s) {
    return std::any_of(s.begin(), s.end(),
                       [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

// The widgets whose accessible objects are named as the labels of `w`.
QList<QObject*> LabelsOf(QWidget* w) {
    QList<QObject*> labels;
    for (const auto& [iface, relation] : Acc(w)->relations(QAccessible::Label))
        labels << iface->object();
    return labels;
}

// The walk of Tab, pressed on `window`, from its focused control until it
// comes back to it, or `limit` steps.
QStringList TabWalk(QWidget* window, int limit) {
    QWidget* first = Control(window->focusWidget());
    QStringList seen = {first ? first->objectName() : QString()};
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        QWidget* now = Control(window->focusWidget());
        if (now == first) break;
        seen << (now ? now->objectName() : QString());
    }
    return seen;
}

struct Row {
    const char* window;  // "Form1", "Fpad" or "Fabout"
    const char* control;
    QString name;
    const char* label;  // the label it is read with, or nullptr
};

// Every control the keyboard reaches, window by window, in the order Tab
// takes (the second counter switched on).
const QList<Row>& Table() {
    static const QList<Row> rows = {
        {"Form1", "Bfrom", "Взять ссылку из буфера", nullptr},
        {"Form1", "Eurl", "Ссылка", "Lurl"},
        {"Form1", "Estart1", "Счетчик 1: начать с", "Lstart1"},
        {"Form1", "Eend1", "Счетчик 1: до", "Lend1"},
        {"Form1", "Estep1", "Счетчик 1: шаг", "Lstep1"},
        {"Form1", "CBnum1", "Счетчик 1: цифр", "Lnum1"},
        {"Form1", "CBsim1", "Счетчик 1: символ", "Lsim1"},
        {"Form1", "CBcount2", "Включить счетчик 2", nullptr},
        {"Form1", "Estart2", "Счетчик 2: начать с", "Lstart2"},
        {"Form1", "Eend2", "Счетчик 2: до", "Lend2"},
        {"Form1", "Estep2", "Счетчик 2: шаг", "Lstep2"},
        {"Form1", "CBnum2", "Счетчик 2: цифр", "Lnum2"},
        {"Form1", "CBsim2", "Счетчик 2: символ", "Lsim2"},
        {"Form1", "Bcheck", "Проверить", nullptr},
        {"Form1", "Bgenf", "В файл", nullptr},
        {"Form1", "Bgenb", "В буфер", nullptr},
        {"Form1", "Bexit", "Выход", nullptr},
        // The view's panel names a path, which is its description (below).
        {"Fpad", "Bexit", "Закрыть", nullptr},
        {"Fpad", "Mlist", "Список ссылок", nullptr},
        {"Fabout", "Bok", "OK", nullptr},
        {"Fabout", "LhomeN", kHomePage, "Lhome"},
    };
    return rows;
}

QWidget* WindowOf(const Fixture& fx, const QString& name) {
    if (name == "Fpad") return fx.form->Fpad();
    if (name == "Fabout") return fx.form->Fabout();
    return fx.form.get();
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QAccessible::setActive(true); }

    void controls_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        for (const Row& r : Table())
            QTest::addRow("%s %s", r.window, r.control)
                << QString::fromLatin1(r.window) << QString::fromLatin1(r.control) << r.name
                << QString::fromLatin1(r.label ? r.label : "");
    }
    // Each control's name, and the label a screen reader reads with it.
    void controls() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, label);
        Fixture fx;
        QWidget* win = WindowOf(fx, window);
        auto* w = win->findChild<QWidget*>(control);
        QVERIFY(w);
        QVERIFY(Focusable(win).contains(w));
        QCOMPARE(NameOf(w), name);
        QVERIFY(HasLetter(name));
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The edit, which has the focus for it, says the same.
            QCOMPARE(Acc(combo->lineEdit())->text(QAccessible::Name), name);
            QCOMPARE(combo->accessibleName(), name);
        }
        if (!label.isEmpty()) {
            auto* l = win->findChild<QLabel*>(label);
            QVERIFY(l);
            QCOMPARE(l->buddy(), w);
            QVERIFY2(LabelsOf(w).contains(l), qPrintable(l->text()));
        }
    }

    // No control the keyboard reaches is left out of the table, and no two in
    // one window share a name.
    void everyControlIsNamedOnce_data() {
        QTest::addColumn<QString>("window");
        for (const char* w : {"Form1", "Fpad", "Fabout"}) QTest::newRow(w) << w;
    }
    void everyControlIsNamedOnce() {
        QFETCH(QString, window);
        Fixture fx;
        QWidget* win = WindowOf(fx, window);
        QStringList listed;
        for (const Row& r : Table())
            if (window == r.window) listed << QString::fromLatin1(r.control);
        QStringList found;
        QStringList names;
        for (QWidget* w : Focusable(win)) {
            found << w->objectName();
            names << NameOf(w);
        }
        found.sort();
        listed.sort();
        QVERIFY2(found == listed, qPrintable(Names(Focusable(win))));
        names.removeDuplicates();
        QCOMPARE(names.size(), found.size());
    }

    // Tab visits the controls in the table's order, window by window, and
    // comes back to the first.
    void tabOrder_data() {
        QTest::addColumn<QString>("window");
        for (const char* w : {"Form1", "Fpad", "Fabout"}) QTest::newRow(w) << w;
    }
    void tabOrder() {
        QFETCH(QString, window);
        Fixture fx;
        fx.form->CBcount2->setChecked(true);
        QStringList want;
        for (const Row& r : Table())
            if (window == r.window) want << QString::fromLatin1(r.control);
        QStringList walked;
        if (window == "Fabout") {
            OnNextModal([&](QWidget* about) {
                QCOMPARE(about, fx.form->Fabout());
                walked = TabWalk(about, want.size() + 1);
            });
            fx.form->Mabout->trigger();
        } else {
            QWidget* win = WindowOf(fx, window);
            if (window == "Fpad") fx.form->Bgenf->click();
            QApplication::setActiveWindow(win);
            QVERIFY(QTest::qWaitForWindowActive(win));
            win->findChild<QWidget*>(want.first())->setFocus();
            walked = TabWalk(win, want.size() + 1);
        }
        QCOMPARE(walked, want);
    }

    // What a name cannot say: the number fields' range and forms, what the
    // other inputs are for.
    void descriptions_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("parts");
        const QStringList forms = {"999999", "$FFFFF", "$1F", "0x1F", "6 знаков"};
        for (const char* n : {"1", "2"}) {
            QTest::addRow("Estart%s", n)
                << QStringLiteral("Estart") + n << forms + QStringList{"от 0"};
            QTest::addRow("Eend%s", n)
                << QStringLiteral("Eend") + n << forms + QStringList{"больше первого"};
            QTest::addRow("Estep%s", n)
                << QStringLiteral("Estep") + n << forms + QStringList{"от 1"};
            QTest::addRow("CBnum%s", n)
                << QStringLiteral("CBnum") + n << QStringList{"нул", "от 1 до 8"};
            QTest::addRow("CBsim%s", n) << QStringLiteral("CBsim") + n << QStringList{"ссылк"};
        }
        QTest::newRow("Eurl") << "Eurl" << QStringList{"http://", "ftp://"};
    }
    void descriptions() {
        QFETCH(QString, control);
        QFETCH(QStringList, parts);
        Fixture fx;
        auto* w = fx.form->findChild<QWidget*>(control);
        QVERIFY(w);
        const QString d = Acc(w)->text(QAccessible::Description);
        for (const QString& part : parts) QVERIFY2(d.contains(part), qPrintable(d));
        if (auto* combo = qobject_cast<QComboBox*>(w))
            QCOMPARE(Acc(combo->lineEdit())->text(QAccessible::Description), d);
    }

    // The list view tells the working file's path, as its panel shows it.
    void listViewTellsThePath() {
        Fixture fx;
        fx.form->Bgenf->click();
        TFpad* pad = fx.pad();
        QVERIFY(pad->isVisible());
        QCOMPARE(Acc(pad->Mlist)->text(QAccessible::Description),
                 QDir::toNativeSeparators(fx.listPath()));
        QCOMPARE(pad->Plist->text().trimmed(), QDir::toNativeSeparators(fx.listPath()));
    }

    // The check button's name tells its change mark.
    // The items the window adds to the link field's menu are read by their
    // texts, as Qt's own items are.
    void linkMenuItemsAreNamed() {
        Fixture fx;
        QStringList read;
        ContextMenu(fx.form->Eurl, fx.form->Eurl->rect().center(), QString(), nullptr,
                    [&read](QMenu* menu) {
                        QAccessibleInterface* a = Acc(menu);
                        for (int i = 0; a && i < a->childCount(); ++i) {
                            QAccessibleInterface* item = a->child(i);
                            if (item->role() == QAccessible::MenuItem)
                                read << item->text(QAccessible::Name);
                        }
                    });
        QCOMPARE(read.mid(read.size() - 2),
                 QStringList({"Сделать счетчиком 1", "Сделать счетчиком 2"}));
    }

    void checkButtonTellsTheMark() {
        Fixture fx;
        QApplication::setActiveWindow(fx.form.get());
        QVERIFY(QTest::qWaitForWindowActive(fx.form.get()));
        fx.form->Estart1->setFocus();
        QTest::keyClick(fx.form->windowHandle(), Qt::Key_2);
        QCOMPARE(fx.form->Bcheck->text(), QStringLiteral("* Проверить"));
        QCOMPARE(NameOf(fx.form->Bcheck), QStringLiteral("Проверить, настройки изменены"));
        fx.form->Estart1->setText("1");
        QTest::mouseClick(fx.form->Bcheck, Qt::LeftButton);
        QCOMPARE(fx.form->Bcheck->text(), QStringLiteral("Проверить"));
        QCOMPARE(NameOf(fx.form->Bcheck), QStringLiteral("Проверить"));
    }

    // The home page is a link a screen reader names by its address; the
    // keyboard reaches it and opens it, and so does the link's own action.
    void homePageLink() {
        Fixture fx;
        LinkLabel* link = fx.form->Fabout()->LhomeN;
        QAccessibleInterface* a = Acc(link);
        QCOMPARE(a->role(), QAccessible::Link);
        QCOMPARE(a->text(QAccessible::Name), kHomePage);
        QVERIFY(a->state().focusable);
        bool seen = false;
        OnNextModal([&](QWidget* about) {
            seen = true;
            QTest::keyClick(about->windowHandle(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), link);
            QVERIFY(a->state().focused);
            for (int key : {Qt::Key_Return, Qt::Key_Space})
                QTest::keyClick(about->windowHandle(), Qt::Key(key));
            QAccessibleActionInterface* action = a->actionInterface();
            QVERIFY(action);
            QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
            action->doAction(QAccessibleActionInterface::pressAction());
            // The window stays open: the link is not its default button.
            QVERIFY(about->isVisible());
        });
        fx.form->Mabout->trigger();
        QVERIFY(seen);
        QCOMPARE(fx.opened, QList<QUrl>(3, QUrl(kHomePage)));
    }

    // The message dialog and the message box carry their text as their
    // accessible description, which a screen reader reads when they open.
    void messagesAreRead_data() {
        QTest::addColumn<int>("kind");  // 0 check message, 1 error box, 2 error display
        QTest::addColumn<QString>("text");
        QTest::newRow("check message") << 0 << "Неправильное значение ШАГА.";
        QTest::newRow("error box") << 1 << "Не найден файл справки help.chm!";
        QTest::newRow("error display") << 2 << "'x' is not a valid integer value.";
    }
    void messagesAreRead() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        Fixture fx;
        Messages::captureInto(nullptr);
        bool seen = false;
        OnNextModal([&](QWidget* modal) {
            seen = true;
            QAccessibleInterface* a = Acc(modal);
            QCOMPARE(a->role(), kind == 0 ? QAccessible::Dialog : QAccessible::AlertMessage);
            QCOMPARE(a->text(QAccessible::Name), kind == 1 ? "Ошибка" : "Quorvant");
            QCOMPARE(a->text(QAccessible::Description), text);
            if (auto* view = modal->findChild<QTextEdit*>("Text")) {
                QCOMPARE(Acc(view)->text(QAccessible::Name), QStringLiteral("Текст сообщения"));
                QCOMPARE(Acc(view)->text(QAccessible::Value), text);
            }
            const QList<QWidget*> controls = Focusable(modal);
            QCOMPARE(controls.size(), 1);
            QCOMPARE(NameOf(controls[0]), QStringLiteral("OK"));
            QTest::keyClick(modal->windowHandle(), Qt::Key_Return);
        });
        if (kind == 0) {
            fx.form->Estep1->setText("0");
            QTest::mouseClick(fx.form->Bcheck, Qt::LeftButton);
        } else if (kind == 1) {
            fx.form->Mcont->trigger();
        } else {
            fx.form->Estart1->setText("x");
            QTest::mouseClick(fx.form->Bcheck, Qt::LeftButton);
        }
        QVERIFY(seen);
    }

    // The progress dialog's bar is read with its label and tells its value.
    void progressIsRead() {
        Fixture fx;
        TForm1& f = *fx.form;
        f.Eurl->setText("http://h/@#");
        f.Eend1->setText("5000");
        f.CBcount2->setChecked(true);
        f.Eend2->setText("1000");  // 5,000,000 lines
        GenerationProgress::setShowAfter(0);
        bool seen = false;
        OnNextModal([&](QWidget* modal) {
            auto* progress = qobject_cast<QProgressDialog*>(modal);
            QVERIFY(progress);
            seen = true;
            auto* bar = progress->findChild<QProgressBar*>();
            auto* label = progress->findChild<QLabel*>();
            QVERIFY(bar && label);
            QCOMPARE(Acc(bar)->role(), QAccessible::ProgressBar);
            QCOMPARE(Acc(bar)->text(QAccessible::Name), QStringLiteral("Создание списка…"));
            QVERIFY(LabelsOf(bar).contains(label));
            QAccessibleValueInterface* value = Acc(bar)->valueInterface();
            QVERIFY(value);
            QCOMPARE(value->maximumValue().toInt(), bar->maximum());
            QCOMPARE(value->currentValue().toInt(), bar->value());
            const QList<QWidget*> controls = Focusable(progress);
            QCOMPARE(controls.size(), 1);
            QCOMPARE(NameOf(controls[0]), QStringLiteral("Отмена"));
            QTest::mouseClick(controls[0], Qt::LeftButton);
        });
        f.Bgenf->click();
        GenerationProgress::setShowAfter(300);
        QVERIFY(seen);
    }

    // The save dialog: every control the keyboard reaches has a Russian name
    // of its own, and the fields are read with their labels.
    void saveDialog() {
        Fixture fx;
        fx.form->Bgenf->click();
        bool seen = false;
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            seen = true;
            const QList<QWidget*> controls = Focusable(dialog);
            QVERIFY(controls.size() >= 8);
            QStringList names;
            for (QWidget* w : controls) {
                const QString name = NameOf(w);
                QVERIFY2(IsRussian(name), qPrintable(Names(controls)));
                names << name;
            }
            names.removeDuplicates();
            QVERIFY2(names.size() == controls.size(), qPrintable(Names(controls)));
            for (const char* field : {"fileNameEdit", "fileTypeCombo", "lookInCombo"}) {
                auto* w = dialog->findChild<QWidget*>(field);
                QVERIFY(w);
                QVERIFY2(!LabelsOf(w).isEmpty(), field);
            }
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        });
        fx.pad()->N6->trigger();
        QVERIFY(seen);
    }
};

QUORVANT_TEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
