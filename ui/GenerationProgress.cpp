#include "GenerationProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>

#include "Messages.h"
#include "Session.h"

namespace qv::ui {

namespace {

qint64 gShowAfterMs = 300;               // "a moment"
GenerationProgress* gRunning = nullptr;
constexpr qint64 kPumpEveryMs = 40;      // how often the windows are served
constexpr int kSteps = 1000;

// Drops the user's input to the program's windows while no modal dialog is
// up. A modal dialog (the progress dialog, a message) takes its own input: Qt
// keeps the window system's input from every other window then, before this
// filter sees it.
class DropInput : public QObject {
public:
    DropInput() { qApp->installEventFilter(this); }
    ~DropInput() override { qApp->removeEventFilter(this); }
    DropInput(const DropInput&) = delete;
    DropInput& operator=(const DropInput&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (QApplication::activeModalWidget()) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: return true;
        default: return false;
        }
    }
};

}  // namespace

void GenerationProgress::setShowAfter(int ms) {
    gShowAfterMs = ms;
}

bool GenerationProgress::running() {
    return gRunning != nullptr;
}

void GenerationProgress::cancelRunning() {
    if (gRunning) gRunning->cancelled_ = true;
}

GenerationProgress::GenerationProgress(QWidget* owner, QString label)
    : owner_(owner), label_(std::move(label)), drop_(std::make_unique<DropInput>()) {
    clock_.start();
    gRunning = this;
}

GenerationProgress::~GenerationProgress() {
    // Input that came while the action ran and was not for the dialog is
    // taken and dropped now, before the windows take input again.
    dialog_.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    drop_.reset();
    gRunning = nullptr;
}

void GenerationProgress::pump() {
    // Everything is read: input is dropped or kept from the windows as above.
    // (Excluding the user's input instead would hold a window's close too,
    // which Qt counts as input, until the action ends.)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void GenerationProgress::open() {
    dialog_ = std::make_unique<QProgressDialog>(label_,
                                                QStringLiteral("Отмена"), 0, kSteps, owner_);
    dialog_->setObjectName(QStringLiteral("Progress"));
    dialog_->setWindowTitle(AppTitle());
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    dialog_->setMinimumWidth(300);
    // Screen readers read the bar, with its value, by the label's text.
    if (auto* label = dialog_->findChild<QLabel*>())
        label->setBuddy(dialog_->findChild<QProgressBar*>());
    dialog_->show();
    pump();
}

bool GenerationProgress::report(uint64_t done, uint64_t total) {
    total_ = total;
    const qint64 now = clock_.elapsed();
    if (!dialog_ && now >= gShowAfterMs && !cancelled_ && !EndRequested()) open();
    if (now - lastPump_ >= kPumpEveryMs) {
        lastPump_ = now;
        if (dialog_) dialog_->setValue(total ? static_cast<int>(done * kSteps / total) : 0);
        pump();
    }
    return !cancelled_ && !EndRequested() && !(dialog_ && dialog_->wasCanceled());
}

}  // namespace qv::ui
