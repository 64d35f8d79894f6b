// The list view's selection: where it was started (the anchor) and where the
// caret stands. A value: the view keeps one and asks it, nothing more.
#pragma once

#include <algorithm>

#include "quorvant/document.h"

namespace qv::ui {

struct Selection {
    using Pos = qv::TextPos;

    Pos anchor;
    Pos caret;

    Selection() = default;
    explicit Selection(Pos at) : anchor(at), caret(at) {}
    Selection(Pos anchorAt, Pos caretAt) : anchor(anchorAt), caret(caretAt) {}

    bool empty() const { return anchor == caret; }
    Pos start() const { return std::min(anchor, caret); }
    Pos end() const { return std::max(anchor, caret); }
    // Strictly within: a press there may start a drag of the selection.
    bool holds(Pos at) const { return at > start() && at < end(); }

    // Nothing selected, the caret at `at`.
    void collapse(Pos at) { anchor = caret = at; }
    // The caret to `to`; the anchor stays when `extend`, else comes along.
    void moveCaret(Pos to, bool extend) {
        caret = to;
        if (!extend) anchor = to;
    }

    // A drag after a double or triple click, which selected the word or line
    // [`first`, `firstEnd`), has reached the one [`start`, `end`) at `at`:
    // whole units from the first one, which always stays in, to that one.
    static Selection Spanning(Pos first, Pos firstEnd, Pos start, Pos end, Pos at) {
        if (at < first) return {firstEnd, start};
        return {first, std::max(end, firstEnd)};
    }

    friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace qv::ui
