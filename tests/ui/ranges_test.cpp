// The range patterns' window: opened from the main window's menu, the count,
// the refusal and the first and last links as the user types, and its lists
// through the main window's road, against the command line's bytes.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QWindow>
#include <utility>

#include "Fixture.h"
#include "GenerationProgress.h"
#include "ListView.h"
#include "Ranges.h"
#include "quorvant/glob.h"

using namespace qv::ui;
using namespace qv::ui::test;

namespace {

// The main window's captions that carry the change marks.
QStringList Captions(const TForm1& f) {
    return {f.Bcheck->text(), f.Mgen->title(), f.Mcheck->text()};
}

// Clicks "Генерация" in the menu bar and then `item` in its menu, through
// their windows.
void FromGenMenu(TForm1* form, QAction* item) {
    QMenuBar* bar = form->menuBar();
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                      bar->mapTo(form, bar->actionGeometry(form->Mgen->menuAction()).center()));
    QTRY_VERIFY(form->Mgen->isVisible());
    QTest::mouseClick(form->Mgen->windowHandle(), Qt::LeftButton, {},
                      form->Mgen->actionGeometry(item).center());
    QTRY_VERIFY(!form->Mgen->isVisible());
}

// The window opened from the menu, its field focused and empty.
TFranges* Open(Fixture& fx) {
    FromGenMenu(fx.form.get(), fx.form->Mranges);
    TFranges* w = fx.form->Franges();
    if (!QTest::qWaitForWindowActive(w)) return nullptr;
    return w;
}

// Replaces the field's text by `pattern`, typed key by key through the
// window; then waits for what it shows to be of that text.
void TypePattern(TFranges* w, const QString& pattern) {
    QTest::keyClick(w->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->windowHandle(), Qt::Key_Delete);
    for (QChar c : pattern) QTest::keyClick(w->windowHandle(), c.toLatin1());
    QCOMPARE(w->Epattern->text(), pattern);
    QTRY_VERIFY(!w->reckoning());
}

// The list `pattern` makes, each line ended by CR LF, as the command line
// writes it with --crlf; and its message on standard error.
struct Cli {
    QByteArray out, err;
    int status;
};
Cli RunCli(const QString& pattern) {
    QProcess p;
    p.start(QStringLiteral(QUORVANT_GEN), {"--glob", pattern, "--crlf"});
    p.waitForFinished(60000);
    return {p.readAllStandardOutput(), p.readAllStandardError(), p.exitCode()};
}

// "1 234": thousands apart by no-break spaces.
QString Grouped(const char* digits) {
    return QString::fromLatin1(digits).replace(u' ', u'\u00A0');
}

// The window's controls a test reads, each with the name a screen reader says.
QList<std::pair<QWidget*, QString>> Controls(TFranges* w) {
    return {{w->Epattern, "Шаблон"},          {w->Mrefusal, "Почему шаблон не принят"},
            {w->Efirst, "Первая ссылка"},     {w->Elast, "Последняя ссылка"},
            {w->Bgenf, "В файл"},             {w->Bgenb, "В буфер"},
            {w->Bexit, "Закрыть"}};
}

}  // namespace

