/*
 * Keeps an edited text as pieces of two sources, the opened list and an append-only buffer, and
 * answers offset, line and streaming questions about it. An edit first puts its new bytes into the
 * buffer with appendAdd, then apply splits the treap around the replaced range and merges the new
 * pieces in. Lookups walk down from the root by the subtree sums, then ask the source for the
 * place within one piece. Those sums hold because a node whose child or piece changed is pulled
 * again, children before parents. Output goes piece by piece through Sources::emit, where a false
 * from the receiver ends the walk.
 */
#include "piece_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quorvant/output.h"

namespace qv::detail {

namespace {

// The first CR or LF of the stretch, or n.
std::size_t FindCrLf(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    // Takes only whole blocks of 16, so no load reads past the stretch; the loop below does the
    // rest.
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // One bit for each byte, the lowest for the first, so the trailing zeros give the place in
        // the block: a mask of binary 11000 means i + 3.
        const unsigned m = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        if (m != 0) return i + static_cast<std::size_t>(std::countr_zero(m));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\n' || p[i] == '\r') return i;
    return n;
}

// Bytes with every break as CR LF. `skipLf`: the stretch before ended in a CR
// whose LF this one may start with.
bool Translate(const char* d, std::size_t n, bool& skipLf, Out& out) {
    while (n > 0) {
        // The flag holds for one byte only, whatever that byte is. It outlives the call, so "a\r"
        // and then "\nb" in two calls give a single CR LF.
        if (skipLf) {
            skipLf = false;
            if (*d == '\n') {
                ++d;
                --n;
                continue;
            }
        }
        const std::size_t run = FindCrLf(d, n);
        if (run > 0) {
            if (!out.put(d, run)) return false;
            d += run;
            n -= run;
            continue;
        }
        if (!out.put("\r\n", 2)) return false;
        skipLf = *d == '\r';
        ++d;
        --n;
    }
    return true;
}

// Thrown out of a writer's sink when the stream's receiver said stop.
struct Stopped {};

// The breaks in `text` and their bytes: an LF, a CR LF or a lone CR each,
// a CR at the end alone.
struct Breaks {
    uint64_t count = 0, bytes = 0;
    std::size_t endOfLast = 0;  // past the last one counted
};
// Counts them, stopping after the break numbered `most` (from 0).
Breaks CountIn(std::string_view text, uint64_t most = UINT64_MAX) {
    Breaks b;
    // With `most` 0, "a\r\nb\nc" ends after its first break: count 1, bytes 2, endOfLast 3. The
    // default never stops early.
    for (std::size_t i = 0; i < text.size() && b.count <= most; ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        const bool pair = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        ++b.count;
        b.bytes += pair ? 2 : 1;
        if (pair) ++i;
        b.endOfLast = i + 1;
    }
    return b;
}

}  // namespace

bool Out::put(const char* data, std::size_t n) {
    while (n > 0) {
        // `k` goes in as the wish and comes back as what the receiver has room for, so long data
        // takes several rounds.
        std::size_t k = n;
        char* p = room(k);
        std::memcpy(p, data, k);
        if (!commit(k)) return false;
        data += k;
        n -= k;
    }
    return true;
}

// ---- the sources ----

uint64_t Sources::before(Source s, uint64_t x, bool bytes) const {
    if (s == kBase && !plain) {
        const uint64_t i = base->lineAt(x);
        if (i >= base->lines()) return bytes ? i * perLineBytes : i * perLine;
        // The template's own breaks lie within the line, so the line is built again and its breaks
        // counted up to x. Full lines before it need only a multiplication.
        const std::string text = base->line(i) + base->eol();
        const Breaks b = CountIn(
            std::string_view(text).substr(0, static_cast<std::size_t>(x - base->lineStart(i))));
        return bytes ? i * perLineBytes + b.bytes : i * perLine + b.count;
    }
    if (s == kBase) {
        const uint64_t i = base->lineAt(x);
        if (!bytes) return i;
        const uint64_t eol = base->eol().size();
        uint64_t partial = 0;
        if (i < base->lines()) {
            // Where the line's text ends and its line end starts. With a line from 10 of size 7
            // and a line end of 2 bytes this is 15, so x = 16 has one byte of the break before it.
            const uint64_t brk = base->lineStart(i) + base->lineSize(i) - eol;
            if (x > brk) partial = x - brk;
        }
        return i * eol + partial;
    }
    const AddBuffer& a = *add;
    // `ends` rises, so j is the number of breaks that end at or before x.
    const uint64_t j =
        static_cast<uint64_t>(std::upper_bound(a.ends.begin(), a.ends.end(), x) - a.ends.begin());
    // Each break has one byte and each CR LF one more. With ends {3, 5} and crLf {1, 1}, x = 4
    // gives j = 1 and 2 bytes.
    return bytes ? j + (j > 0 ? a.crLf[j - 1] : 0) : j;
}

uint64_t Sources::breakEnd(Source s, uint64_t k) const {
    if (s == kBase && !plain) {
        const uint64_t i = k / perLine;
        const std::string text = base->line(i) + base->eol();
        return base->lineStart(i) + CountIn(text, k % perLine).endOfLast;
    }
    if (s == kBase) return base->lineStart(k + 1);
    return k < add->ends.size() ? add->ends[k] : add->bytes.size();
}

uint64_t Sources::breakLen(Source s, uint64_t end, uint64_t start) const {
    // Only one byte of the piece lies before `end`, so the break cannot be a pair. This also keeps
    // `end - 2` from going below the piece's start.
    if (end < start + 2) return 1;
    if (s == kBase && plain) return base->eol().size();
    std::string b;
    read(s, end - 2, 2, b);
    return b[1] == '\n' && b[0] == '\r' ? 2 : 1;
}

void Sources::read(Source s, uint64_t x, uint64_t n, std::string& out) const {
    if (s == kBase) {
        base->read(x, n, out);
    } else {
        out.append(add->bytes, static_cast<std::size_t>(x), static_cast<std::size_t>(n));
    }
}

bool Sources::emit(const Piece& p, uint64_t from, uint64_t to, Out& out) const {
    const uint64_t x = p.start + from, y = p.start + to;
    // Starts afresh for each piece, so a CR ending one piece and an LF starting the next come out
    // as two breaks.
    bool skipLf = false;
    if (p.src == kAdd)
        return Translate(add->bytes.data() + x, static_cast<std::size_t>(y - x), skipLf, out);
    // Every break of the list is its line end, a CR LF: its bytes as they are.
    const bool crLf = base->eol() == "\r\n" && plain;
    if (crLf && out.writer() != nullptr) {
        // A save: the list goes into the writer at generation speed, its
        // progress counted in bytes.
        uint64_t told = x;
        const uint64_t first = base->lineAt(x);
        return base->write(x, y, *out.writer(), [&](uint64_t lines, uint64_t) {
            // The first line may start before x and the last may end after y, so the place reached
            // is held within the range. With x = 5 and the next line starting at 10, the first
            // line counts 5 bytes.
            const uint64_t at = std::clamp(base->lineStart(first + lines), x, y);
            const uint64_t n = at - told;
            told = at;
            return out.copied(n);
        });
    }
    // A copy: through a small writer whose buffer goes on to `out`.
    try {
        Writer w(
            [&](const char* d, std::size_t n) {
                // `skipLf` is shared by all calls of this sink, so a CR LF that falls across two
                // buffers still makes one break.
                const bool go = crLf ? out.put(d, n) : Translate(d, n, skipLf, out);
                // The sink has no result to return, so an exception is what ends the list's
                // generation midway.
                if (!go) throw Stopped();
            },
            std::size_t{1} << 16);
        base->write(x, y, w);
        // Must stay inside the try: it hands the sink the bytes still buffered, and the sink may
        // throw again.
        w.flush();
    } catch (const Stopped&) {
        return false;
    }
    return true;
}

bool Snapshot::emit(Out& out) const {
    for (const Piece& p : pieces)
        if (!sources.emit(p, 0, p.len, out)) return false;
    return true;
}

// ---- the add buffer ----

Piece PieceTable::appendAdd(std::string_view text) {
    AddBuffer& a = *src_.add;
    // A CR LF made of two insertions would read as one break: a byte no
    // piece shows keeps them apart.
    if (!a.bytes.empty() && a.bytes.back() == '\r' && !text.empty() && text.front() == '\n')
        a.bytes.push_back('\0');
    Piece p;
    p.src = kAdd;
    // Taken after the separating byte, which thus belongs to no piece. The break totals are also
    // read before the scan, so the differences at the end are this text's alone.
    p.start = a.bytes.size();
    p.len = text.size();
    p.firstBreak = a.ends.size();
    p.firstBytes = a.ends.size() + (a.crLf.empty() ? 0 : a.crLf.back());
    const char* d = text.data();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t at = i + FindCrLf(d + i, n - i);
        if (at >= n) break;
        std::size_t end = at + 1;
        bool pair = false;
        if (d[at] == '\r' && end < n && d[end] == '\n') {
            ++end;
            pair = true;
        }
        a.ends.push_back(p.start + end);
        // A running total. "a\r\nb\n" in an empty buffer gives ends {3, 5} and crLf {1, 1}, so 2
        // breaks of 3 bytes.
        a.crLf.push_back((a.crLf.empty() ? 0 : a.crLf.back()) + (pair ? 1 : 0));
        i = end;
    }
    a.bytes.append(text);
    p.breaks = a.ends.size() - p.firstBreak;
    p.breakBytes = a.ends.size() + (a.crLf.empty() ? 0 : a.crLf.back()) - p.firstBytes;
    return p;
}

