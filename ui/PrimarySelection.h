// The view's selection as X11's primary selection: offered to other programs
// once it stands (the button released, a key done), if it is within the
// clipboard's size, as a snapshot of its text: what was selected is what is
// pasted, whatever is edited meanwhile.
#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <cstdint>

#include "Selection.h"
#include "TextOffer.h"
#include "quorvant/document.h"

namespace qv::ui {

class PrimarySelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The system has a primary selection.
    static bool supported();

    // The selection changed: `due` comes once the events now waiting are done.
    void schedule() { timer_.start(0, this); }
    bool scheduled() const { return timer_.isActive(); }

    // The selection offered now (none waits any longer). Past `limit` bytes
    // nothing is offered, and an offer of ours still standing is taken back,
    // so no older selection stands in its place.
    void offer(const qv::Document& doc, const Selection& selection, uint64_t limit);

signals:
    // The moment to offer a scheduled selection.
    void due();

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    QBasicTimer timer_;
    QPointer<TextOffer> offered_;
};

}  // namespace qv::ui
