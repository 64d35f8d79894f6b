// The list window with lists of growing length: from the end of a generation
// to the painted list window (the list opened in the view over the list it
// showed before, the window shown and painted), and at the largest size
// Ctrl+End, a thumb drag, PgDn and a key typed in the middle, each painted;
// the program's anonymous memory. Last, a list of 20 lines after the largest.
//
//   gui_bench [runs] [--huge] [--line] [--wide] [--goto] [--find] [--ranges]   (QT_QPA_PLATFORM=offscreen, or under Xvfb)
// --huge adds 10^8 lines (about 4.5 GB in a scratch folder under /var/tmp,
// removed after); --line runs only the single line of 100 MiB, `runs` times;
// --wide only a list of 5,000-character links: keys, each painted, `runs`
// times each, and the CPU the idle program takes with the list shown and hidden;
// --goto only go to line 50,000,001 of a list of 10^8 lines (a list model,
// no file): from Return in the dialog to the view painted there, `runs` times.
// --find only the find over lists of 10^8 lines and more (list models, no
// file): Enter to the only hit, on the last line, selected and painted; keys
// in the view, each painted, with a mark on every line and while a count
// that reads every byte runs; `runs` times each.
// --ranges only the range patterns' window: the last key of a pattern to the
// window painted with its count and its first and last links, for patterns
// of 1 to 2^64 - 1 lines and a long one; and for a file of 10^6 values, the
// key to "считается…" painted and to the count painted; `runs` times each.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "FindBar.h"
#include "GoToLine.h"
#include "Messages.h"
#include "Ranges.h"
#include "Unit1.h"
#include "Unit2.h"
#include "quorvant/generator.h"
#include "quorvant/glob.h"
#include "quorvant/list_model.h"
#include "quorvant/output.h"

using namespace qv::ui;

namespace {

struct Case {
    const char* name;
    const char *end1, *end2;  // the second counter is on when end2 is set
    quint64 lines;
};

void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The key pressed and released in the view, and the view painted.
void Key(ListView* view, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &release);
    view->viewport()->repaint();
}

long RssAnonKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ')[0].toLong();
    return -1;
}

// The CPU time this process has taken, user and system, in milliseconds.
double CpuMs() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray all = stat.readAll();
    const QList<QByteArray> f = all.mid(all.lastIndexOf(')') + 2).split(' ');
    return (f[11].toDouble() + f[12].toDouble()) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU the program takes in `ms` of its event loop with nothing to do.
double IdleCpuMs(int ms) {
    const double before = CpuMs();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return CpuMs() - before;
}

// The list the window's settings make, as the view gets it after a generation.
qv::ListModel ListOf(const TForm1& form) {
    return qv::ListModel(*qv::Prepare(form, [](const std::string&) {}));
}

qint64 Timed(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1000;  // microseconds
}

