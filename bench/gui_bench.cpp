// The list window with lists of growing length: from the end of a generation
// to the painted list window (the list opened in the view over the list it
// showed before, the window shown and painted), and at the largest size
// Ctrl+End, a thumb drag, PgDn and a key typed in the middle, each painted;
// the program's anonymous memory. Last, a list of 20 lines after the largest.
//
//   gui_bench [runs] [--huge] [--line] [--wide]   (QT_QPA_PLATFORM=offscreen, or under Xvfb)
// --huge adds 10^8 lines (about 4.5 GB in a scratch folder under /var/tmp,
// removed after); --line runs only the single line of 100 MiB, `runs` times;
// --wide only a list of 5,000-character links: keys, each painted, `runs`
// times each, and the CPU the idle program takes with the list shown and hidden.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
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

#include "Messages.h"
#include "Unit1.h"
#include "Unit2.h"
#include "quorvant/generator.h"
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

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InitApplication(app);
    int runs = 3;
    bool huge = false, lineOnly = false, wideOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--huge") == 0)
            huge = true;
        else if (std::strcmp(argv[i], "--line") == 0)
            lineOnly = true;
        else if (std::strcmp(argv[i], "--wide") == 0)
            wideOnly = true;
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
