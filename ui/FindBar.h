// The list window's find: a small window of its own over the list, with the
// text, "Далее" and "Назад", the case check box and the number of hits. Every
// search runs on a worker (qv::FindTask); the window only starts it, reads
// how far the count is while one runs, and takes the hit once it is found.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "quorvant/find.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

class ListView;

// "Найдено: 1 234 567": the hits, their thousands apart by no-break spaces.
QString FoundText(uint64_t hits);

class FindBar : public QWidget {
    Q_OBJECT
public:
    // Owned by the list window `owner`, over its view `view`.
    FindBar(ListView* view, QWidget* owner);
    ~FindBar() override;

    // Shows the window over the list's lower right, the text selected and
    // ready for typing.
    void open();
    // The next hit after the selection, or the last one before it; past the
    // text's end (its start) the search goes on from the other end. With no
    // text yet, the window opens.
    void findNext();
    void findPrevious();
    // Stops what runs and hides the window; the view's marks go.
    void stopAndClose();

    // A search or a count runs (for tests and the benchmark).
    bool searching() const;

    QLineEdit* Efind;
    QPushButton* Bnext;
    QPushButton* Bprev;
    QCheckBox* CBcase;
    QLabel* Lfound;

signals:
    // A search ended: a hit selected, or none ("Не найдено").
    void searchEnded();

protected:
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The needle, the case or the text changed: a new find, counted again.
    void restart();
    // The find is the one of the field and the text as they are now.
    void makeCurrent();
    void step(qv::FindTask::Kind kind);
    void startMove(qv::FindTask::Kind kind, qv::TextPos from, bool wrapped);
    void startCount();
    void taskDone(uint64_t id);
    void showCount();
    void showMarks();

    ListView* view_;
    qv::TextFind find_;
    std::string needle_;
    bool matchCase_ = false;
    uint64_t revision_ = 0;
    bool made_ = false;  // find_ is the field's
    std::unique_ptr<qv::FindTask> count_, move_;
    uint64_t countId_ = 0, moveId_ = 0, nextId_ = 0;
    qv::FindTask::Kind moveKind_ = qv::FindTask::Kind::Next;
    bool wrapped_ = false;
    bool notFound_ = false;
    std::optional<qv::FindHit> current_;
    QTimer counting_;  // shows the count while one runs
    bool placed_ = false;
};

}  // namespace qv::ui
