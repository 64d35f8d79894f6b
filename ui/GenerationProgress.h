// The modal progress dialog of a generation that lasts more than a moment.
#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;

namespace qv::ui {

// Also, while it lives, input to the program's windows other than the dialog
// is dropped: clicks made while a long list loads do not run afterwards.
class GenerationProgress {
public:
    explicit GenerationProgress(QWidget* owner);
    ~GenerationProgress();
    GenerationProgress(const GenerationProgress&) = delete;
    GenerationProgress& operator=(const GenerationProgress&) = delete;

    // The generator's report of lines written so far. False once the user has
    // cancelled. The dialog appears when the generation outlasts a moment, and
    // while it is open the program's windows take no other input.
    bool report(uint64_t done, uint64_t total);
    // The number of lines the generator reported last.
    uint64_t total() const { return total_; }
    // Before a list of `lines` lines is put into the list window's view: a long
    // one keeps the dialog up, without Cancel, until the view has it.
    void loading(uint64_t lines);

    // How long a generation runs before the dialog appears (tests shorten it).
    static void setShowAfter(int ms);

private:
    class InputDrop;
    void open();

    QWidget* owner_;
    QElapsedTimer clock_;
    qint64 lastPump_ = 0;
    uint64_t total_ = 0;
    std::unique_ptr<QProgressDialog> dialog_;
    std::unique_ptr<InputDrop> drop_;
};

}  // namespace qv::ui
