// The modal progress dialog of a generation, or of a save, that lasts more
// than a moment.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <memory>

class QObject;
class QProgressDialog;
class QWidget;

namespace qv::ui {

// While it lives, the program's windows take no input but the dialog's, and
// input made meanwhile to the other windows is dropped, not run afterwards:
// - before the dialog shows, the user's input is dropped as it is read (the
//   windows are still painted, closes, timers and end requests are served);
// - once the dialog shows, it is application modal: Qt gives the window
//   system's input to it and to nothing else;
// - when it ends, input still waiting is read and dropped.
// Every dialog shown meanwhile (a refused setting's message) is modal too, so
// it takes its input the same way.
class GenerationProgress {
public:
    // `label` is what the dialog says is being done.
    explicit GenerationProgress(QWidget* owner, QString label = QStringLiteral("Создание списка…"));
    ~GenerationProgress();
    GenerationProgress(const GenerationProgress&) = delete;
    GenerationProgress& operator=(const GenerationProgress&) = delete;

    // The generator's report of lines written so far. False once the user has
    // cancelled or the program is asked to end. The dialog appears when the
    // generation outlasts a moment.
    bool report(uint64_t done, uint64_t total);
    // The number of lines the generator reported last.
    uint64_t total() const { return total_; }
    // How long a generation runs before the dialog appears (tests shorten it).
    static void setShowAfter(int ms);

    // Whether an action is running, and its cancel (the main window closed).
    static bool running();
    static void cancelRunning();

private:
    void open();
    void pump();

    QWidget* owner_;
    QString label_;
    QElapsedTimer clock_;
    qint64 lastPump_ = 0;
    uint64_t total_ = 0;
    bool cancelled_ = false;
    std::unique_ptr<QProgressDialog> dialog_;
    std::unique_ptr<QObject> drop_;
};

}  // namespace qv::ui