// 1,000 links of 5,000 characters in the list window: each key pressed
// `runs` times, each press painted; then the program idle for 10 s with the
// list shown, and 10 s with it hidden.
int Wide(TForm1& form, int runs) {
    form.Eurl->setText(QStringLiteral("http://h/@/") + QString(5000 - 14, u'x') + QStringLiteral(".j"));
    form.Eend1->setText(QStringLiteral("1000"));
    form.CBcount2->setChecked(false);
    form.Bgenf->click();
    Settle();
    ListView* view = form.Fpad()->Mlist;
    view->setFocus();
    view->viewport()->repaint();
    if (view->lineCount() != 1000 || view->document().lineLength(0) < 4999) {
        std::fprintf(stderr, "the list window did not show the wide list\n");
        return 1;
    }
    struct Press {
        const char* name;
        ListView::Pos at;  // where the caret is put before each press
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
    };
    const Press presses[] = {
        {"x typed at a line's start", {10, 0}, Qt::Key_X, {}, QStringLiteral("x")},
        {"x typed mid-line", {10, 2500}, Qt::Key_X, {}, QStringLiteral("x")},
        {"Backspace mid-line", {10, 2500}, Qt::Key_Backspace, {}, {}},
        {"Right at a line's start", {10, 0}, Qt::Key_Right, {}, {}},
        {"Down mid-line", {10, 2500}, Qt::Key_Down, {}, {}},
        {"PgDn", {10, 0}, Qt::Key_PageDown, {}, {}},
        {"End", {10, 0}, Qt::Key_End, {}, {}},
    };
    std::printf("%-26s %9s %9s %9s   (ms, %d presses each of 1,000 links of 5,000 characters, "
                "each painted)\n",
                "key", "best", "median", "worst", runs);
    for (const Press& p : presses) {
        std::vector<qint64> times;
        for (int run = 0; run < runs; ++run) {
            view->setFirstLine(0);
            view->setCaret(p.at);
            Settle();
            view->viewport()->repaint();
            times.push_back(Timed([&] { Key(view, p.key, p.mods, p.text); }));
        }
        std::sort(times.begin(), times.end());
        std::printf("%-26s %9.2f %9.2f %9.2f\n", p.name, times.front() / 1000.0,
                    times[times.size() / 2] / 1000.0, times.back() / 1000.0);
    }
    view->setFirstLine(0);
    view->setCaret({10, 2500});
    Settle();
    const double shownMs = IdleCpuMs(10000);
    form.Fpad()->hide();
    Settle();
    const double hiddenMs = IdleCpuMs(10000);
    std::printf("idle CPU over 10 s: list shown %.0f ms (%.2f%% of a core), hidden %.0f ms (%.2f%%)\n",
                shownMs, shownMs / 100.0, hiddenMs, hiddenMs / 100.0);
    view->clear();
    QFile::remove(QStringLiteral("list.txt"));
    return 0;
}

// Go to line 50,000,001 of 10^8: Ctrl+G in the view, the number typed in the
// dialog; timed from Return to the list window painted at that line.
int GoTo(TForm1& form, int runs) {
    TFpad* pad = form.Fpad();
    ListView* view = pad->Mlist;
    view->openList(qv::ListModel(
        qv::Plan{"http://www.example.com/page@-#/image.jpg", {1, 100000, 1, 1, "@"},
                 {1, 1000, 1, 1, "#"}, true, "\r\n"}));
    pad->showList();
    Settle();
    view->setFocus();
    std::vector<qint64> times;
    for (int run = 0; run < runs; ++run) {
        view->setCaret({run % 2 ? uint64_t{99'999'999} : uint64_t{0}, 0});
        Settle();
        view->viewport()->repaint();
        QElapsedTimer clock;
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<GoToLineDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialog->Eline->setText(QStringLiteral("50000001"));
            answered = true;
            clock.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(dialog->Eline, &press);
        });
        Key(view, Qt::Key_G, Qt::ControlModifier);  // returns once the view is painted there
        const qint64 us = clock.nsecsElapsed() / 1000;
        if (!answered || view->caret() != ListView::Pos{50'000'000, 0} ||
            view->firstLine() != 50'000'000 - uint64_t(view->pageLines() / 2)) {
            std::fprintf(stderr, "go to line: the view is not at line 50,000,001\n");
            return 1;
        }
        times.push_back(us);
    }
    std::sort(times.begin(), times.end());
    std::printf("go to line 50,000,001 of 10^8, Return to painted: best %.2f ms, median %.2f ms, "
                "worst %.2f ms (%d runs, from the first and the last line in turn)\n",
                times.front() / 1000.0, times[times.size() / 2] / 1000.0, times.back() / 1000.0,
                runs);
    view->clear();
    return 0;
}

