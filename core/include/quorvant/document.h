// A list as the list window shows and edits it: the lines of a generated
// list, never held whole, with the user's edits over them. Plain C++, no window code: the list view
// draws what it asks of it.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant/list_model.h"

namespace qv {

class Writer;

// A place in a document: a line, counted from 0, and a byte of it, counted
// from the line's first byte (0 up to the line's length, the place before its
// break).
struct TextPos {
    uint64_t line = 0;
    uint64_t column = 0;
    friend auto operator<=>(const TextPos&, const TextPos&) = default;
};

// The stretch an edit, an undo or a redo changed: where it starts, and where
// the new text ends (equal for a deletion).
struct TextChange {
    TextPos from;
    TextPos to;
};

// The text is bytes, UTF-8 as a rule, but any bytes are kept exactly: what is
// not edited is saved and copied as it was. A line ends at a CR, an LF or a
// CR LF, each one break; a position never falls between the CR and the LF of
// one break, and breaks that an edit brings side by side stay two breaks.
// There are lineCount() lines: one more than there are breaks, so the empty
// line after a final break is one, where a caret can stand.
//
// The base text is a list known from the plan that made it (ListModel), never
// a file: nothing another program does to a file changes it, every line of
// it is there at once, and memory stays small whatever its length: the list's
// runs of digit widths, and the edits.
//
// Every member is called on one thread, the window's.
class TextSnapshot;

class Document {
public:
    Document();  // empty: one empty line, nothing to undo, unmodified
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Replaces the whole text by the list's, forgetting the edits and their
    // undo steps; the result is unmodified.
    void open(ListModel list);
    // Back to empty.
    void clear();
    // The list the text was opened on (empty after clear()).
    const ListModel& list() const;

    // Lines as above.
    uint64_t lineCount() const;
    // The list's own count: the empty line after a final break is not one,
    // and an empty document has none.
    uint64_t listLines() const;
    // Bytes of the whole text as saved (every list line followed by CR LF).
    uint64_t savedSize() const;

    // A line's length in bytes, without its break.
    uint64_t lineLength(uint64_t line) const;
    // At most `maxBytes` bytes of `line` from `column`, without its break.
    std::string lineBytes(uint64_t line, uint64_t column = 0, uint64_t maxBytes = UINT64_MAX) const;

    // Replaces the text from `from` to `to` (from <= to) by `text`, in whose
    // CR, LF and CR LF each make a break. One undo step, unless `merge` asks
    // to join the step before it (typing: a character inserted right where
    // the previous typing ended). Returns the change: the new text spans
    // from..to of the answer. A step is joined only to the last edit, when
    // that edit was typing too (not a paste, a deletion or a break), nothing
    // was undone or saved since and `from` == `to` is where that edit's text
    // ended.
    TextChange replace(TextPos from, TextPos to, std::string_view text, bool merge = false);
    // The same, with `join` saying how it joins the undo steps: `Typing` is
    // the merge above; `Last` joins the last step whatever it changed, unless
    // something was undone since: one undo then takes back both (a move of
    // text is its removal and its insertion).
    enum class Join { Not, Typing, Last };
    TextChange replace(TextPos from, TextPos to, std::string_view text, Join join);
    bool canUndo() const;
    bool canRedo() const;
    // Undoes or redoes one step; the answer spans the text it put back
    // (from == to when the step inserted; a redone step of several edits ends
    // where its last edit's text ends). Nothing to do: no answer.
    std::optional<TextChange> undo();
    std::optional<TextChange> redo();
    // The same number as long as the text is the same: every edit gives a new
    // one, an undo gives back the one before the step. The document is
    // modified while it differs from the one at open() or markSaved().
    uint64_t revision() const;
    bool modified() const;
    void markSaved();

    // The size of a stretch as copied (breaks as CR LF), without building it.
    uint64_t copySize(TextPos from, TextPos to) const;
    // Hands the stretch to `sink` in pieces of a bounded size, breaks as
    // CR LF. False when the sink answered false (stop).
    bool copy(TextPos from, TextPos to, const std::function<bool(std::string_view)>& sink) const;
    // The stretch as it is now, kept for a copy made later: whatever is
    // edited, opened or cleared since, it copies the same text. It costs the
    // pieces of the stretch, not its bytes.
    TextSnapshot snapshot(TextPos from, TextPos to) const;
    // Writes the whole list, every line followed by CR LF and no empty last
    // line, asking `progress` (bytes written, savedSize()) after every few
    // MiB; false when it answered false. Throws what the writer throws.
    bool save(Writer& out, const std::function<bool(uint64_t, uint64_t)>& progress = {}) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

namespace detail {
struct Snapshot;
}

// A stretch of a document's text, kept (see Document::snapshot). Copies
// share it.
class TextSnapshot {
public:
    TextSnapshot();  // empty
    // Bytes as copied (breaks as CR LF).
    uint64_t size() const;
    // As Document::copy.
    bool copy(const std::function<bool(std::string_view)>& sink) const;

private:
    friend class Document;
    friend class TextFind;
    std::shared_ptr<const detail::Snapshot> d_;
};

}  // namespace qv