// ---- the table ----

void PieceTable::reset(ListModel base) {
    src_.base = std::make_shared<const ListModel>(std::move(base));
    // A new buffer instead of a cleared one: snapshots that share the old one go on reading their
    // bytes.
    src_.add = std::make_shared<AddBuffer>();
    nodes_.clear();
    // The spare numbers index `nodes_`, so the two must be emptied together.
    spare_.clear();
    root_ = -1;
    const ListModel& m = *src_.base;
    // Digits are no breaks: a template without CR and LF makes lines whose
    // line end is their only break.
    const std::string& eol = m.eol();
    Breaks each = CountIn(eol);
    src_.plain = m.breaksAtEndsOnly() && each.count == 1 && each.bytes == eol.size();
    if (!src_.plain) each = CountIn(m.line(0) + eol);
    src_.perLine = each.count;
    src_.perLineBytes = each.bytes;
    Piece p;
    p.src = kBase;
    p.len = m.size();
    p.breaks = m.lines() * each.count;
    p.breakBytes = m.lines() * each.bytes;
    // For an empty list the piece has no bytes, so append leaves the root at -1.
    root_ = append(root_, p);
}

void PieceTable::load(const Snapshot& s) {
    src_ = s.sources;
    nodes_.clear();
    spare_.clear();
    root_ = -1;
    for (const Piece& p : s.pieces) root_ = append(root_, p);
}

