// A person's input during an action, delivered through the window system as
// the platform delivers it: every dialog the program shows takes its clicks
// and keys, the progress dialog cancels, and input meant for the other
// windows is dropped, not run afterwards.
#include <QCheckBox>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include "Fixture.h"
#include "GenerationProgress.h"
#include "quorvant/output.h"

using namespace qv::ui;
using namespace qv::ui::test;

namespace {

enum class Answer { Click, Return, Escape };

// The point of `w` in its window's coordinates.
QPoint InWindow(const QWidget* w) {
    return w->mapTo(w->window(), w->rect().center());
}

// A click on `w`, through the window system to the window that holds it.
void ClickThroughWindow(QWidget* w) {
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, InWindow(w));
}

// Answers `dialog` as a person would: a click on `button`, or a key.
void AnswerThroughWindow(QWidget* dialog, QPushButton* button, Answer how) {
    QVERIFY(dialog->windowHandle());
    switch (how) {
    case Answer::Click: ClickThroughWindow(button); break;
    case Answer::Return: QTest::keyClick(dialog->windowHandle(), Qt::Key_Return); break;
    case Answer::Escape: QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape); break;
    }
}

void AnswerRows() {
    QTest::addColumn<int>("how");
    QTest::newRow("click") << int(Answer::Click);
    QTest::newRow("Return") << int(Answer::Return);
    QTest::newRow("Esc") << int(Answer::Escape);
}

// A click on `w` queued by the window system, as one made while the program
// is busy waits to be taken.
void QueueClick(QWidget* w) {
    QWindow* window = w->window()->windowHandle();
    const QPointF local = InWindow(w);
    const QPointF global = window->mapToGlobal(local.toPoint());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

// A list of 5,000,000 lines: long enough that only a cancel ends it in time.
void MakeLong(TForm1& f) {
    f.Eurl->setText("http://h/@#");
    f.Eend1->setText("5000");
    f.CBcount2->setChecked(true);
    f.Eend2->setText("1000");
}

}  // namespace