// The find: Enter in the find window to the only hit of 10^8 lines (the
// last line's) selected and painted; then keys in the view, each painted,
// with every line's hit marked, and while a count of 2·10^9 lines that reads
// every byte runs.
int Find(TForm1& form, int runs) {
    TFpad* pad = form.Fpad();
    ListView* view = pad->Mlist;
    FindBar* bar = pad->Ffind;
    view->openList(qv::ListModel(qv::Plan{"http://www.example.com/page@/image#.jpg",
                                          {1, 10000, 1, 1, "@"}, {1, 10000, 1, 1, "#"}, true,
                                          "\r\n"}));
    pad->showList();
    Settle();
    view->setFocus();
    Key(view, Qt::Key_F, Qt::ControlModifier);
    Settle();
    if (!bar->isVisible()) {
        std::fprintf(stderr, "find: Ctrl+F opened no find window\n");
        return 1;
    }
    // Waits in the window's event loop (as the program does) for `done`.
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        return done();
    };
    bar->Efind->setText(QStringLiteral("page10000/image10000"));
    if (!waitFor([&] { return !bar->searching(); })) return 1;
    const ListView::Pos hit{99'999'999, 23};
    std::vector<qint64> times;
    for (int run = 0; run < runs; ++run) {
        view->setCaret({0, 0});
        Settle();
        view->viewport()->repaint();
        times.push_back(Timed([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(bar->Efind, &press);
            waitFor([&] { return view->selectionStart() == hit; });
            view->viewport()->repaint();
        }));
        if (view->selectionStart() != hit) {
            std::fprintf(stderr, "find: the last line's hit was not selected\n");
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("find the only hit of 10^8 lines (the last line's), Enter to selected and painted: "
                "best %.2f ms, median %.2f ms, worst %.2f ms (%d runs); count %s\n",
                times.front() / 1000.0, times[times.size() / 2] / 1000.0, times.back() / 1000.0,
                runs, qPrintable(bar->Lfound->text()));

    // Keys in the view, each painted.
    const auto keys = [&](const char* what) {
        struct Press {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            QString text;
        };
        const Press presses[] = {{"PgDn", Qt::Key_PageDown, {}, {}},
                                 {"Down", Qt::Key_Down, {}, {}},
                                 {"x typed", Qt::Key_X, {}, QStringLiteral("x")},
                                 {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, {}}};
        for (const Press& p : presses) {
            std::vector<qint64> t;
            for (int run = 0; run < runs; ++run) {
                view->setCaret({uint64_t(run) * 1000, 0});
                Settle();
                view->viewport()->repaint();
                t.push_back(Timed([&] { Key(view, p.key, p.mods, p.text); }));
            }
            std::sort(t.begin(), t.end());
            std::printf("  %-9s best %.2f ms, median %.2f ms, worst %.2f ms   (%s)\n", p.name,
                        t.front() / 1000.0, t[t.size() / 2] / 1000.0, t.back() / 1000.0, what);
        }
    };
    bar->Efind->setText(QStringLiteral(".jpg"));
    if (!waitFor([&] { return !bar->searching() && !bar->Lfound->text().endsWith(u'…'); }))
        return 1;
    std::printf("keys in the view, each painted, %s on every line of 10^8:\n",
                qPrintable(bar->Lfound->text()));
    keys("a mark on every line");

    view->openList(qv::ListModel(
        qv::Plan{"http://h/page@/image@.jpg", {1, 2'000'000'000, 1, 1, "@"}, {}, false, "\r\n"}));
    bar->Efind->setText(QStringLiteral("9/image9"));
    QElapsedTimer counting;
    counting.start();
    waitFor([&] { return counting.elapsed() > 300; });
    std::printf("keys in the view, each painted, while a count of 2*10^9 lines that reads every "
                "byte runs (%s after 0.3 s):\n",
                qPrintable(bar->Lfound->text()));
    keys("count running");
    const bool stillCounting = bar->searching();
    std::printf("  the count still running after the keys: %s; %s\n", stillCounting ? "yes" : "no",
                qPrintable(bar->Lfound->text()));
    const qint64 stop = Timed([&] {
        bar->stopAndClose();
        Settle();
    });
    std::printf("  stopped and closed (what Esc does) in %.2f ms\n", stop / 1000.0);
    view->clear();
    return 0;
}

// The range patterns' window: the last key of each pattern, typed into its
// field, to the window painted; the count and the ends must be shown by then.
int Ranges(TForm1& form, int runs) {
    TFranges* w = form.Franges();
    w->showWindow();
    Settle();
    const auto waitShown = [&] {
        QElapsedTimer waited;
        waited.start();
        while (w->reckoning() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        return !w->reckoning();
    };
    // The last key of `pattern` (a '}', ']' or a letter), pressed in the field.
    const auto lastKey = [&](const QString& pattern) {
        const QChar c = pattern.back();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w->Epattern, &press);
        QApplication::sendEvent(w->Epattern, &release);
        w->repaint();
    };
    // 63 sets of two: 2^63 lines; and links of 2,000 and 10^4 characters.
    QString many = QStringLiteral("http://h");
    for (int i = 0; i < 63; ++i) many += QStringLiteral("/{a,b}");
    const auto longLink = [](int n) {
        return QStringLiteral("http://h/") + QString(n - 21, u'x') + QStringLiteral("/[1-1000000]");
    };
    const QString patterns[] = {
        QStringLiteral("http://www.example.com/[2020-2024]/img[001-250].{jpg,png}"),
        QStringLiteral("http://h/[1-1000000]/[1-1000000].jpg"),
        QStringLiteral("http://h/[a-zzzzzz]/[1-1000000]/{x,y,z}"),
        QStringLiteral("[0-18446744073709551614]"),
        many,
        longLink(2000),
        longLink(10'000),
        QStringLiteral("http://h/[1-5:0]/x"),
    };
    std::printf("range patterns' window, the last key to the window painted with the count and "
                "the first and last links (%d runs each):\n", runs);
    for (const QString& p : patterns) {
        std::vector<qint64> times;
        int late = 0;
        for (int run = 0; run < runs; ++run) {
            w->Epattern->setText(p.left(p.size() - 1));
            if (!waitShown()) return 1;
            Settle();
            w->repaint();
            // A pattern not read within the key's moment is timed to its
            // count painted, and said to be.
            times.push_back(Timed([&] {
                lastKey(p);
                if (!w->reckoning()) return;
                ++late;
                waitShown();
                w->repaint();
            }));
            if (w->reckoning() || w->Epattern->text() != p) return 1;
        }
        std::sort(times.begin(), times.end());
        std::printf("  %-40s best %.2f ms, median %.2f ms, worst %.2f ms   %s%s\n",
                    qPrintable(p.size() > 40 ? p.left(20) + QStringLiteral("... (%1 characters)").arg(p.size()) : p),
                    times.front() / 1000.0,
                    times[times.size() / 2] / 1000.0, times.back() / 1000.0,
                    qPrintable(w->LcountN->text()),
                    late ? qPrintable(QStringLiteral("; %1 of the runs shown after the key").arg(late))
                         : "");
    }
    // A file of values: read on a worker; the key shows that it is read.
    QFile names(QStringLiteral("names.txt"));
    if (!names.open(QIODevice::WriteOnly)) return 1;
    for (int i = 0; i < 1'000'000; ++i) names.write("name" + QByteArray::number(i) + "\n");
    names.close();
    const QString file = QStringLiteral("http://h/[<names.txt]/[1-3]");
    std::vector<qint64> keyTimes, countTimes;
    for (int run = 0; run < runs; ++run) {
        w->Epattern->setText(file.left(file.size() - 1));
        if (!waitShown()) return 1;
        Settle();
        w->repaint();
        QElapsedTimer clock;
        clock.start();
        lastKey(file);
        keyTimes.push_back(clock.nsecsElapsed() / 1000);
        if (!waitShown()) return 1;
        w->repaint();
        countTimes.push_back(clock.nsecsElapsed() / 1000);
    }
    std::sort(keyTimes.begin(), keyTimes.end());
    std::sort(countTimes.begin(), countTimes.end());
    std::printf("  %-40s key to painted: median %.2f ms, worst %.2f ms; to the count painted: "
                "median %.2f ms, worst %.2f ms   %s\n",
                "a file of 10^6 values, [1-3]", keyTimes[keyTimes.size() / 2] / 1000.0,
                keyTimes.back() / 1000.0, countTimes[countTimes.size() / 2] / 1000.0,
                countTimes.back() / 1000.0, qPrintable(w->LcountN->text()));
    QFile::remove(QStringLiteral("names.txt"));
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InitApplication(app);
    int runs = 3;
    bool huge = false, lineOnly = false, wideOnly = false, gotoOnly = false, findOnly = false,
         rangesOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--huge") == 0)
            huge = true;
        else if (std::strcmp(argv[i], "--line") == 0)
            lineOnly = true;
        else if (std::strcmp(argv[i], "--wide") == 0)
            wideOnly = true;
        else if (std::strcmp(argv[i], "--goto") == 0)
            gotoOnly = true;
        else if (std::strcmp(argv[i], "--find") == 0)
            findOnly = true;
        else if (std::strcmp(argv[i], "--ranges") == 0)
            rangesOnly = true;
        else
            runs = std::max(1, atoi(argv[i]));
    }

    QTemporaryDir dir(QStringLiteral("/var/tmp/gui_bench-XXXXXX"));
    QDir::setCurrent(dir.path());
    QList<ShownMessage> shown;
    Messages::captureInto(&shown);

    const QString listPath = QDir::current().absoluteFilePath(QStringLiteral("list.txt"));
    TForm1 form(listPath);
    form.show();
    Settle();
    const long idleKb = RssAnonKb();

    std::vector<Case> cases = {{"20 lines", "20", nullptr, 20},
                               {"10^4 lines", "10000", nullptr, 10'000},
                               {"10^6 lines", "1000", "1000", 1'000'000},
                               {"10^7 lines", "10000", "1000", 10'000'000}};
    if (huge) cases.push_back({"10^8 lines", "100000", "1000", 100'000'000});
    cases.push_back({"20 after", "20", nullptr, 20});
    form.Eurl->setText(QStringLiteral("http://www.example.com/page@-#/image.jpg"));
    if (wideOnly) return Wide(form, runs);
    if (gotoOnly) return GoTo(form, runs);
    if (findOnly) return Find(form, runs);
    if (rangesOnly) return Ranges(form, runs);
    std::printf(
        "%-12s %9s %9s %9s %11s   (ms, %d runs; end of the generation to the painted "
        "window; click to painted)\n",
        "list", "best", "median", "worst", "click", runs);
    ListView* view = form.Fpad()->Mlist;
    for (const Case& c : cases) {
        if (lineOnly) break;
        form.Eend1->setText(QString::fromLatin1(c.end1));
        form.CBcount2->setChecked(c.end2 != nullptr);
        if (c.end2) form.Eend2->setText(QString::fromLatin1(c.end2));
        // The whole action once: click to painted, over the list the window
        // showed before. The system has freed the list replaced before
        // (on the program's removal thread): a sync made while it frees
        // gigabytes waits for it, which is the disk's time, not the window's.
        form.Fpad()->hide();
        qv::WaitForRemovals();
        Settle();
        QElapsedTimer click;
        click.start();
        shown.clear();
        form.Bgenf->click();
        Settle();
        view->viewport()->repaint();
        const qint64 clickMs = click.elapsed();
        if (!form.Fpad()->isVisible() || !shown.isEmpty()) {
            std::fprintf(stderr, "%s: the window did not show the list\n", c.name);
            return 1;
        }
        // What follows the generation, on the list it wrote, over the list
        // the view showed before (the one before this case's, the first time).
        const qv::ListModel list = ListOf(form);
        std::vector<qint64> times;
        for (int run = 0; run < runs; ++run) {
            form.Fpad()->hide();
            Settle();
            qv::ListModel fresh = list;
            times.push_back(Timed([&] {
                view->openList(std::move(fresh));
                form.Fpad()->showList();
                Settle();
                view->viewport()->repaint();
            }));
        }
        std::sort(times.begin(), times.end());
        std::printf("%-12s %9.1f %9.1f %9.1f %11lld\n", c.name, times.front() / 1000.0,
                    times[times.size() / 2] / 1000.0, times.back() / 1000.0,
                    static_cast<long long>(clickMs));
        if (&c != &cases[cases.size() - 2]) continue;

        // The largest list: moves and a key, each painted.
        view->setFocus();
        if (view->lineCount() != c.lines) {
            std::fprintf(stderr, "%s: %llu lines counted\n", c.name,
                         static_cast<unsigned long long>(view->lineCount()));
            return 1;
        }
        const qint64 end = Timed([&] { Key(view, Qt::Key_End, Qt::ControlModifier); });
        const qint64 home = Timed([&] { Key(view, Qt::Key_Home, Qt::ControlModifier); });
        QScrollBar* bar = view->verticalScrollBar();
        const qint64 drag = Timed([&] {
            bar->setSliderDown(true);
            bar->setSliderPosition(bar->maximum() / 2);
            bar->setSliderDown(false);
            view->viewport()->repaint();
        });
        const auto dragged = static_cast<unsigned long long>(view->firstLine());
        const qint64 pgdn = Timed([&] { Key(view, Qt::Key_PageDown, Qt::NoModifier); });
        const qint64 typed =
            Timed([&] { Key(view, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); });
        Key(view, Qt::Key_End, Qt::ControlModifier);
        for (int i = 0; i < 10; ++i) {  // ten edits across the list
            view->setCaret({c.lines / 10 * i, 3});
            Key(view, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
        }
        std::printf(
            "at %s: Ctrl+End %.1f ms, Ctrl+Home %.1f ms, thumb to the middle %.1f ms "
            "(line %llu), PgDn %.1f ms, a key typed there %.1f ms\n",
            c.name, end / 1000.0, home / 1000.0, drag / 1000.0, dragged, pgdn / 1000.0,
            typed / 1000.0);
        std::printf(
            "RssAnon: idle %ld kB, with %s shown, scrolled and edited in 11 places %ld kB\n",
            idleKb, c.name, RssAnonKb());
    }

    // A single line of 100 MB: opened and its end reached (with --line only
    // this, `runs` times).
    const qv::ListModel big(
        qv::Plan{std::string((100 << 20) - 1, 'x') + "@", {1, 1, 1, 1, "@"}, {}, false, "\r\n"});
    for (int run = 0; run < (lineOnly ? runs : 1); ++run) {
        form.Fpad()->hide();
        view->clear();
        Settle();
        // As the window gets it after a generation: moved in, not copied.
        qv::ListModel fresh = big;
        const qint64 open = Timed([&] {
            view->openList(std::move(fresh));
            form.Fpad()->showList();
            Settle();
            view->viewport()->repaint();
        });
        view->setFocus();
        // Right after the open: Ctrl+End, then the window's events until the
        // caret stands at the line's end, painted there.
        const quint64 length = 100ull << 20;
        const qint64 end = Timed([&] {
            Key(view, Qt::Key_End, Qt::ControlModifier);
            QElapsedTimer waited;
            waited.start();
            while (view->caret().column != length && waited.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            view->viewport()->repaint();
        });
        const auto column = static_cast<unsigned long long>(view->caret().column);
        const auto left = static_cast<unsigned long long>(view->leftColumn());
        const qint64 home = Timed([&] { Key(view, Qt::Key_Home, Qt::ControlModifier); });
        const qint64 again = Timed([&] { Key(view, Qt::Key_End, Qt::ControlModifier); });
        std::printf(
            "one line of 100 MiB: opened and painted %.1f ms, Ctrl+End to its end painted "
            "%.1f ms (open to the end %.1f ms; column %llu, view from column %llu), "
            "Ctrl+Home %.1f ms, Ctrl+End again %.1f ms\n",
            open / 1000.0, end / 1000.0, (open + end) / 1000.0, column, left, home / 1000.0,
            again / 1000.0);
        view->clear();
    }
    view->clear();
    QFile::remove(listPath);
    return 0;
}
