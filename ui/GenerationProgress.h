// The modal progress dialog of a generation that lasts more than a moment.
#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;

namespace qv::ui {

// While it lives, the program's windows take no input but the dialog's, and
// input made meanwhile to the other windows is dropped, not run afterwards:
// - before the dialog shows, the window system's input waits unread (the
//   windows are still painted, timers and the end-of-session requests run);
// - once the dialog shows, it is application modal, so the window system's
//   input reaches it and nothing else;
// - when it ends, input still waiting is read and dropped.
// Every dialog shown meanwhile (a refused setting's message) is modal too, so
// it takes its input the same way.
class GenerationProgress {
public:
    explicit GenerationProgress(QWidget* owner);
    ~GenerationProgress();
    GenerationProgress(const GenerationProgress&) = delete;
    GenerationProgress& operator=(const GenerationProgress&) = delete;

    // The generator's report of lines written so far. False once the user has
    // cancelled or the program is asked to end. The dialog appears when the
    // generation outlasts a moment.
    bool report(uint64_t done, uint64_t total);
    // The number of lines the generator reported last.
    uint64_t total() const { return total_; }
    // Before a list of `lines` lines is put into the list window's view: a long
    // one keeps the dialog up, without Cancel, until the view has it.
    void loading(uint64_t lines);

    // How long a generation runs before the dialog appears (tests shorten it).
    static void setShowAfter(int ms);

private:
    void open();
    void pump();

    QWidget* owner_;
    QElapsedTimer clock_;
    qint64 lastPump_ = 0;
    uint64_t total_ = 0;
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace qv::ui
