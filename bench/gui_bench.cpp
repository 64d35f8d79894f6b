// From a click on "В файл >>" to a usable list window: the generation, the
// load of the list into the view, and the window shown and painted.
//
//   gui_bench [runs]      (QT_QPA_PLATFORM=offscreen, or under Xvfb)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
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
    const char *end1, *end2;  // the second counter is on when end2 is set
    qint64 lines;
};

void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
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

    const Case cases[] = {{"100,000 lines", "100000", nullptr, 100'000},
                          {"1,000,000 lines", "1000", "1000", 1'000'000}};
    std::printf("%-16s %10s %10s %10s   (ms, %d runs; click to a painted list window)\n", "list",
                "best", "median", "worst", runs);
    for (const Case& c : cases) {
        form.c1.Eend->setText(QString::fromLatin1(c.end1));
        form.CBcount2->setChecked(c.end2 != nullptr);
        if (c.end2) form.c2.Eend->setText(QString::fromLatin1(c.end2));
        std::vector<qint64> times;
        for (int run = 0; run < runs; ++run) {
            form.Fpad()->hide();
            form.Fpad()->Mlist->clear();
            Settle();
            QElapsedTimer clock;
            clock.start();
            form.Bgenf->click();
            Settle();  // shown, laid out and painted
            times.push_back(clock.elapsed());
            const qint64 lines = form.Fpad()->Mlist->lines().size();
            if (!form.Fpad()->isVisible() || lines != c.lines || !shown.isEmpty()) {
                std::fprintf(stderr, "%s: the list window did not get the list (%lld lines)\n",
                             c.name, static_cast<long long>(lines));
                return 1;
            }
        }
        // Usable: the end of the list can be reached and painted at once.
        QElapsedTimer scroll;
        scroll.start();
        QScrollBar* bar = form.Fpad()->Mlist->verticalScrollBar();
        bar->setValue(bar->maximum());
        Settle();
        const qint64 scrollMs = scroll.elapsed();
        std::sort(times.begin(), times.end());
        std::printf("%-16s %10lld %10lld %10lld   scroll to the end: %lld ms\n", c.name,
                    static_cast<long long>(times.front()),
                    static_cast<long long>(times[times.size() / 2]),
                    static_cast<long long>(times.back()), static_cast<long long>(scrollMs));
    }
    return 0;
}