std::pair<Piece, Piece> PieceTable::splitPiece(const Piece& p, uint64_t k) const {
    const uint64_t x = p.start + k;
    // The clamps keep both halves' counts within the piece's own. With firstBreak 4, breaks 3 and
    // 6 breaks before the cut, the left half gets 2 and the right half 1, starting from break 6.
    const uint64_t br =
        std::clamp(src_.before(p.src, x, false), p.firstBreak, p.firstBreak + p.breaks);
    const uint64_t by =
        std::clamp(src_.before(p.src, x, true), p.firstBytes, p.firstBytes + p.breakBytes);
    Piece a = p, c = p;
    a.len = k;
    a.breaks = br - p.firstBreak;
    a.breakBytes = by - p.firstBytes;
    c.start = x;
    c.len = p.len - k;
    c.firstBreak = br;
    c.firstBytes = by;
    c.breaks = p.breaks - a.breaks;
    c.breakBytes = p.breakBytes - a.breakBytes;
    return {a, c};
}

int32_t PieceTable::newNode(const Piece& p) {
    int32_t n;
    if (!spare_.empty()) {
        n = spare_.back();
        spare_.pop_back();
    } else {
        n = static_cast<int32_t>(nodes_.size());
        // May move the whole vector, so no Node reference taken before a call of newNode may be
        // used after it.
        nodes_.emplace_back();
    }
    Node& N = at(n);
    // A spare node still has its old children and sums.
    N = Node();
    N.p = p;
    N.prio = static_cast<uint32_t>(rng_());
    pull(n);
    return n;
}

void PieceTable::pull(int32_t n) {
    // Reads the children's sums, so they must be up to date first.
    Node& N = at(n);
    N.bytes = bytesOf(N.l) + N.p.len + bytesOf(N.r);
    N.breaks = breaksOf(N.l) + N.p.breaks + breaksOf(N.r);
    N.breakBytes = breakBytesOf(N.l) + N.p.breakBytes + breakBytesOf(N.r);
}

int32_t PieceTable::merge(int32_t a, int32_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    // Everything in `a` comes before everything in `b` in the text. The root with the higher
    // priority stays on top, which keeps the tree balanced on average; on a tie `b` does.
    if (at(a).prio > at(b).prio) {
        const int32_t r = merge(at(a).r, b);
        at(a).r = r;
        pull(a);
        return a;
    }
    const int32_t l = merge(a, at(b).l);
    at(b).l = l;
    pull(b);
    return b;
}