class InputTest : public QObject {
    Q_OBJECT
private slots:
    // A refused setting's message is shown from inside the action; a person
    // closes it with OK, Enter or Esc, and nothing is written.
    void checkMessageTakesInput_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("how");
        for (const char* button : {"Bcheck", "Bgenf", "Bgenb"}) {
            QTest::addRow("%s, click", button) << button << int(Answer::Click);
            QTest::addRow("%s, Return", button) << button << int(Answer::Return);
            QTest::addRow("%s, Esc", button) << button << int(Answer::Escape);
        }
    }
    void checkMessageTakesInput() {
        QFETCH(QString, button);
        QFETCH(int, how);
        Fixture fx;
        Messages::captureInto(nullptr);
        fx.form->Estep1->setText("0");
        bool closed = false;
        OnNextModal([&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("MessageDialog"));
            AnswerThroughWindow(modal, modal->findChild<QPushButton*>("OK"), Answer(how));
            QTRY_VERIFY_WITH_TIMEOUT(!modal->isVisible(), 2000);
            closed = true;
        });
        ClickThroughWindow(fx.form->findChild<QPushButton*>(button));
        Messages::captureInto(&fx.shown);
        QVERIFY(closed);
        QVERIFY(!QFile::exists(fx.listPath()));
        QVERIFY(!fx.pad()->isVisible());
    }

    // The boxes shown after an action, the preview and an error, take input too.
    void messagesAfterAnActionTakeInput_data() { AnswerRows(); }
    void messagesAfterAnActionTakeInput() {
        QFETCH(int, how);
        Fixture fx;
        Messages::captureInto(nullptr);
        QStringList seen;
        auto answer = [&](QWidget* modal) {
            seen << modal->objectName();
            auto* ok = modal->findChild<QPushButton*>("OK");
            if (!ok) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                ok = qobject_cast<QPushButton*>(box->button(QMessageBox::Ok));
            }
            AnswerThroughWindow(modal, ok, Answer(how));
            QTRY_VERIFY_WITH_TIMEOUT(!modal->isVisible(), 2000);
        };
        OnNextModal(answer);
        ClickThroughWindow(fx.form->Bcheck);  // the preview
        // list.txt as a folder: the write fails, the error display shows it.
        QVERIFY(QFile::remove(fx.listPath()));
        QVERIFY(QDir(fx.path(".")).mkdir("list.txt"));
        OnNextModal(answer);
        ClickThroughWindow(fx.form->Bgenf);
        Messages::captureInto(&fx.shown);
        QCOMPARE(seen, (QStringList{"MessageDialog", "MessageBox"}));
    }

    // "Отмена" and Esc end a long run at once; the old list stays and no
    // temporary file is left. A click on the main window meanwhile is dropped.
    void progressCancels_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("click") << int(Answer::Click);
        QTest::newRow("Esc") << int(Answer::Escape);
    }
    void progressCancels() {
        QFETCH(int, how);
        Fixture fx;
        TForm1& f = *fx.form;
        fx.write(fx.listPath(), "old list\r\n");
        MakeLong(f);
        int runs = 0;
        connect(f.Bgenf, &QPushButton::clicked, [&runs] { ++runs; });
        GenerationProgress::setShowAfter(0);
        QElapsedTimer sinceCancel;
        bool sawDialog = false;
        OnNextModal([&](QWidget* modal) {
            auto* progress = qobject_cast<QProgressDialog*>(modal);
            QVERIFY(progress);
            sawDialog = true;
            ClickThroughWindow(f.Bgenf);  // blocked by the dialog: dropped
            ClickThroughWindow(f.Bcheck);
            sinceCancel.start();
            AnswerThroughWindow(progress, progress->findChild<QPushButton*>(), Answer(how));
            QVERIFY(progress->wasCanceled());
        });
        ClickThroughWindow(f.Bgenf);
        const qint64 cancelTook = sinceCancel.elapsed();
        GenerationProgress::setShowAfter(300);
        QVERIFY(sawDialog);
        QVERIFY2(cancelTook < 1000, qPrintable(QString::number(cancelTook)));
        QCOMPARE(runs, 1);
        QVERIFY(fx.shown.isEmpty());
        QVERIFY(!f.Fpad()->isVisible());
        QCOMPARE(fx.read(fx.listPath()), QByteArray("old list\r\n"));
        // The temporary file is removed on a thread of its own.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(fx.path(".")).entryList(QDir::Files | QDir::Hidden),
                                  QStringList{"list.txt"}, 2000);
    }

    // Clicks the window system holds while an action runs, before any dialog
    // shows, are dropped when it ends; then the window takes clicks again.
    void heldClicksAreDropped() {
        Fixture fx;
        TForm1& f = *fx.form;
        // 1,200,000 lines of 134 bytes: long enough to be served many times
        // while it is written.
        f.Eurl->setText("http://h/" + QString(120, u'x') + "@#");
        f.Eend1->setText("2000");
        f.CBcount2->setChecked(true);
        f.Eend2->setText("600");
        GenerationProgress::setShowAfter(1 << 30);
        bool queued = false;
        QTimer::singleShot(0, [&] {
            QueueClick(f.Bcheck);
            QueueClick(f.Bgenf);
            queued = true;
        });
        ClickThroughWindow(f.Bgenf);
        GenerationProgress::setShowAfter(300);
        QVERIFY(queued);
        QCoreApplication::processEvents();
        // The list window shows the list; the held preview made no message.
        QVERIFY(f.Fpad()->isVisible());
        QVERIFY(fx.shown.isEmpty());
        f.CBcount2->setChecked(false);
        f.Eend1->setText("3");
        ClickThroughWindow(f.Bcheck);
        QCOMPARE(fx.shown.size(), 1);
    }

    // The main window closed by the window system while a long list is
    // written: the run is cancelled and nothing more is shown, so the program
    // ends as when the window is closed idle (its loop is not run here: the
    // process test sees it end).
    void closeDuringAnActionEndsTheProgram() {
        Fixture fx;
        TForm1& f = *fx.form;
        fx.write(fx.listPath(), "old list\r\n");
        MakeLong(f);
        f.Eend1->setText("999999");  // billions of lines: only the close ends it
        GenerationProgress::setShowAfter(1 << 30);
        QTimer::singleShot(50, [&] {
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                f.windowHandle());
        });
        QElapsedTimer clock;
        clock.start();
        ClickThroughWindow(f.Bgenf);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!f.isVisible());
        QVERIFY(!f.Fpad()->isVisible());
        QVERIFY(fx.shown.isEmpty());
        QCOMPARE(fx.read(fx.listPath()), QByteArray("old list\r\n"));
        qv::WaitForRemovals();
        QCOMPARE(QDir(fx.path(".")).entryList(QDir::Files | QDir::Hidden), QStringList{"list.txt"});
    }
};

QUORVANT_TEST_MAIN(InputTest)
#include "input_test.moc"
