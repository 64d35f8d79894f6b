// The list window's document: a piece table over the list it was opened on,
// with the undo history of the replacements made in it.
#include "quorvant/document.h"

#include <algorithm>
#include <utility>

#include "edit_history.h"
#include "piece_table.h"
#include "quorvant/output.h"

namespace qv {

using detail::Op;
using detail::Out;
using detail::Piece;
using detail::Step;

// The history's steps hold byte offsets and pieces of this very text, so the two must change
// together: open, replace, undo and redo each touch both.
struct Document::Impl {
    detail::PieceTable text;
    detail::EditHistory history;

    // An empty last line, which starts at the end of the text, is not counted: "a\nb\n" has three
    // lines in the table but two in the list, and an empty text has none. Subtracting 1 relies on
    // the table reporting at least one line.
    uint64_t listLines() const {
        const uint64_t lines = text.lineCount();
        return text.lineStart(lines - 1) >= text.total() ? lines - 1 : lines;
    }
};

Document::Document() : d_(std::make_unique<Impl>()) {
    d_->text.reset(ListModel());
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
Document::~Document() = default;

// The old steps describe offsets in the text just dropped, so the history goes with it.
void Document::open(ListModel list) {
    d_->text.reset(std::move(list));
    d_->history.reset();
}

void Document::clear() {
    open(ListModel());
}

const ListModel& Document::list() const {
    return d_->text.base();
}

uint64_t Document::lineCount() const {
    return d_->text.lineCount();
}

uint64_t Document::listLines() const {
    return d_->listLines();
}

// Counts two bytes of line break for every list line, whatever breaks the text holds now: "a\nbc"
// is 4 bytes, less 1 break byte, plus 2 for each of 2 lines, so 7. It must agree with what save
// writes, as save passes it to progress as the total.
uint64_t Document::savedSize() const {
    const detail::PieceTable& t = d_->text;
    return t.total() - t.totalBreakBytes() + 2 * d_->listLines();
}

uint64_t Document::lineLength(uint64_t line) const {
    const detail::PieceTable& t = d_->text;
    if (line >= t.lineCount()) return 0;
    const uint64_t s = t.lineStart(line), e = t.lineEnd(line);
    return e > s ? e - s : 0;
}

std::string Document::lineBytes(uint64_t line, uint64_t column, uint64_t maxBytes) const {
    const detail::PieceTable& t = d_->text;
    if (line >= t.lineCount()) return {};
    const uint64_t s = t.lineStart(line), e = t.lineEnd(line);
    const uint64_t len = e > s ? e - s : 0;
    if (column >= len || maxBytes == 0) return {};
    // Compared with what is left of the line, so a huge maxBytes cannot overflow the sum below.
    const uint64_t n = std::min(maxBytes, len - column);
    return t.read(s + column, s + column + n);
}

TextChange Document::replace(TextPos from, TextPos to, std::string_view text, bool merge) {
    return replace(from, to, text, merge ? Join::Typing : Join::Not);
}

TextChange Document::replace(TextPos from, TextPos to, std::string_view text, Join join) {
    detail::PieceTable& t = d_->text;
    uint64_t a = t.offsetOf(from), b = t.offsetOf(to);
    if (a > b) std::swap(a, b);
    // Nothing removed and nothing inserted leaves no step in the history.
    if (a == b && text.empty()) {
        const TextPos p = t.posOf(a);
        return {p, p};
    }
    Op op;
    op.at = a;
    op.removedLen = b - a;
    op.insertedLen = text.size();
    if (!text.empty()) op.inserted.push_back(t.appendAdd(text));
    // The pieces taken out are kept in the step, which is how undo can put them back.
    op.removed = t.apply(a, b - a, op.inserted);
    d_->history.record(std::move(op), join);
    // Positions are worked out after the change, in the new text; op has been moved from by now.
    return {t.posOf(a), t.posOf(a + text.size())};
}

bool Document::canUndo() const {
    return d_->history.canUndo();
}

bool Document::canRedo() const {
    return d_->history.canRedo();
}

std::optional<TextChange> Document::undo() {
    detail::PieceTable& t = d_->text;
    const Step* s = d_->history.undo();
    if (s == nullptr) return std::nullopt;
    // Backwards, because each offset holds only in the text as the steps before it left it: "a"
    // typed at 5 and "b" at 6 are taken out at 6, then at 5.
    for (auto it = s->ops.rbegin(); it != s->ops.rend(); ++it)
        t.apply(it->at, it->insertedLen, it->removed);
    // The joined replacements after the first only inserted, each where the
    // one before ended: what comes back is what the first removed.
    const Op& first = s->ops.front();
    return TextChange{t.posOf(first.at), t.posOf(first.at + first.removedLen)};
}

std::optional<TextChange> Document::redo() {
    detail::PieceTable& t = d_->text;
    const Step* s = d_->history.redo();
    if (s == nullptr) return std::nullopt;
    for (const Op& op : s->ops) t.apply(op.at, op.removedLen, op.inserted);
    // Typing's edits follow each other: from the first one's start to the
    // last one's end. Others (a move) end where the last one's text ends.
    const Op& first = s->ops.front();
    const Op& last = s->ops.back();
    // When 3 bytes move from 10 back to 4, the removal is at 10 and the insertion at 4, so the
    // range is 4 to 7; the smaller start keeps it in order.
    return TextChange{t.posOf(std::min(first.at, last.at)), t.posOf(last.at + last.insertedLen)};
}

uint64_t Document::revision() const {
    return d_->history.revision();
}

bool Document::modified() const {
    return d_->history.modified();
}

void Document::markSaved() {
    d_->history.markSaved();
}

// Each break counts as two bytes, as in savedSize, but no break is added after the last line: all
// of "a\nb" gives 3 - 1 + 2 = 4.
uint64_t Document::copySize(TextPos from, TextPos to) const {
    const detail::PieceTable& t = d_->text;
    uint64_t a = t.offsetOf(from), b = t.offsetOf(to);
    if (a > b) std::swap(a, b);
    const uint64_t breaks = t.before(b, false) - t.before(a, false);
    const uint64_t breakBytes = t.before(b, true) - t.before(a, true);
    return b - a - breakBytes + 2 * breaks;
}

namespace {

// A copy's stream: bounded pieces handed to the sink, from a buffer that
// grows to the size of the pieces only when the copy is long.
class CopyOut : public Out {
public:
    static constexpr std::size_t kPiece = 1 << 20;
    explicit CopyOut(const std::function<bool(std::string_view)>& sink) : sink_(sink) {}
    char* room(std::size_t& n) override {
        // The buffer starts at 256 bytes and doubles up to kPiece. At kPiece it could not grow,
        // but commit has emptied it by then, so there is always room. Growing may move the buffer,
        // so a pointer from an earlier call is no longer valid.
        if (used_ == buf_.size())
            buf_.resize(std::min(kPiece, std::max<std::size_t>(256, 2 * buf_.size())));
        n = std::min(n, buf_.size() - used_);
        return buf_.data() + used_;
    }
    bool commit(std::size_t n) override {
        used_ += n;
        return used_ < kPiece || finish();
    }
    // Hands over what is buffered; with nothing there the sink is not called. The view is good
    // only during the call, since the next piece overwrites the same buffer.
    bool finish() {
        const std::size_t n = used_;
        used_ = 0;
        return n == 0 || sink_(std::string_view(buf_.data(), n));
    }

private:
    const std::function<bool(std::string_view)>& sink_;
    std::string buf_;
    std::size_t used_ = 0;
};

// A save's stream: straight into the writer's buffer.
class SaveOut : public Out {
public:
    SaveOut(Writer& w, const std::function<bool(uint64_t, uint64_t)>& progress, uint64_t total)
        : w_(w), progress_(progress), total_(total) {}
    char* room(std::size_t& n) override {
        // Flushes only a full buffer, then trims n to what is free, so reserve neither writes nor
        // returns null.
        if (w_.room() == 0) w_.flush();
        n = std::min(n, w_.room());
        return w_.reserve(n);
    }
    bool commit(std::size_t n) override {
        w_.commit(n);
        return copied(n);
    }
    Writer* writer() override { return &w_; }
    // Only counts, writes nothing. Progress is asked once at least 4 MiB have passed since the
    // last time, so a smaller save never asks; its false is returned to stop the save.
    bool copied(uint64_t n) override {
        written_ += n;
        if (progress_ && written_ >= next_) {
            next_ = written_ + (4 << 20);
            return progress_(written_, total_);
        }
        return true;
    }

private:
    Writer& w_;
    const std::function<bool(uint64_t, uint64_t)>& progress_;
    uint64_t total_;
    uint64_t written_ = 0;
    uint64_t next_ = 4 << 20;
};

}  // namespace

bool Document::copy(TextPos from, TextPos to,
                    const std::function<bool(std::string_view)>& sink) const {
    const detail::PieceTable& t = d_->text;
    uint64_t a = t.offsetOf(from), b = t.offsetOf(to);
    if (a > b) std::swap(a, b);
    CopyOut out(sink);
    // The last piece, shorter than kPiece, goes out only through finish; after a stop it is
    // dropped.
    return t.emit(a, b, out) && out.finish();
}

TextSnapshot Document::snapshot(TextPos from, TextPos to) const {
    const detail::PieceTable& t = d_->text;
    uint64_t a = t.offsetOf(from), b = t.offsetOf(to);
    if (a > b) std::swap(a, b);
    TextSnapshot s;
    s.d_ = std::make_shared<const detail::Snapshot>(t.snapshot(a, b));
    return s;
}

// Neither flushes the writer nor marks the document saved; both are left to the caller. On false,
// part of the text may already be written.
bool Document::save(Writer& out, const std::function<bool(uint64_t, uint64_t)>& progress) const {
    const detail::PieceTable& t = d_->text;
    SaveOut o(out, progress, savedSize());
    if (!t.emit(0, t.total(), o)) return false;
    const uint64_t last = t.lineCount() - 1;
    // A last line that is not empty gets its closing break here, so "a" is saved as 3 bytes and an
    // empty text as none.
    return t.lineStart(last) >= t.total() || o.put("\r\n", 2);
}

TextSnapshot::TextSnapshot() = default;

uint64_t TextSnapshot::size() const {
    return d_ ? d_->copySize : 0;
}

bool TextSnapshot::copy(const std::function<bool(std::string_view)>& sink) const {
    if (!d_) return true;
    CopyOut out(sink);
    return d_->emit(out) && out.finish();
}

}  // namespace qv
