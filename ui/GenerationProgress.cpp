#include "GenerationProgress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>

#include "Messages.h"

namespace qv::ui {

namespace {

qint64 gShowAfterMs = 300;               // "a moment"
constexpr qint64 kPumpEveryMs = 40;      // how often the dialog takes input
constexpr uint64_t kLongLoad = 200'000;  // lines whose loading takes a noticeable time
constexpr int kSteps = 1000;

void Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

// Drops the user's input to every window but the progress dialog.
class GenerationProgress::InputDrop : public QObject {
public:
    explicit InputDrop(const GenerationProgress& busy) : busy_(busy) {
        qApp->installEventFilter(this);
    }
    ~InputDrop() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu: break;
        default: return false;
        }
        const QWidget* dialog = busy_.dialog_.get();
        const auto* widget = qobject_cast<const QWidget*>(target);
        const bool toDialog =
            dialog && widget && (widget == dialog || dialog->isAncestorOf(widget));
        return !toDialog;
    }

private:
    const GenerationProgress& busy_;
};

void GenerationProgress::setShowAfter(int ms) {
    gShowAfterMs = ms;
}

GenerationProgress::GenerationProgress(QWidget* owner)
    : owner_(owner), drop_(std::make_unique<InputDrop>(*this)) {
    clock_.start();
}

GenerationProgress::~GenerationProgress() {
    // Input that came while the action ran waits in the queue; it is taken
    // and dropped now, before the windows take input again.
    dialog_.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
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
    Pump();
}

bool GenerationProgress::report(uint64_t done, uint64_t total) {
    total_ = total;
    const qint64 now = clock_.elapsed();
    if (!dialog_ && now >= gShowAfterMs) open();
    if (dialog_ && now - lastPump_ >= kPumpEveryMs) {
        lastPump_ = now;
        dialog_->setValue(total ? static_cast<int>(done * kSteps / total) : 0);
        Pump();
    }
    return !(dialog_ && dialog_->wasCanceled());
}

void GenerationProgress::loading(uint64_t lines) {
    if (!dialog_ && lines < kLongLoad) return;
    if (!dialog_) open();
    dialog_->setLabelText(QStringLiteral("Загрузка списка в окно…"));
    dialog_->setCancelButton(nullptr);
    dialog_->setRange(0, 0);
    Pump();
}

}  // namespace qv::ui
