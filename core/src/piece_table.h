// The text of a document as pieces of two sources: the list it was opened on
// (which never changes) and an append-only buffer of what the user typed or
// pasted. The pieces stand in a balanced tree (a treap) that keeps the bytes,
// breaks and break bytes of every subtree, so an offset, a line or a stretch is
// found in a few steps whatever the text's size.
//
// Each source has its own breaks: a piece is a stretch of one source that never
// cuts a break, and breaks are counted per piece, so a CR at the end of one
// piece and an LF at the start of the next stay two breaks.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant/document.h"
#include "quorvant/list_model.h"

namespace qv::detail {

enum Source : uint8_t {
    kBase,  // the list
    kAdd,   // the add buffer
};

struct Piece {
    Source src = kBase;
    uint64_t start = 0;
    uint64_t len = 0;
    uint64_t firstBreak = 0;  // the source's breaks before `start`
    uint64_t firstBytes = 0;  // and its break bytes
    uint64_t breaks = 0;
    uint64_t breakBytes = 0;
};

// Where the stream of a copy or a save goes: room for up to n bytes (at least
// one), filled and then committed; false stops.
struct Out {
    virtual ~Out() = default;
    virtual char* room(std::size_t& n) = 0;
    virtual bool commit(std::size_t n) = 0;
    // The writer that stretches of the list go into at generation speed (a
    // save), and the count of bytes it took so; false stops.
    virtual Writer* writer() { return nullptr; }
    virtual bool copied(uint64_t) { return true; }
    bool put(const char* data, std::size_t n);
};

// What the user typed or pasted, appended and never changed: its bytes, the
// end of each of its breaks and the number of CR LF breaks up to each.
struct AddBuffer {
    std::string bytes;
    std::vector<uint64_t> ends, crLf;
};

// The two sources a piece reads. Both outlive any text made of them: the list
// never changes and the add buffer only grows, so pieces taken once read the
// same bytes for as long as the sources are held.
struct Sources {
    std::shared_ptr<const ListModel> base = std::make_shared<ListModel>();
    std::shared_ptr<AddBuffer> add = std::make_shared<AddBuffer>();
    // The breaks of each line of the list with its line end, and their bytes.
    // `plain`: the line end is a line's only break, as it is unless the
    // template holds a CR or an LF.
    uint64_t perLine = 1, perLineBytes = 2;
    bool plain = true;

    uint64_t before(Source s, uint64_t x, bool bytes) const;
    uint64_t breakEnd(Source s, uint64_t k) const;
    uint64_t breakLen(Source s, uint64_t end, uint64_t start) const;
    void read(Source s, uint64_t x, uint64_t n, std::string& out) const;
    // The part from..to of a piece, every break as CR LF.
    bool emit(const Piece& p, uint64_t from, uint64_t to, Out& out) const;
};

// A stretch of text kept as its pieces, with the sources they read.
struct Snapshot {
    Sources sources;
    std::vector<Piece> pieces;
    uint64_t copySize = 0;  // every break as CR LF
    bool emit(Out& out) const;
};

class PieceTable {
public:
    // The whole text becomes the list's; the add buffer starts afresh.
    void reset(ListModel base);
    const ListModel& base() const { return *src_.base; }
    // The text becomes the snapshot's, read from its sources (which it
    // shares); for reading only: nothing is appended to the add buffer.
    void load(const Snapshot& s);
    const Sources& sources() const { return src_; }

    // The add buffer's piece for `text`, which stays there for good.
    Piece appendAdd(std::string_view text);
    // Replaces [pos, pos + removeLen) by `insert`; returns what it removed.
    std::vector<Piece> apply(uint64_t pos, uint64_t removeLen, const std::vector<Piece>& insert);

    uint64_t total() const;
    uint64_t totalBreaks() const;
    uint64_t totalBreakBytes() const;
    // Breaks (or break bytes) before the text's offset x.
    uint64_t before(uint64_t x, bool bytes) const;
    uint64_t lineCount() const { return totalBreaks() + 1; }
    uint64_t lineStart(uint64_t line) const;
    uint64_t lineEnd(uint64_t line) const;  // before its break
    uint64_t offsetOf(TextPos p) const;
    TextPos posOf(uint64_t x) const;

    std::string read(uint64_t a, uint64_t b) const;
    // Streams [a, b) with every break as CR LF; false when `out` stopped.
    bool emit(uint64_t a, uint64_t b, Out& out) const;

    // The text of [a, b) as its pieces, cut where the stretch cuts them.
    Snapshot snapshot(uint64_t a, uint64_t b) const;

private:
    struct Node {
        Piece p;
        uint64_t bytes = 0, breaks = 0, breakBytes = 0;  // of the subtree
        uint32_t prio = 0;
        int32_t l = -1, r = -1;
    };
    struct BreakAt {
        uint64_t end = 0;  // one past its last byte
        uint64_t len = 0;  // 1 or 2
    };

    std::pair<Piece, Piece> splitPiece(const Piece& p, uint64_t k) const;

    uint64_t bytesOf(int32_t n) const {
        return n < 0 ? 0 : nodes_[static_cast<std::size_t>(n)].bytes;
    }
    uint64_t breaksOf(int32_t n) const {
        return n < 0 ? 0 : nodes_[static_cast<std::size_t>(n)].breaks;
    }
    uint64_t breakBytesOf(int32_t n) const {
        return n < 0 ? 0 : nodes_[static_cast<std::size_t>(n)].breakBytes;
    }
    Node& at(int32_t n) { return nodes_[static_cast<std::size_t>(n)]; }
    const Node& at(int32_t n) const { return nodes_[static_cast<std::size_t>(n)]; }
    int32_t newNode(const Piece& p);
    void pull(int32_t n);
    int32_t merge(int32_t a, int32_t b);
    void split(int32_t n, uint64_t off, int32_t& a, int32_t& b);
    void collect(int32_t n, std::vector<Piece>& out, bool release);
    int32_t append(int32_t t, const Piece& p);
    bool grow(int32_t n, const Piece& p);
    BreakAt breakAt(uint64_t k) const;
    template <class F>
    bool visit(int32_t n, uint64_t start, uint64_t a, uint64_t b, F& fn) const;

    Sources src_;
    std::vector<Node> nodes_;
    std::vector<int32_t> spare_;
    int32_t root_ = -1;
    std::minstd_rand rng_{12345};
};

}  // namespace qv::detail
