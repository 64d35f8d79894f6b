/*
 * Moves steps between two stacks and numbers each state of the text. Undo and redo bring back a
 * state's old number, so returning to the saved state reads as unmodified. New numbers come from a
 * counter that only grows, so an edit after an undo can't match the saved one.
 */
#include "edit_history.h"

#include <utility>

namespace qv::detail {

void EditHistory::reset() {
    undo_.clear();
    redo_.clear();
    lastWasEdit_ = false;
    revision_ = saved_ = ++counter_;
}

void EditHistory::record(Op op, Document::Join join) {
    const bool joinable = !undo_.empty() && redo_.empty() && lastWasEdit_;
    bool joined = false;
    if (join == Document::Join::Typing && joinable && undo_.back().typing && op.removedLen == 0 &&
        revision_ != saved_) {
        const Op& prev = undo_.back().ops.back();
        // After 3 bytes inserted at 10, typing at 13 joins; at 12 it starts a new step.
        joined = prev.at + prev.insertedLen == op.at;
    } else if (join == Document::Join::Last) {
        joined = joinable;
    }
    if (joined) {
        undo_.back().ops.push_back(std::move(op));
    } else {
        Step s;
        s.revBefore = revision_;
        s.typing = join == Document::Join::Typing;
        s.ops.push_back(std::move(op));
        undo_.push_back(std::move(s));
    }
    // A join renews revAfter but keeps revBefore, so one undo crosses the whole run.
    revision_ = undo_.back().revAfter = ++counter_;
    redo_.clear();
    lastWasEdit_ = true;
}

const Step* EditHistory::undo() {
    if (undo_.empty()) return nullptr;
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    revision_ = redo_.back().revBefore;
    lastWasEdit_ = false;
    return &redo_.back();
}

const Step* EditHistory::redo() {
    if (redo_.empty()) return nullptr;
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    revision_ = undo_.back().revAfter;
    lastWasEdit_ = false;
    return &undo_.back();
}

void EditHistory::markSaved() {
    saved_ = revision_;
    lastWasEdit_ = false;
}

}  // namespace qv::detail
