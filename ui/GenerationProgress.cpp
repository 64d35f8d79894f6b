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
constexpr qint64 kPumpEveryMs = 40;      // how often the windows are served
constexpr uint64_t kLongLoad = 200'000;  // lines whose loading takes a noticeable time
constexpr int kSteps = 1000;

// Eats the user's input while the input that waited through an action is read.
class DropInput : public QObject {
public:
    DropInput() { qApp->installEventFilter(this); }
    ~DropInput() override { qApp->removeEventFilter(this); }
    DropInput(const DropInput&) = delete;
    DropInput& operator=(const DropInput&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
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

GenerationProgress::GenerationProgress(QWidget* owner) : owner_(owner) {
    clock_.start();
}

GenerationProgress::~GenerationProgress() {
    // Input that came while the action ran and was not for the dialog is
    // taken and dropped now, before the windows take input again.
    {
        DropInput drop;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    dialog_.reset();
}

void GenerationProgress::pump() {
    // Before the dialog shows, no window may take input: the window system
    // keeps it waiting. With the dialog shown, its modality keeps input from
    // the other windows, so everything is read.
    QCoreApplication::processEvents(dialog_ ? QEventLoop::AllEvents
                                            : QEventLoop::ExcludeUserInputEvents);
}

void GenerationProgress::open() {
    dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("Создание списка…"),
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
    if (!dialog_ && now >= gShowAfterMs && !EndRequested()) open();
    if (now - lastPump_ >= kPumpEveryMs) {
        lastPump_ = now;
        if (dialog_) dialog_->setValue(total ? static_cast<int>(done * kSteps / total) : 0);
        pump();
    }
    return !EndRequested() && !(dialog_ && dialog_->wasCanceled());
}

void GenerationProgress::loading(uint64_t lines) {
    if (!dialog_ && lines < kLongLoad) return;
    if (!dialog_) open();
    dialog_->setLabelText(QStringLiteral("Загрузка списка в окно…"));
    dialog_->setCancelButton(nullptr);
    dialog_->setRange(0, 0);
    pump();
}

}  // namespace qv::ui