// Splits off the first `off` bytes, cutting a piece where it falls.
void PieceTable::split(int32_t n, uint64_t off, int32_t& a, int32_t& b) {
    if (n < 0) {
        a = b = -1;
        return;
    }
    const uint64_t lb = bytesOf(at(n).l);
    const uint64_t len = at(n).p.len;
    if (off <= lb) {
        // A local, not a reference into the node: the recursion may add a node and move `nodes_`.
        int32_t t;
        split(at(n).l, off, a, t);
        at(n).l = t;
        pull(n);
        b = n;
    } else if (off >= lb + len) {
        int32_t t;
        split(at(n).r, off - lb - len, t, b);
        at(n).r = t;
        pull(n);
        a = n;
    } else {
        // Here the cut is strictly inside the piece, so neither half is empty. With 10 bytes on
        // the left, a piece of 8 and off = 13, the halves have 3 and 5 bytes.
        const auto [left, right] = splitPiece(at(n).p, off - lb);
        const int32_t rn = newNode(right);
        const int32_t r = at(n).r;
        at(n).p = left;
        at(n).r = -1;
        pull(n);
        a = n;
        // The new node has a priority of its own, so it is merged with the old right subtree
        // rather than simply put above it.
        b = merge(rn, r);
    }
}

void PieceTable::collect(int32_t n, std::vector<Piece>& out, bool release) {
    if (n < 0) return;
    collect(at(n).l, out, release);
    out.push_back(at(n).p);
    const int32_t r = at(n).r;
    if (release) spare_.push_back(n);
    collect(r, out, release);
}

// Adds a piece at the end of the subtree, growing its last piece when the
// two are one stretch of the same source.
int32_t PieceTable::append(int32_t t, const Piece& p) {
    // Empty pieces get no node.
    if (p.len == 0) return t;
    if (t >= 0 && grow(t, p)) return t;
    return merge(t, newNode(p));
}

bool PieceTable::grow(int32_t n, const Piece& p) {
    if (at(n).r >= 0) {
        if (!grow(at(n).r, p)) return false;
        // Sums are renewed on the way back up, and only when the last piece did grow.
        pull(n);
        return true;
    }
    Piece& q = at(n).p;
    // Typing "ab" and then "c" right after it leaves one piece of 3 bytes, as long as the buffer
    // got nothing in between.
    if (q.src != p.src || q.start + q.len != p.start) return false;
    q.len += p.len;
    q.breaks += p.breaks;
    q.breakBytes += p.breakBytes;
    pull(n);
    return true;
}

std::vector<Piece> PieceTable::apply(uint64_t pos, uint64_t removeLen,
                                     const std::vector<Piece>& insert) {
    int32_t l, m, r;
    split(root_, pos, l, m);
    // `m` is passed by value as the tree and by reference as a result, so using it for both is
    // fine.
    split(m, removeLen, m, r);
    std::vector<Piece> removed;
    // The nodes become spare at once and the inserts below may reuse them; the removed pieces are
    // copies. They can be given back as `insert` later, which restores the text.
    collect(m, removed, true);
    for (const Piece& p : insert) l = append(l, p);
    root_ = merge(l, r);
    return removed;
}

// ---- the text ----

uint64_t PieceTable::total() const {
    return bytesOf(root_);
}
uint64_t PieceTable::totalBreaks() const {
    return breaksOf(root_);
}
uint64_t PieceTable::totalBreakBytes() const {
    return breakBytesOf(root_);
}

uint64_t PieceTable::before(uint64_t x, bool bytes) const {
    uint64_t acc = 0;
    int32_t n = root_;
    while (n >= 0) {
        const Node& N = at(n);
        const uint64_t lb = bytesOf(N.l);
        if (x < lb) {
            n = N.l;
            continue;
        }
        x -= lb;
        acc += bytes ? breakBytesOf(N.l) : breaksOf(N.l);
        const Piece& p = N.p;
        if (x < p.len) {
            // At a piece's very start the sum so far is the answer, without asking the source.
            if (x == 0) return acc;
            const uint64_t first = bytes ? p.firstBytes : p.firstBreak;
            const uint64_t most = bytes ? p.breakBytes : p.breaks;
            const uint64_t got = src_.before(p.src, p.start + x, bytes);
            // The source counts from its own beginning, so the breaks before the piece are taken
            // off: acc 5, first 10 and got 12 give 7.
            return acc + std::clamp(got, first, first + most) - first;
        }
        x -= p.len;
        acc += bytes ? p.breakBytes : p.breaks;
        n = N.r;
    }
    return acc;
}