class RangesTest : public QObject {
    Q_OBJECT
private slots:
    void opensFromTheMenu() {
        Fixture fx;
        TFranges* w = Open(fx);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Quorvant - Диапазоны"));
        QCOMPARE(w->parentWidget(), fx.form.get());
        QVERIFY(!w->isModal());
        QCOMPARE(QApplication::focusWidget(), w->Epattern);
        QCOMPARE(w->LcountN->text(), QStringLiteral("Ссылок: —"));
        QVERIFY(!w->Bgenf->isEnabled() && !w->Bgenb->isEnabled());
        // Named for screen readers; Tab goes through them in order.
        TypePattern(w, QStringLiteral("h[1-2]"));
        for (const auto& [widget, name] : Controls(w)) {
            QVERIFY(!widget->objectName().isEmpty());
            QCOMPARE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name);
            QCOMPARE(QApplication::focusWidget(), widget);
            QTest::keyClick(w->windowHandle(), Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), w->Epattern);
        QCOMPARE(w->Lpattern->buddy(), w->Epattern);
        QCOMPARE(w->Lfirst->buddy(), w->Efirst);
        QCOMPARE(w->Llast->buddy(), w->Elast);
        // The main window is usable beside it, and Esc closes it.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QCOMPARE(Captions(*fx.form), QStringList({"Проверить", "Генерация", "Проверить"}));
    }

    // The count (64-bit, grouped), the first and last links, as typed;
    // patterns far too long to write are counted all the same.
    void countsAsTyped_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("writable");
        QTest::newRow("letters and a set")
            << "http://h/[a-c]/{x,yy}.jpg" << "6" << "http://h/a/x.jpg" << "http://h/c/yy.jpg"
            << true;
        QTest::newRow("no group") << "http://h/" << "1" << "http://h/" << "http://h/" << true;
        QTest::newRow("10^12") << "http://h/[1-1000000]/[000001-1000000]"
                               << "1 000 000 000 000" << "http://h/1/000001"
                               << "http://h/1000000/1000000" << true;
        QTest::newRow("descending, back-reference")
            << "p[10-1:3]/i[=1].jpg" << "4" << "p10/i10.jpg" << "p1/i1.jpg" << true;
        QTest::newRow("10^15") << "[1-1000000000000000]" << "1 000 000 000 000 000" << "1"
                               << "1000000000000000" << true;
        // Lines of at least 3 bytes: their bytes pass 64 bits. Counted, never written.
        QTest::newRow("2^64 - 1 lines")
            << "[0-18446744073709551614]" << "18 446 744 073 709 551 615" << "" << "" << false;
        QTest::newRow("bytes past 64 bits")
            << "[1-4000000000][1-4000000000]" << "16 000 000 000 000 000 000" << "" << ""
            << false;
    }
    void countsAsTyped() {
        QFETCH(QString, pattern);
        QFETCH(QString, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, writable);
        Fixture fx;
        TFranges* w = Open(fx);
        QVERIFY(w);
        TypePattern(w, pattern);
        QCOMPARE(w->LcountN->text(), "Ссылок: " + Grouped(qPrintable(count)));
        QCOMPARE(w->Efirst->text(), first);
        QCOMPARE(w->Elast->text(), last);
        QCOMPARE(w->Bgenf->isEnabled(), writable);
        QCOMPARE(w->Bgenb->isEnabled(), writable);
        QCOMPARE(w->Mrefusal->toPlainText().isEmpty(), writable);
        if (!writable) QVERIFY(w->Mrefusal->toPlainText().contains("18446744073709551615 байт"));
        // The main window's settings are no part of it.
        QCOMPARE(Captions(*fx.form), QStringList({"Проверить", "Генерация", "Проверить"}));
    }

    // A link of thousands of characters is laid out in part while its field
    // has no focus, and is whole in it once the user goes there: selected and
    // copied, the link goes whole.
    void longLinkIsWholeInItsField() {
        Fixture fx;
        TFranges* w = Open(fx);
        QVERIFY(w);
        const QString stem = "http://h/" + QString(3000, u'x') + "/";
        QGuiApplication::clipboard()->setText(stem + "[1-2]");
        QTest::keyClick(w->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(!w->reckoning());
        QCOMPARE(w->LcountN->text(), QStringLiteral("Ссылок: 2"));
        QCOMPARE(w->Elast->link(), stem + "2");
        QCOMPARE(w->Elast->text(), (stem + "2").left(LinkField::kShown));
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                          w->Elast->mapTo(w, w->Elast->rect().center()));
        QTRY_VERIFY(w->Elast->hasFocus());
        QCOMPARE(w->Elast->text(), stem + "2");
        QTest::keyClick(w->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->windowHandle(), Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), stem + "2");
        // A new link while it has the focus is whole at once.
        w->Epattern->setFocus();
        QTest::keyClick(w->windowHandle(), Qt::Key_End);
        QTest::keyClick(w->windowHandle(), Qt::Key_Left);
        QTest::keyClick(w->windowHandle(), Qt::Key_Backspace);
        QTest::keyClick(w->windowHandle(), Qt::Key_3);
        QTRY_VERIFY(!w->reckoning());
        QCOMPARE(w->Elast->text(), (stem + "3").left(LinkField::kShown));
        QCOMPARE(w->Elast->link(), stem + "3");
    }

    // A refused pattern: the command line's very message under the field,
    // its caret under the place; nothing to write.
    void refusal_data() {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("step 0") << "http://h/[1-5:0].jpg";
        QTest::newRow("unclosed") << "http://h/{a,b";
        QTest::newRow("2^64 values") << "[0-18446744073709551615]";
        QTest::newRow("back-reference") << "x[=3]";
    }
    void refusal() {
        QFETCH(QString, pattern);
        const Cli cli = RunCli(pattern);
        QCOMPARE(cli.status, 1);
        QVERIFY(cli.out.isEmpty());
        Fixture fx;
        TFranges* w = Open(fx);
        QVERIFY(w);
        TypePattern(w, QStringLiteral("http://h/[1-2]"));  // a list first, then none
        QVERIFY(w->Bgenf->isEnabled());
        TypePattern(w, pattern);
        QCOMPARE(w->Mrefusal->toPlainText() + "\n", QString::fromUtf8(cli.err));
        const QStringList lines = w->Mrefusal->toPlainText().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1], pattern);
        const int position = lines[0].section("(позиция ", 1).section(')', 0, 0).toInt();
        QCOMPARE(lines[2], QString(position - 1, u' ') + '^');
        QCOMPARE(w->LcountN->text(), QStringLiteral("Ссылок: —"));
        QVERIFY(w->Efirst->text().isEmpty() && w->Elast->text().isEmpty());
        QVERIFY(!w->Bgenf->isEnabled() && !w->Bgenb->isEnabled());
        // Mended, the message goes.
        QTest::keyClick(w->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        for (char c : QByteArray("h[1-2]")) QTest::keyClick(w->windowHandle(), c);
        QTRY_VERIFY(!w->reckoning());
        QVERIFY(w->Mrefusal->toPlainText().isEmpty());
        QCOMPARE(w->LcountN->text(), QStringLiteral("Ссылок: 2"));
    }

    // "В файл >>": the command line's bytes in list.txt, and the list window
    // showing them; the main window's marks as they were.
    void toFile() {
        const QString pattern = QStringLiteral("http://h/[a-c]/{x,yy}[08-10].jpg");
        const Cli cli = RunCli(pattern);
        QCOMPARE(cli.status, 0);
        Fixture fx;
        TFranges* w = Open(fx);
        QVERIFY(w);
        TypePattern(w, pattern);
        QCOMPARE(w->LcountN->text(), QStringLiteral("Ссылок: 18"));
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                          w->Bgenf->mapTo(w, w->Bgenf->rect().center()));
        QCOMPARE(fx.read(fx.listPath()), cli.out);
        TFpad* pad = fx.pad();
        QTRY_VERIFY(pad->isVisible());
        // The view's lines, joined by LF.
        QString lines = QString::fromUtf8(cli.out).replace("\r\n", "\n");
        lines.chop(1);
        QCOMPARE(pad->Mlist->toPlainText(), lines);
        QCOMPARE(pad->Mlist->lineCount(), uint64_t(18));
        QVERIFY(fx.shown.isEmpty());
        QCOMPARE(Captions(*fx.form), QStringList({"Проверить", "Генерация", "Проверить"}));
        // The counters' list takes the road as before, after the pattern's.
        fx.form->Bgenf->click();
        QCOMPARE(fx.read(fx.listPath()), Pages(1, 20, "\r\n").toUtf8());
        QCOMPARE(pad->Mlist->toPlainText(), Pages(1, 20, "\n", true));
    }

    // "В буфер >>": the whole list on the clipboard, as "Копировать Все"
    // leaves it; the list window stays hidden.
    void toClipboard() {
        const QString pattern = QStringLiteral("ftp://h/{a,b,c}/[1-3]/[y-z]");
        const Cli cli = RunCli(pattern);
        Fixture fx;
        TFranges* w = Open(fx);
        QVERIFY(w);
        TypePattern(w, pattern);
        w->Bgenb->setFocus();
        QTest::keyClick(w->windowHandle(), Qt::Key_Space);
        QCOMPARE(fx.read(fx.listPath()), cli.out);
        QString whole = QString::fromUtf8(cli.out);
        whole.chop(2);
        QCOMPARE(fx.clipboard(), whole);
        QVERIFY(!fx.pad()->isVisible());
        QVERIFY(w->isVisible());
    }

    // A list too long to wait for: the progress dialog's cancel leaves
    // list.txt as it was and shows nothing; the count and the list's ends
    // were there at once, and the list window reads the list's last line.
    void cancelLeavesTheFile() {
        Fixture fx;
        fx.write(fx.listPath(), "as it was\r\n");
        TFranges* w = Open(fx);
        QVERIFY(w);
        const QString pattern = QStringLiteral("http://h/[1-1000000]/[1-1000000].jpg");
        TypePattern(w, pattern);
        QCOMPARE(w->LcountN->text(), "Ссылок: " + Grouped("1 000 000 000 000"));
        QCOMPARE(w->Elast->text(), QStringLiteral("http://h/1000000/1000000.jpg"));
        GenerationProgress::setShowAfter(0);
        bool cancelled = false;
        OnNextModal([&](QWidget* modal) {
            auto* progress = qobject_cast<QProgressDialog*>(modal);
            QVERIFY(progress);
            QCOMPARE(progress->parentWidget(), w);
            auto* cancel = progress->findChild<QPushButton*>();
            QVERIFY(cancel);
            QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, {},
                              cancel->mapTo(progress, cancel->rect().center()));
            cancelled = true;
        });
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                          w->Bgenf->mapTo(w, w->Bgenf->rect().center()));
        GenerationProgress::setShowAfter(300);
        QVERIFY(cancelled);
        QCOMPARE(fx.read(fx.listPath()), QByteArray("as it was\r\n"));
        QVERIFY(!fx.pad()->isVisible());
        QVERIFY(fx.shown.isEmpty());
        // The list window over the pattern's list: its last line at once.
        ListView* view = fx.pad()->Mlist;
        view->openList(qv::ListModel::OfPattern(pattern.toStdString(), "\r\n"));
        fx.pad()->showList();
        QCOMPARE(view->lineCount(), uint64_t(1'000'000'000'000));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->caret().line, uint64_t(999'999'999'999));
        QCOMPARE(QString::fromStdString(view->document().lineBytes(view->caret().line)),
                 w->Elast->text());
    }

    // A file of values is read off the window's thread, which shows that it
    // is being read meanwhile; the newest text wins over one still being
    // read; a file that cannot be read is named.
    void fileOfValues() {
        Fixture fx;
        // Lines enough that reading them takes a while: on disk, not in /tmp.
        QTemporaryDir big(QStringLiteral("/var/tmp/ranges_test-XXXXXX"));
        QVERIFY(big.isValid());
        const QString names = big.filePath(QStringLiteral("names.txt"));
        {
            QFile f(names);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray block;
            for (int i = 0; i < 4'000'000; ++i) {
                block += "name" + QByteArray::number(i) + "\n";
                if (block.size() > (1 << 20)) f.write(std::exchange(block, {}));
            }
            f.write(block);
        }
        TFranges* w = Open(fx);
        QVERIFY(w);
        const QString two = "http://h/[<" + names + "]/[1-2]";
        w->Epattern->setText(two);
        QCOMPARE(w->LcountN->text(), QStringLiteral("Ссылок: считается…"));
        QVERIFY(w->reckoning() && !w->Bgenf->isEnabled() && !w->Bgenb->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!w->reckoning(), 60000);
        QCOMPARE(w->LcountN->text(), "Ссылок: " + Grouped("8 000 000"));
        QCOMPARE(w->Efirst->text(), QStringLiteral("http://h/name0/1"));
        QCOMPARE(w->Elast->text(), QStringLiteral("http://h/name3999999/2"));
        QVERIFY(w->Bgenf->isEnabled());

        // The file's pattern, then at once another: the other's count stays.
        w->Epattern->setText("http://h/[<" + names + "]/[1-3]");
        w->Epattern->setText(QStringLiteral("http://h/[1-7]"));
        QCOMPARE(w->LcountN->text(), QStringLiteral("Ссылок: 7"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->working(), 60000);
        QCoreApplication::processEvents();
        QCOMPARE(w->LcountN->text(), QStringLiteral("Ссылок: 7"));
        QCOMPARE(w->Elast->text(), QStringLiteral("http://h/7"));

        const QString missing = QStringLiteral("http://h/[<missing.txt]");
        TypePattern(w, missing);
        try {
            qv::GlobPattern p(missing.toStdString());
            QFAIL("the core took a missing file");
        } catch (const qv::GlobError& e) {
            QCOMPARE(w->Mrefusal->toPlainText(),
                     QString::fromStdString(qv::GlobErrorText(missing.toStdString(), e)));
        }
        QVERIFY(w->Mrefusal->toPlainText().contains("missing.txt"));
        QVERIFY(!w->Bgenf->isEnabled());
    }
};

QUORVANT_TEST_MAIN(RangesTest)
#include "ranges_test.moc"
