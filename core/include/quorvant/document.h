// A list as the list window shows and edits it: the lines of a file on disk,
// read a block at a time and never held whole, with the user's edits over
// them. Plain C++, no window code: the list view draws what it asks of it.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant/platform.h"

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
// not edited is saved and copied as it was read. A line ends at a CR, an LF
// or a CR LF, each one break; a position never falls between the CR and the
// LF of one break, and breaks that an edit brings side by side stay two
// breaks. There are lineCount() lines: one more than there are breaks, so the
// empty line after a final break is one, where a caret can stand.
//
// The base text is a file, read through the handle the document was given,
// never by its name again: a file renamed over that name later does not change
// what the document shows. Its lines are counted on a worker thread from the
// file's start; until that ends the document has the lines counted so far
// (complete() is false) and grows, and each of those lines can be read and
// edited already. Memory stays small whatever the file's size: a sparse index
// of where lines start, a small cache of blocks read, and the edits.
//
// Every member is called on one thread, the window's; the worker is the
// document's own and ends with it, or when the document is opened again.
class Document {
public:
    Document();  // empty: one empty line, nothing to undo, unmodified
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Replaces the whole text by a file's, forgetting the edits and their
    // undo steps; the result is unmodified. Takes the handle, opened for
    // reading (on Windows with FILE_SHARE_DELETE, so the file can be replaced
    // while it is shown). The path form opens the file so; it throws
    // InOutError when it cannot.
    void open(FileHandle file);
    void open(const std::string& path);
    // Called on the document's worker when it has counted the file's last
    // line, or stopped at a change of the file; not when open() counted the
    // whole file itself. It may only hand word to the window's thread (the
    // document is asked on that thread, as ever). For every later open().
    void whenCounted(std::function<void()> done);
    // Back to empty, the file closed.
    void clear();

    // Lines as above; while the file is being counted, those whose break was
    // found, plus one: the last line, whose bytes so far are there and grow
    // as the count goes on.
    uint64_t lineCount() const;
    // The list's own count: the empty line after a final break is not one,
    // and an empty document has none.
    uint64_t listLines() const;
    // Every line of the file counted.
    bool complete() const;
    // Bytes of the whole text as saved (every list line followed by CR LF);
    // while counting, of the lines counted so far.
    uint64_t savedSize() const;

    // A line's length in bytes, without its break.
    uint64_t lineLength(uint64_t line) const;
    // At most `maxBytes` bytes of `line` from `column`, without its break.
    std::string lineBytes(uint64_t line, uint64_t column = 0,
                          uint64_t maxBytes = UINT64_MAX) const;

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
    // Writes the whole list, every line followed by CR LF and no empty last
    // line, asking `progress` (bytes written, savedSize()) after every few
    // MiB; false when it answered false. Throws what the writer throws, and
    // InOutError when the file read changes while it is saved.
    bool save(Writer& out, const std::function<bool(uint64_t, uint64_t)>& progress = {}) const;

    // The file read no longer is what was opened (another program emptied,
    // cut or rewrote it in place): lines that were not read before are shown
    // empty from then on, never a mix of two files. The view says so. The
    // undo steps are forgotten then (they may hold text that cannot be read
    // any more), the revision changes, and complete() is true: no more lines
    // come.
    bool baseChanged() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace qv
