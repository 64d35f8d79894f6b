// From a click on "В файл >>" to a usable list window: the generation, the
// load of the list into the view, and the window shown and painted; for a
// list past the view's bounds, to the message that tells where it is.
//
//   gui_bench [runs]      (QT_QPA_PLATFORM=offscreen, or under Xvfb)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Messages.h"
#include "Unit1.h"
#include "Unit2.h"

using namespace qv::ui;

namespace {

struct Case {
    const char* name;
    QString url;
    const char *end1, *end2;  // the second counter is on when end2 is set
    qint64 lines;             // 0: past the view's bounds, a message instead
};

void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Ctrl+`key` pressed and released in the view, and the view painted.
void CtrlKey(QWidget* view, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &release);
    Settle();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InitApplication(app);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QList<ShownMessage> shown;
    Messages::captureInto(&shown);

    TForm1 form(QDir::current().absoluteFilePath(QStringLiteral("list.txt")));
    form.show();
    Settle();

    // 5,000-character links: 6,700 of them are 33.5 MB, just within the view's
    // byte bound; 30,000 are 150 MB, past it.
    const QString longLink = "http://h/" + QString(4990, u'x') + "/@";
    const Case cases[] = {
        {"100,000 lines", form.Eurl->text(), "100000", nullptr, 100'000},
        {"1,000,000 lines", QStringLiteral("http://h/@-#"), "1000", "1000", 1'000'000},
        {"6,700 long", longLink, "6700", nullptr, 6'700},
        {"30,000 long", longLink, "30000", nullptr, 0}};
    std::printf("%-16s %8s %8s %8s   (ms, %d runs; click to a painted list window or message)\n",
                "list", "best", "median", "worst", runs);
    for (const Case& c : cases) {
        form.Eurl->setText(c.url);
        form.Eend1->setText(QString::fromLatin1(c.end1));
        form.CBcount2->setChecked(c.end2 != nullptr);
        if (c.end2) form.Eend2->setText(QString::fromLatin1(c.end2));
        std::vector<qint64> times;
        for (int run = 0; run < runs; ++run) {
            form.Fpad()->hide();
            form.Fpad()->Mlist->clear();
            Settle();
            QElapsedTimer clock;
            clock.start();
            shown.clear();
            form.Bgenf->click();
            Settle();  // shown, laid out and painted
            times.push_back(clock.elapsed());
            const qint64 lines = form.Fpad()->Mlist->lineCount();
            const bool ok = c.lines
                                ? form.Fpad()->isVisible() && lines == c.lines && shown.isEmpty()
                                : !form.Fpad()->isVisible() && shown.size() == 1;
            if (!ok) {
                std::fprintf(stderr, "%s: not what was expected (%lld lines, %lld messages)\n",
                             c.name, static_cast<long long>(lines),
                             static_cast<long long>(shown.size()));
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        std::printf("%-16s %8lld %8lld %8lld", c.name, static_cast<long long>(times.front()),
                    static_cast<long long>(times[times.size() / 2]),
                    static_cast<long long>(times.back()));
        if (!c.lines) {
            std::printf("   message: past the bound\n");
            continue;
        }
        // Usable: the end of the list can be reached and painted at once, by
        // the scroll bar and by the keyboard.
        QElapsedTimer scroll;
        scroll.start();
        QScrollBar* bar = form.Fpad()->Mlist->verticalScrollBar();
        bar->setValue(bar->maximum());
        Settle();
        const qint64 scrollMs = scroll.elapsed();
        scroll.restart();
        CtrlKey(form.Fpad()->Mlist, Qt::Key_End);
        CtrlKey(form.Fpad()->Mlist, Qt::Key_Home);
        std::printf("   scroll to the end: %lld ms, Ctrl+End, Ctrl+Home: %lld ms\n",
                    static_cast<long long>(scrollMs), static_cast<long long>(scroll.elapsed()));
    }
    return 0;
}