PieceTable::BreakAt PieceTable::breakAt(uint64_t k) const {
    uint64_t pos = 0;
    int32_t n = root_;
    while (n >= 0) {
        const Node& N = at(n);
        const uint64_t lb = breaksOf(N.l);
        if (k < lb) {
            n = N.l;
            continue;
        }
        k -= lb;
        pos += bytesOf(N.l);
        const Piece& p = N.p;
        if (k < p.breaks) {
            // The end is an offset in the source, held within the piece; the return turns it into
            // one of the text. With pos 100, p.start 40 and end 47 that is 107.
            const uint64_t end =
                std::clamp(src_.breakEnd(p.src, p.firstBreak + k), p.start + 1, p.start + p.len);
            return {pos + end - p.start, src_.breakLen(p.src, end, p.start)};
        }
        k -= p.breaks;
        pos += p.len;
        n = N.r;
    }
    // No such break: the end of the text, with length 0, which makes lineStart of a line past the
    // last one the total.
    return {total(), 0};
}

uint64_t PieceTable::lineStart(uint64_t line) const {
    return line == 0 ? 0 : breakAt(line - 1).end;
}

uint64_t PieceTable::lineEnd(uint64_t line) const {
    // The last line has no break after it.
    if (line >= totalBreaks()) return total();
    const BreakAt b = breakAt(line);
    return b.end - b.len;
}

uint64_t PieceTable::offsetOf(TextPos p) const {
    if (p.line >= lineCount()) return total();
    const uint64_t s = lineStart(p.line);
    const uint64_t e = std::max(s, lineEnd(p.line));
    // A column past the line's end lands on the end: for a line from 20 to 25, column 9 gives 25.
    return s + std::min(p.column, e - s);
}

TextPos PieceTable::posOf(uint64_t x) const {
    TextPos p;
    p.line = before(x, false);
    const uint64_t s = lineStart(p.line);
    p.column = x > s ? x - s : 0;
    return p;
}

// Calls fn(piece, from, to) for the part of each piece within [a, b).
template <class F>
bool PieceTable::visit(int32_t n, uint64_t start, uint64_t a, uint64_t b, F& fn) const {
    if (n < 0 || a >= b) return true;
    const int32_t l = at(n).l, r = at(n).r;
    const Piece& p = at(n).p;
    // `start` is the text offset of this subtree's first byte, and fn gets offsets relative to the
    // piece. A piece at 10 to 18 asked for [12, 30) gives from 2, to 8.
    const uint64_t ps = start + bytesOf(l), pe = ps + p.len;
    if (a < ps && !visit(l, start, a, std::min(b, ps), fn)) return false;
    if (a < pe && b > ps && !fn(p, std::max(a, ps) - ps, std::min(b, pe) - ps)) return false;
    if (b > pe && !visit(r, pe, std::max(a, pe), b, fn)) return false;
    return true;
}

std::string PieceTable::read(uint64_t a, uint64_t b) const {
    std::string out;
    // Needs a <= b, as the difference is unsigned.
    out.reserve(static_cast<std::size_t>(b - a));
    auto fn = [&](const Piece& p, uint64_t from, uint64_t to) {
        src_.read(p.src, p.start + from, to - from, out);
        return true;
    };
    visit(root_, 0, a, b, fn);
    return out;
}

bool PieceTable::emit(uint64_t a, uint64_t b, Out& out) const {
    auto fn = [&](const Piece& p, uint64_t from, uint64_t to) {
        return src_.emit(p, from, to, out);
    };
    return visit(root_, 0, a, b, fn);
}

Snapshot PieceTable::snapshot(uint64_t a, uint64_t b) const {
    Snapshot s;
    // Copies the shared pointers, so the snapshot keeps both sources alive through later edits and
    // resets.
    s.sources = src_;
    auto fn = [&](const Piece& p, uint64_t from, uint64_t to) {
        if (from == 0 && to == p.len) {
            s.pieces.push_back(p);
        } else {
            Piece q = p;
            // The end is cut first, while `from` still counts from the piece's start. A piece of
            // 10 with from 2 and to 7 becomes 7 bytes, then 5.
            if (to < p.len) q = splitPiece(q, to).first;
            if (from > 0) q = splitPiece(q, from).second;
            s.pieces.push_back(q);
        }
        const Piece& q = s.pieces.back();
        // Each break is counted as two bytes whatever it was: 10 bytes with 3 lone LFs make 13.
        s.copySize += q.len - q.breakBytes + 2 * q.breaks;
        return true;
    };
    visit(root_, 0, a, b, fn);
    return s;
}

}  // namespace qv::detail
