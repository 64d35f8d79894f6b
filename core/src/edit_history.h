// The undo and redo steps of a document, and the rule of which edits join one
// step. Each step is the replacements it made, in order, with the pieces each
// removed and inserted, so taking it back or doing it again is replacing once
// more; the text itself lives in the piece table.
#pragma once

#include <cstdint>
#include <vector>

#include "piece_table.h"
#include "quorvant/document.h"

namespace qv::detail {

// One replacement: at `at`, `removed` went and `inserted` came.
struct Op {
    uint64_t at = 0;
    std::vector<Piece> removed, inserted;
    uint64_t removedLen = 0, insertedLen = 0;
};

// An undo step: its replacements in order, and the revisions around it.
struct Step {
    std::vector<Op> ops;
    uint64_t revBefore = 0, revAfter = 0;
    bool typing = false;  // made by typing, which later typing may join
};

class EditHistory {
public:
    EditHistory() { reset(); }
    // Nothing to undo or redo, a new revision, saved.
    void reset();
    // After a replacement: a step of its own, or joined to the last one as
    // `join` asks (Typing: a step made by typing, when this inserts right
    // where it ended and nothing was undone or saved since; Last: the last
    // step whatever it was, when nothing was undone since).
    void record(Op op, Document::Join join);
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // The step to take back, now the next to redo; nullptr when none.
    const Step* undo();
    // The step to do again, now the next to undo; nullptr when none.
    const Step* redo();
    uint64_t revision() const { return revision_; }
    bool modified() const { return revision_ != saved_; }
    void markSaved();

private:
    std::vector<Step> undo_, redo_;
    uint64_t counter_ = 0, revision_ = 0, saved_ = 0;
    bool lastWasEdit_ = false;
};

}  // namespace qv::detail
