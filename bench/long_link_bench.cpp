// The main window with a very long link: from the paste of the link, and from
// a click on each action, to a usable window again.
//
//   long_link_bench [MiB...]      (QT_QPA_PLATFORM=offscreen, or under Xvfb)
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "Messages.h"
#include "Unit1.h"
#include "Unit2.h"

using namespace qv::ui;

namespace {

void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Runs `click` and returns the milliseconds until the window takes input
// again; a message it opens is closed as soon as it is painted, and the
// first moment events were taken (a progress dialog's first chance to appear)
// goes to `firstEvents`.
qint64 Time(const std::function<void()>& click, qint64* firstEvents = nullptr) {
    QElapsedTimer clock;
    clock.start();
    qint64 first = -1;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (first < 0) first = clock.elapsed();
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box && !qobject_cast<QProgressDialog*>(box) && box->isVisible()) {
            box->repaint();
            box->done(0);
        }
    });
    probe.start();
    click();
    Settle();
    const qint64 ms = clock.elapsed();
    if (firstEvents) *firstEvents = first < 0 ? ms : first;
    return ms;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InitApplication(app);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    TForm1 form(QDir::current().absoluteFilePath(QStringLiteral("list.txt")));
    form.show();
    Settle();

    QList<int> sizes;
    for (int i = 1; i < argc; ++i) sizes << atoi(argv[i]);
    if (sizes.isEmpty()) sizes = {1, 10};
    std::printf("%-8s %8s %14s %14s %14s %12s   (ms; 20 lines; first events in brackets)\n", "link",
                "paste", "В файл >>", "В буфер >>", "Проверить", "preview len");
    for (int mib : sizes) {
        const QString link = QStringLiteral("http://h/page@/") + QString((mib << 20) - 15, u'x');
        QGuiApplication::clipboard()->setText(link);
        const qint64 paste = Time([&] { form.Bfrom->click(); });
        qint64 f1 = 0, f2 = 0, f3 = 0;
        const qint64 toFile = Time([&] { form.Bgenf->click(); }, &f1);
        form.Fpad()->hide();
        const qint64 toClip = Time([&] { form.Bgenb->click(); }, &f2);
        QList<ShownMessage> shown;
        qint64 preview = 0;
        {
            // The preview's text as it would be shown, then the real box.
            Messages::captureInto(&shown);
            form.Bcheck->click();
            Messages::captureInto(nullptr);
            preview = Time([&] { form.Bcheck->click(); }, &f3);
        }
        std::printf("%-5d MiB %8lld %7lld (%4lld) %7lld (%4lld) %7lld (%4lld) %12lld\n", mib,
                    static_cast<long long>(paste), static_cast<long long>(toFile),
                    static_cast<long long>(f1), static_cast<long long>(toClip),
                    static_cast<long long>(f2), static_cast<long long>(preview),
                    static_cast<long long>(f3),
                    static_cast<long long>(shown.isEmpty() ? -1 : shown[0].text.size()));
        std::fflush(stdout);
    }
    // A list without end: when the progress dialog appears, and how long
    // after Cancel the window is usable again.
    std::printf("\n%-8s %14s %14s   (ms; 1000 x 1000 lines)\n", "link", "progress shown",
                "Cancel to idle");
    for (int mib : sizes) {
        form.Eurl->setText(QStringLiteral("http://h/@/#/") + QString((mib << 20) - 13, u'x'));
        form.Eend1->setText(QStringLiteral("1000"));
        form.CBcount2->setChecked(true);
        form.Eend2->setText(QStringLiteral("1000"));
        Settle();  // the new link laid out and painted, as after a paste
        QElapsedTimer clock;
        qint64 shownAt = -1, cancelAt = -1;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            if (shownAt < 0) shownAt = clock.elapsed();
            if (cancelAt < 0 && clock.elapsed() - shownAt >= 500) {
                cancelAt = clock.elapsed();
                dialog->cancel();
            }
        });
        poll.start();
        clock.start();
        form.Bgenf->click();
        const qint64 idle = clock.elapsed();
        std::printf("%-5d MiB %14lld %14lld\n", mib, static_cast<long long>(shownAt),
                    static_cast<long long>(cancelAt < 0 ? -1 : idle - cancelAt));
        form.CBcount2->setChecked(false);
        form.Eend1->setText(QStringLiteral("20"));
    }
    return 0;
}
