/*
 * Offers the selected text as the primary selection, where the platform has one, and signals when
 * a delayed offer falls due.
 */
#include "PrimarySelection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimerEvent>

namespace qv::ui {

bool PrimarySelection::supported() {
    return QGuiApplication::clipboard()->supportsSelection();
}

void PrimarySelection::offer(const qv::Document& doc, const Selection& selection, uint64_t limit) {
    // A direct offer replaces one still waiting.
    timer_.stop();
    if (!supported() || selection.empty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (doc.copySize(selection.start(), selection.end()) > limit) {
        // Clears the selection clipboard only after an offer made here; otherwise its content
        // stays.
        if (offered_) clipboard->clear(QClipboard::Selection);
        return;
    }
    // A snapshot, since the text may be asked for after later edits. The clipboard takes ownership
    // of the offer.
    auto* offer = new TextOffer(doc.snapshot(selection.start(), selection.end()));
    offered_ = offer;
    clipboard->setMimeData(offer, QClipboard::Selection);
}

void PrimarySelection::timerEvent(QTimerEvent* e) {
    if (e->timerId() != timer_.timerId()) {
        QObject::timerEvent(e);
        return;
    }
    // The timer would repeat; stopping it before the signal also lets a slot start it again.
    timer_.stop();
    emit due();
}

}  // namespace qv::ui
