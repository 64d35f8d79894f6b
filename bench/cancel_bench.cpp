// From a cancel to a window that takes input again: a list of billions of
// lines is started with "В файл >>", and after `after` ms "Отмена" is clicked
// or Esc pressed. The input is queued as the window system queues it, at the
// moment the program last looked for input (the worst case: it waits a whole
// interval to be read). Timed to the action's end (the window takes input),
// and to the temporary file gone.
//
//   cancel_bench [runs] [after-ms]      (QT_QPA_PLATFORM=offscreen, or under Xvfb)
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <qpa/qwindowsysteminterface.h>
#include <vector>

#include "Messages.h"
#include "Unit1.h"
#include "Unit2.h"

using namespace qv::ui;

namespace {

using Queue = QWindowSystemInterface::AsynchronousDelivery;

void QueueEscape(QWindow* w) {
    QWindowSystemInterface::handleKeyEvent<Queue>(w, QEvent::KeyPress, Qt::Key_Escape, {});
    QWindowSystemInterface::handleKeyEvent<Queue>(w, QEvent::KeyRelease, Qt::Key_Escape, {});
}

void QueueClick(QWidget* button) {
    QWindow* w = button->window()->windowHandle();
    const QPointF at = button->mapTo(button->window(), button->rect().center());
    const QPointF global = w->mapToGlobal(at.toPoint());
    QWindowSystemInterface::handleMouseEvent<Queue>(w, at, global, Qt::LeftButton, Qt::LeftButton,
                                                    QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Queue>(w, at, global, Qt::NoButton, Qt::LeftButton,
                                                    QEvent::MouseButtonRelease);
}

bool OnlyList(const QDir& dir) {
    return dir.entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("list.txt")};
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InitApplication(app);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int after = argc > 2 ? std::max(0, atoi(argv[2])) : 2000;

    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    QDir::setCurrent(dir.path());
    QList<ShownMessage> shown;
    Messages::captureInto(&shown);
    TForm1 form(dir.absoluteFilePath(QStringLiteral("list.txt")));
    form.show();
    form.Eend1->setText(QStringLiteral("999999"));
    form.CBcount2->setChecked(true);
    form.Eend2->setText(QStringLiteral("999"));

    std::printf("%-6s %8s %8s %8s   (ms, %d runs, cancelled after %d ms)\n", "by", "best",
                "median", "worst", runs, after);
    for (const char* by : {"click", "Esc"}) {
        std::vector<qint64> toInput, toRemoved;
        for (int run = 0; run < runs; ++run) {
            QFile old(dir.filePath(QStringLiteral("list.txt")));
            old.open(QIODevice::WriteOnly);
            old.write("old list\r\n");
            old.close();
            QElapsedTimer clock;
            QTimer::singleShot(after, [&] {
                auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
                if (!progress) return;
                clock.start();
                if (by[0] == 'c')
                    QueueClick(progress->findChild<QPushButton*>());
                else
                    QueueEscape(progress->windowHandle());
            });
            form.Bgenf->click();
            toInput.push_back(clock.isValid() ? clock.elapsed() : -1);
            while (!OnlyList(dir) && clock.isValid() && clock.elapsed() < 10'000)
                QThread::msleep(1);
            toRemoved.push_back(clock.isValid() ? clock.elapsed() : -1);
            if (!clock.isValid() || !OnlyList(dir) || !shown.isEmpty() ||
                form.Fpad()->isVisible()) {
                std::fprintf(stderr, "%s: the run was not cancelled as expected\n", by);
                return 1;
            }
        }
        for (auto* times : {&toInput, &toRemoved}) {
            std::sort(times->begin(), times->end());
            std::printf("%-6s %8lld %8lld %8lld   %s\n", by, static_cast<long long>(times->front()),
                        static_cast<long long>((*times)[times->size() / 2]),
                        static_cast<long long>(times->back()),
                        times == &toInput ? "to a window that takes input"
                                          : "to the temporary file gone");
        }
    }
    return 0;
}
