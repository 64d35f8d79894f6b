// The list window's document: a piece table over the file it was opened on
// and an append-only buffer of what the user typed or pasted, the pieces in a
// balanced tree (a treap) that keeps byte and break counts per subtree.
//
// The file is read a block at a time at an offset, never mapped: a worker
// counts its breaks block by block from the start (one count of breaks and of
// break bytes per block: the sparse index), and the window's thread reads
// blocks through a small cache. A break belongs to the block that holds its
// last byte, so a CR LF across two blocks is counted once.
//
// Every source of text (the file, the add buffer, and the run of bare line
// breaks that stands for lines that could not be read) has its own breaks:
// a piece is a stretch of one source that never cuts a break, and breaks are
// counted per piece, so a CR at the end of one piece and an LF at the start
// of the next stay two breaks.
#include "quorvant/document.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document_tuning.h"
#include "quorvant/errors.h"
#include "quorvant/output.h"

namespace qv {

namespace detail {

DocumentTuning& Tuning() {
    static DocumentTuning tuning;
    return tuning;
}

}  // namespace detail

namespace {

// ---- Line breaks in raw bytes -------------------------------------------
// A break's last byte is an LF, or a CR not followed by an LF. The scans take
// `next`, the byte after the stretch, or -1 when there is none (or it is not
// an LF as far as the caller knows).

struct Counts {
    uint64_t breaks = 0;      // breaks whose last byte lies in the stretch
    uint64_t breakBytes = 0;  // its CR and LF bytes
};

Counts CountBreaks(const char* p, std::size_t n, int next) {
    uint64_t lfs = 0, crs = 0, pairs = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // 64 bytes a round: byte counters in the lanes, summed up before they can
    // overflow, for every LF, every CR, and, only in the rounds that hold a
    // CR, every CR whose next byte is an LF.
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    const auto sum = [&](__m128i a) {
        const __m128i s = _mm_sad_epu8(a, zero);
        return static_cast<uint64_t>(_mm_cvtsi128_si32(s)) +
               static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
    };
    const auto pairs16 = [&](__m128i isCr, const char* after) {
        return _mm_and_si128(isCr, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(after)), lf));
    };
    while (i + 65 <= n) {
        __m128i aLf = zero, aCr = zero, aPair = zero;
        for (int round = 0; round < 63 && i + 65 <= n; ++round, i += 64) {
            const auto* q = reinterpret_cast<const __m128i*>(p + i);
            const __m128i v0 = _mm_loadu_si128(q), v1 = _mm_loadu_si128(q + 1);
            const __m128i v2 = _mm_loadu_si128(q + 2), v3 = _mm_loadu_si128(q + 3);
            const __m128i c0 = _mm_cmpeq_epi8(v0, cr), c1 = _mm_cmpeq_epi8(v1, cr);
            const __m128i c2 = _mm_cmpeq_epi8(v2, cr), c3 = _mm_cmpeq_epi8(v3, cr);
            aLf = _mm_sub_epi8(aLf, _mm_add_epi8(_mm_add_epi8(_mm_cmpeq_epi8(v0, lf), _mm_cmpeq_epi8(v1, lf)),
                                                 _mm_add_epi8(_mm_cmpeq_epi8(v2, lf), _mm_cmpeq_epi8(v3, lf))));
            const __m128i c = _mm_add_epi8(_mm_add_epi8(c0, c1), _mm_add_epi8(c2, c3));
            aCr = _mm_sub_epi8(aCr, c);
            if (_mm_movemask_epi8(c) != 0) {
                const char* w = p + i + 1;
                aPair = _mm_sub_epi8(aPair, _mm_add_epi8(_mm_add_epi8(pairs16(c0, w), pairs16(c1, w + 16)),
                                                         _mm_add_epi8(pairs16(c2, w + 32), pairs16(c3, w + 48))));
            }
        }
        lfs += sum(aLf);
        crs += sum(aCr);
        pairs += sum(aPair);
    }
#endif
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == '\n') {
            ++lfs;
        } else if (c == '\r') {
            ++crs;
            if (i + 1 < n ? p[i + 1] == '\n' : next == '\n') ++pairs;
        }
    }
    Counts out;
    out.breaks = lfs + crs - pairs;
    out.breakBytes = lfs + crs;
    return out;
}

// The place of the last byte of break number k (from 0) of the stretch, or n
// when it has fewer.
std::size_t FindBreak(const char* p, std::size_t n, int next, uint64_t k) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned ml = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        const unsigned mc = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        if ((ml | mc) == 0) continue;
        const int after = i + 16 < n ? static_cast<unsigned char>(p[i + 16]) : next;
        const unsigned followedByLf = (ml >> 1) | (after == '\n' ? 0x8000u : 0u);
        unsigned breaks = ml | (mc & ~followedByLf);
        const unsigned count = static_cast<unsigned>(std::popcount(breaks));
        if (k < count) {
            for (; k > 0; --k) breaks &= breaks - 1;
            return i + static_cast<std::size_t>(std::countr_zero(breaks));
        }
        k -= count;
    }
#endif
    for (; i < n; ++i) {
        const char c = p[i];
        const bool isBreak =
            c == '\n' || (c == '\r' && (i + 1 < n ? p[i + 1] != '\n' : next != '\n'));
        if (isBreak) {
            if (k == 0) return i;
            --k;
        }
    }
    return n;
}

// The first CR or LF of the stretch, or n.
std::size_t FindCrLf(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned m = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        if (m != 0) return i + static_cast<std::size_t>(std::countr_zero(m));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\n' || p[i] == '\r') return i;
    return n;
}

// ---- The file and its count ---------------------------------------------

// The file, its index, and what the worker has counted of it. The worker
// writes index entries past what it has published and publishes under the
// lock; the window's thread reads only entries published.
struct Counter {
    FileHandle file = kNoFile;
    FileStamp stamp;
    uint64_t size = 0;
    uint64_t block = 1;
    uint64_t blocks = 0;  // of the whole file
    uint64_t chunkBlocks = 1;
    // Breaks and break bytes before each block's start: blocks + 1 entries.
    std::unique_ptr<uint64_t[]> cumBreaks, cumBytes;
    std::function<void()> beforeChunk;
    std::function<void()> whenCounted;
    std::atomic<bool> stop{false};

    std::mutex lock;
    struct Published {
        uint64_t blocks = 0;      // blocks counted
        uint64_t breaks = 0;      // breaks counted
        uint64_t breakBytes = 0;  // break bytes before `end`
        uint64_t end = 0;         // the end of the text counted
        bool done = false;
        bool changed = false;
    } pub;

    // Owned by whoever counts: open(), then the worker.
    uint64_t nextBlock = 0;
    std::vector<char> buf;

    ~Counter() { CloseFile(file); }

    Published published() {
        const std::lock_guard<std::mutex> hold(lock);
        return pub;
    }

    // Counts up to `most` blocks; false when there is nothing more to count.
    bool step(uint64_t most) {
        if (nextBlock >= blocks) {
            const std::lock_guard<std::mutex> hold(lock);
            pub.done = true;
            return false;
        }
        const uint64_t nb = std::min(most, blocks - nextBlock);
        const uint64_t off = nextBlock * block;
        const uint64_t want = std::min(nb * block, size - off);
        const bool more = off + want < size;
        const std::size_t toRead = static_cast<std::size_t>(want + (more ? 1 : 0));
        if (buf.size() < toRead) buf.resize(toRead);
        const int64_t got = ReadAt(file, off, buf.data(), toRead);
        FileStamp now;
        if (got != static_cast<int64_t>(toRead) || !GetFileStamp(file, now) || !(now == stamp)) {
            const std::lock_guard<std::mutex> hold(lock);
            pub.changed = true;
            return false;
        }
        const char* p = buf.data();
        const int after = more ? static_cast<unsigned char>(p[want]) : -1;
        for (uint64_t j = 0; j < nb; ++j) {
            const uint64_t bs = j * block;
            const uint64_t bl = std::min(block, want - bs);
            const int next = bs + bl < want ? static_cast<unsigned char>(p[bs + bl]) : after;
            const Counts c = CountBreaks(p + bs, static_cast<std::size_t>(bl), next);
            cumBreaks[nextBlock + j + 1] = cumBreaks[nextBlock + j] + c.breaks;
            cumBytes[nextBlock + j + 1] = cumBytes[nextBlock + j] + c.breakBytes;
        }
        // The text counted reaches the chunk's end, but for the CR of a CR LF
        // across it: the bytes after the last break are the start of the
        // last line, which grows as the count goes on.
        const uint64_t pairAcross = want > 0 && p[want - 1] == '\r' && after == '\n' ? 1 : 0;
        nextBlock += nb;
        const std::lock_guard<std::mutex> hold(lock);
        pub.blocks = nextBlock;
        pub.breaks = cumBreaks[nextBlock];
        pub.end = off + want - pairAcross;
        pub.breakBytes = cumBytes[nextBlock] - pairAcross;
        if (nextBlock >= blocks) pub.done = true;
        return !pub.done;
    }

    void run() {
        bool ended = false;
        while (!stop.load(std::memory_order_relaxed)) {
            if (beforeChunk) beforeChunk();
            if (stop.load(std::memory_order_relaxed)) break;
            if (!step(chunkBlocks)) {
                ended = true;
                break;
            }
        }
        std::vector<char>().swap(buf);
        if (ended && whenCounted) whenCounted();
    }
};

// ---- Pieces and the tree ------------------------------------------------

enum Source : uint8_t {
    kBase,   // the file
    kAdd,    // the add buffer
    kLines,  // bare breaks, one byte each: lines that could not be read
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

struct Node {
    Piece p;
    uint64_t bytes = 0, breaks = 0, breakBytes = 0;  // of the subtree
    uint32_t prio = 0;
    int32_t l = -1, r = -1;
};

// One replacement: at `at`, `removed` went and `inserted` came.
struct Op {
    uint64_t at = 0;
    std::vector<Piece> removed, inserted;
    uint64_t removedLen = 0, insertedLen = 0;
};

// An undo step: its replacements in order, and the revisions around it;
// `typed` when it is typing, which the next character typed may join.
struct Step {
    std::vector<Op> ops;
    uint64_t revBefore = 0, revAfter = 0;
    bool typed = false;
};

// Where the stream of a copy or a save goes: room for up to n bytes (at least
// one), filled and then committed; false stops.
struct Out {
    virtual ~Out() = default;
    virtual char* room(std::size_t& n) = 0;
    virtual bool commit(std::size_t n) = 0;
    // A writer to copy runs of the file into (a save), and the count of bytes
    // it copied so; false stops.
    virtual Writer* writer() { return nullptr; }
    virtual bool copied(uint64_t) { return true; }
    bool put(const char* data, std::size_t n) {
        while (n > 0) {
            std::size_t k = n;
            char* p = room(k);
            std::memcpy(p, data, k);
            if (!commit(k)) return false;
            data += k;
            n -= k;
        }
        return true;
    }
};

// Thrown inside a copy or a save when the file changed under it.
struct BaseGone {};

struct BreakAt {
    uint64_t end = 0;  // one past its last byte
    uint64_t len = 0;  // 1 or 2
};

}  // namespace

struct Document::Impl {
    // The file.
    std::unique_ptr<Counter> base;
    std::thread worker;
    bool live = false;        // the file may be read
    bool readFailed = false;  // a read found it changed; the text is converted at the next call
    bool changed = false;     // the file changed and the text was converted
    // What of the count the text holds.
    uint64_t myBlocks = 0, myBreaks = 0, myBytes = 0, myEnd = 0;
    bool myDone = true;

    // The block cache.
    struct CacheBlock {
        uint64_t index = UINT64_MAX;
        std::unique_ptr<char[]> data;
        std::size_t n = 0;
        uint64_t used = 0;
    };
    std::vector<CacheBlock> cache;
    std::size_t cacheMax = 4;
    uint64_t clock = 0;
    std::vector<char> zeros;
    // Told by the worker when it has counted the file.
    std::function<void()> whenCounted;
    // Runs of the file at least this long are copied by the system in a save.
    uint64_t copyAtLeast = 256 << 10;

    // The add buffer: its bytes, the end of each of its breaks and the number
    // of CR LF breaks up to each.
    std::string add;
    std::vector<uint64_t> addEnds, addCrLf;

    // The tree.
    std::vector<Node> nodes;
    std::vector<int32_t> spare;
    int32_t root = -1;
    std::minstd_rand rng{12345};

    // The history.
    std::vector<Step> undo, redo;
    uint64_t counter = 1, revision = 1, saved = 1;
    bool lastWasEdit = false;

    ~Impl() { stopWorker(); }

    // ---- the file ----

    void stopWorker() {
        if (base) base->stop = true;
        if (worker.joinable()) worker.join();
    }

    uint64_t blockSize() const { return base ? base->block : 1; }

    // The bytes of block i (n of them): from the cache, read now, or zeros
    // when the file cannot be read any more.
    const char* block(uint64_t i, std::size_t& n) {
        n = 0;
        if (!base || i >= base->blocks) return zeros.data();
        const uint64_t b = base->block;
        n = static_cast<std::size_t>(std::min(b, base->size - i * b));
        for (CacheBlock& c : cache) {
            if (c.index == i) {
                c.used = ++clock;
                return c.data.get();
            }
        }
        if (!live) return zeros.data();
        CacheBlock* slot = nullptr;
        if (cache.size() < cacheMax) {
            cache.emplace_back();
            slot = &cache.back();
            slot->data.reset(new char[b]);
        } else {
            slot = &*std::min_element(cache.begin(), cache.end(),
                                      [](const CacheBlock& x, const CacheBlock& y) { return x.used < y.used; });
        }
        slot->index = UINT64_MAX;
        // The file's stamp after the read: a change before it or during it
        // shows there (a short read too), and the block is not kept.
        const int64_t got = ReadAt(base->file, i * b, slot->data.get(), n);
        FileStamp now;
        if (got != static_cast<int64_t>(n) || !GetFileStamp(base->file, now) || !(now == base->stamp)) {
            readFailed = true;
            return zeros.data();
        }
        slot->index = i;
        slot->n = n;
        slot->used = ++clock;
        return slot->data.get();
    }

    int byteAt(uint64_t x) {
        const uint64_t b = blockSize();
        std::size_t n;
        const char* p = block(x / b, n);
        const uint64_t off = x % b;
        return off < n ? static_cast<unsigned char>(p[off]) : -1;
    }

    uint64_t baseBefore(uint64_t x, bool bytes) {
        if (!base) return 0;
        const uint64_t b = base->block;
        const uint64_t i = std::min(x / b, myBlocks);
        const uint64_t* cum = bytes ? base->cumBytes.get() : base->cumBreaks.get();
        const uint64_t off = x - i * b;
        if (off == 0) return cum[i];
        std::size_t n;
        const char* p = block(i, n);
        const Counts c = CountBreaks(p, static_cast<std::size_t>(std::min<uint64_t>(off, n)), -1);
        return cum[i] + (bytes ? c.breakBytes : c.breaks);
    }

    // Where the breaks of a block end (past their last byte, from the block's
    // start), for the few blocks read last: a screen of lines asks the same
    // block again and again.
    struct BlockBreaks {
        uint64_t index = UINT64_MAX;
        std::vector<uint32_t> ends;
        uint64_t used = 0;
    };
    BlockBreaks memo[4];

    const std::vector<uint32_t>* breaksOfBlock(uint64_t i) {
        for (BlockBreaks& m : memo) {
            if (m.index == i) {
                m.used = ++clock;
                return &m.ends;
            }
        }
        const uint64_t b = base->block;
        std::size_t n;
        const char* p = block(i, n);
        int next = -1;
        if (n > 0 && p[n - 1] == '\r' && (i + 1) * b < base->size) {
            next = byteAt((i + 1) * b);
            p = block(i, n);
        }
        if (readFailed) return nullptr;
        BlockBreaks& m = *std::min_element(std::begin(memo), std::end(memo),
                                           [](const BlockBreaks& x, const BlockBreaks& y) { return x.used < y.used; });
        m.index = i;
        m.used = ++clock;
        m.ends.clear();
        for (std::size_t q = 0; q < n;) {
            q += FindCrLf(p + q, n - q);
            if (q >= n) break;
            const bool pair = p[q] == '\r' && (q + 1 < n ? p[q + 1] == '\n' : next == '\n');
            if (!pair) m.ends.push_back(static_cast<uint32_t>(q + 1));
            ++q;
        }
        return &m.ends;
    }

    uint64_t baseBreakEnd(uint64_t k) {
        if (!base) return 0;
        const uint64_t* cum = base->cumBreaks.get();
        const uint64_t i = static_cast<uint64_t>(std::upper_bound(cum, cum + myBlocks + 1, k) - cum) - 1;
        if (i >= myBlocks) return myEnd;
        const uint64_t b = base->block;
        if (b <= UINT32_MAX) {
            const std::vector<uint32_t>* ends = breaksOfBlock(i);
            if (ends != nullptr) {
                const uint64_t j = k - cum[i];
                return j < ends->size() ? i * b + (*ends)[j] : std::min(myEnd, (i + 1) * b);
            }
        }
        std::size_t n;
        const char* p = block(i, n);
        int next = -1;
        if (n > 0 && p[n - 1] == '\r' && (i + 1) * b < base->size) {
            next = byteAt((i + 1) * b);
            p = block(i, n);
        }
        const std::size_t at = FindBreak(p, n, next, k - cum[i]);
        return i * b + std::min<uint64_t>(at, n) + (at < n ? 1 : 0);
    }

    // ---- the add buffer ----

    uint64_t addBreaksBefore(uint64_t x) const {
        return static_cast<uint64_t>(std::upper_bound(addEnds.begin(), addEnds.end(), x) - addEnds.begin());
    }

    Piece appendAdd(std::string_view text) {
        // A CR LF made of two insertions would read as one break: a byte no
        // piece shows keeps them apart.
        if (!add.empty() && add.back() == '\r' && !text.empty() && text.front() == '\n') add.push_back('\0');
        Piece p;
        p.src = kAdd;
        p.start = add.size();
        p.len = text.size();
        p.firstBreak = addEnds.size();
        p.firstBytes = addEnds.size() + (addCrLf.empty() ? 0 : addCrLf.back());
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
            addEnds.push_back(p.start + end);
            addCrLf.push_back((addCrLf.empty() ? 0 : addCrLf.back()) + (pair ? 1 : 0));
            i = end;
        }
        add.append(text);
        p.breaks = addEnds.size() - p.firstBreak;
        p.breakBytes = addEnds.size() + (addCrLf.empty() ? 0 : addCrLf.back()) - p.firstBytes;
        return p;
    }

    // ---- any source ----

    uint64_t srcBefore(Source s, uint64_t x, bool bytes) {
        switch (s) {
        case kBase: return baseBefore(x, bytes);
        case kAdd: {
            const uint64_t j = addBreaksBefore(x);
            return bytes ? j + (j > 0 ? addCrLf[j - 1] : 0) : j;
        }
        case kLines: return x;
        }
        return 0;
    }

    uint64_t srcBreakEnd(Source s, uint64_t k) {
        switch (s) {
        case kBase: return baseBreakEnd(k);
        case kAdd: return k < addEnds.size() ? addEnds[k] : add.size();
        case kLines: return k + 1;
        }
        return 0;
    }

    uint64_t srcBreakLen(Source s, uint64_t end, uint64_t start) {
        if (end < start + 2) return 1;
        switch (s) {
        case kBase: return byteAt(end - 1) == '\n' && byteAt(end - 2) == '\r' ? 2 : 1;
        case kAdd: return add[end - 1] == '\n' && add[end - 2] == '\r' ? 2 : 1;
        case kLines: return 1;
        }
        return 1;
    }

    void srcRead(Source s, uint64_t x, uint64_t n, std::string& out) {
        switch (s) {
        case kBase: {
            const uint64_t b = blockSize();
            while (n > 0) {
                std::size_t got;
                const char* p = block(x / b, got);
                const uint64_t off = x % b;
                const uint64_t take = std::min(n, b - off);
                if (off + take <= got) {
                    out.append(p + off, static_cast<std::size_t>(take));
                } else {
                    out.append(static_cast<std::size_t>(take), '\0');
                }
                x += take;
                n -= take;
            }
            break;
        }
        case kAdd: out.append(add, static_cast<std::size_t>(x), static_cast<std::size_t>(n)); break;
        case kLines: out.append(static_cast<std::size_t>(n), '\n'); break;
        }
    }

    std::pair<Piece, Piece> splitPiece(const Piece& p, uint64_t k) {
        const uint64_t x = p.start + k;
        const uint64_t br = std::clamp(srcBefore(p.src, x, false), p.firstBreak, p.firstBreak + p.breaks);
        const uint64_t by = std::clamp(srcBefore(p.src, x, true), p.firstBytes, p.firstBytes + p.breakBytes);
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

    // ---- the treap ----

    uint64_t bytesOf(int32_t n) const { return n < 0 ? 0 : nodes[static_cast<std::size_t>(n)].bytes; }
    uint64_t breaksOf(int32_t n) const { return n < 0 ? 0 : nodes[static_cast<std::size_t>(n)].breaks; }
    uint64_t breakBytesOf(int32_t n) const {
        return n < 0 ? 0 : nodes[static_cast<std::size_t>(n)].breakBytes;
    }
    Node& at(int32_t n) { return nodes[static_cast<std::size_t>(n)]; }

    int32_t newNode(const Piece& p) {
        int32_t n;
        if (!spare.empty()) {
            n = spare.back();
            spare.pop_back();
        } else {
            n = static_cast<int32_t>(nodes.size());
            nodes.emplace_back();
        }
        Node& N = at(n);
        N = Node();
        N.p = p;
        N.prio = static_cast<uint32_t>(rng());
        pull(n);
        return n;
    }

    void pull(int32_t n) {
        Node& N = at(n);
        N.bytes = bytesOf(N.l) + N.p.len + bytesOf(N.r);
        N.breaks = breaksOf(N.l) + N.p.breaks + breaksOf(N.r);
        N.breakBytes = breakBytesOf(N.l) + N.p.breakBytes + breakBytesOf(N.r);
    }

    int32_t merge(int32_t a, int32_t b) {
        if (a < 0) return b;
        if (b < 0) return a;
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
    void split(int32_t n, uint64_t off, int32_t& a, int32_t& b) {
        if (n < 0) {
            a = b = -1;
            return;
        }
        const uint64_t lb = bytesOf(at(n).l);
        const uint64_t len = at(n).p.len;
        if (off <= lb) {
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
            const auto [left, right] = splitPiece(at(n).p, off - lb);
            const int32_t rn = newNode(right);
            const int32_t r = at(n).r;
            at(n).p = left;
            at(n).r = -1;
            pull(n);
            a = n;
            b = merge(rn, r);
        }
    }

    void collect(int32_t n, std::vector<Piece>& out, bool release) {
        if (n < 0) return;
        collect(at(n).l, out, release);
        out.push_back(at(n).p);
        const int32_t r = at(n).r;
        if (release) spare.push_back(n);
        collect(r, out, release);
    }

    // Adds a piece at the end of the subtree, growing its last piece when the
    // two are one stretch of the same source.
    int32_t append(int32_t t, const Piece& p) {
        if (p.len == 0) return t;
        if (t >= 0 && grow(t, p)) return t;
        return merge(t, newNode(p));
    }

    bool grow(int32_t n, const Piece& p) {
        if (at(n).r >= 0) {
            if (!grow(at(n).r, p)) return false;
            pull(n);
            return true;
        }
        Piece& q = at(n).p;
        if (q.src != p.src || p.src == kLines || q.start + q.len != p.start) return false;
        q.len += p.len;
        q.breaks += p.breaks;
        q.breakBytes += p.breakBytes;
        pull(n);
        return true;
    }

    // ---- the text ----

    uint64_t total() const { return bytesOf(root); }
    uint64_t totalBreaks() const { return breaksOf(root); }

    // Breaks (or break bytes) before the text's offset x.
    uint64_t before(uint64_t x, bool bytes) {
        uint64_t acc = 0;
        int32_t n = root;
        while (n >= 0) {
            const Node& N = at(n);
            const uint64_t lb = bytesOf(N.l);
            if (x < lb) {
                n = N.l;
                continue;
            }
            x -= lb;
            acc += bytes ? breakBytesOf(N.l) : breaksOf(N.l);
            const Piece p = N.p;
            if (x < p.len) {
                if (x == 0) return acc;
                const uint64_t first = bytes ? p.firstBytes : p.firstBreak;
                const uint64_t most = bytes ? p.breakBytes : p.breaks;
                const uint64_t got = srcBefore(p.src, p.start + x, bytes);
                return acc + std::clamp(got, first, first + most) - first;
            }
            x -= p.len;
            acc += bytes ? p.breakBytes : p.breaks;
            n = N.r;
        }
        return acc;
    }

    // Break number k of the text (from 0).
    BreakAt breakAt(uint64_t k) {
        uint64_t pos = 0;
        int32_t n = root;
        while (n >= 0) {
            const Node& N = at(n);
            const uint64_t lb = breaksOf(N.l);
            if (k < lb) {
                n = N.l;
                continue;
            }
            k -= lb;
            pos += bytesOf(N.l);
            const Piece p = N.p;
            if (k < p.breaks) {
                const uint64_t end =
                    std::clamp(srcBreakEnd(p.src, p.firstBreak + k), p.start + 1, p.start + p.len);
                return {pos + end - p.start, srcBreakLen(p.src, end, p.start)};
            }
            k -= p.breaks;
            pos += p.len;
            n = N.r;
        }
        return {total(), 0};
    }

    uint64_t lineCount() const { return totalBreaks() + 1; }
    uint64_t lineStart(uint64_t line) { return line == 0 ? 0 : breakAt(line - 1).end; }
    uint64_t lineEnd(uint64_t line) {
        if (line >= totalBreaks()) return total();
        const BreakAt b = breakAt(line);
        return b.end - b.len;
    }

    uint64_t offsetOf(TextPos p) {
        if (p.line >= lineCount()) return total();
        const uint64_t s = lineStart(p.line);
        const uint64_t e = std::max(s, lineEnd(p.line));
        return s + std::min(p.column, e - s);
    }

    TextPos posOf(uint64_t x) {
        TextPos p;
        p.line = before(x, false);
        const uint64_t s = lineStart(p.line);
        p.column = x > s ? x - s : 0;
        return p;
    }

    // Calls fn(piece, from, to) for the part of each piece within [a, b).
    template <class F>
    bool visit(int32_t n, uint64_t start, uint64_t a, uint64_t b, F& fn) {
        if (n < 0 || a >= b) return true;
        const int32_t l = at(n).l, r = at(n).r;
        const Piece p = at(n).p;
        const uint64_t ps = start + bytesOf(l), pe = ps + p.len;
        if (a < ps && !visit(l, start, a, std::min(b, ps), fn)) return false;
        if (a < pe && b > ps && !fn(p, std::max(a, ps) - ps, std::min(b, pe) - ps)) return false;
        if (b > pe && !visit(r, pe, std::max(a, pe), b, fn)) return false;
        return true;
    }

    std::string read(uint64_t a, uint64_t b) {
        std::string out;
        out.reserve(static_cast<std::size_t>(b - a));
        auto fn = [&](const Piece& p, uint64_t from, uint64_t to) {
            srcRead(p.src, p.start + from, to - from, out);
            return true;
        };
        visit(root, 0, a, b, fn);
        return out;
    }

    // Replaces [at, at + removeLen) by `insert`; returns what it removed.
    std::vector<Piece> apply(uint64_t pos, uint64_t removeLen, const std::vector<Piece>& insert) {
        int32_t l, m, r;
        split(root, pos, l, m);
        split(m, removeLen, m, r);
        std::vector<Piece> removed;
        collect(m, removed, true);
        for (const Piece& p : insert) l = append(l, p);
        root = merge(l, r);
        return removed;
    }

    // ---- following the count ----

    void sync() {
        if (!base || !live) return;
        if (readFailed) {
            convert();
            return;
        }
        if (myDone) return;
        const Counter::Published pub = base->published();
        if (pub.changed) {
            convert();
            return;
        }
        myBlocks = pub.blocks;
        if (pub.end > myEnd) {
            Piece p;
            p.src = kBase;
            p.start = myEnd;
            p.len = pub.end - myEnd;
            p.firstBreak = myBreaks;
            p.firstBytes = myBytes;
            p.breaks = pub.breaks - myBreaks;
            p.breakBytes = pub.breakBytes - myBytes;
            root = append(root, p);
            myEnd = pub.end;
            myBreaks = pub.breaks;
            myBytes = pub.breakBytes;
        }
        if (pub.done) {
            // The last line, without a break: no CR or LF is left.
            if (base->size > myEnd) {
                Piece p;
                p.src = kBase;
                p.start = myEnd;
                p.len = base->size - myEnd;
                p.firstBreak = myBreaks;
                p.firstBytes = myBytes;
                root = append(root, p);
                myEnd = base->size;
            }
            myDone = true;
            if (worker.joinable()) worker.join();
        }
    }

    // Checks the file now; a change is taken in at once.
    void checkFile() {
        if (!base || !live || readFailed) {
            sync();
            return;
        }
        FileStamp now;
        if (!GetFileStamp(base->file, now) || !(now == base->stamp)) readFailed = true;
        sync();
    }

    // The file changed: the lines read before stay, every other line of the
    // file becomes empty, and nothing is read from the file again. The undo
    // steps go, as they may hold text that cannot be read any more.
    void convert() {
        live = false;
        stopWorker();
        std::vector<uint64_t> have;
        for (const CacheBlock& c : cache)
            if (c.index != UINT64_MAX) have.push_back(c.index);
        std::sort(have.begin(), have.end());
        std::vector<Piece> old, fresh;
        collect(root, old, false);
        for (const Piece& p : old) {
            if (p.src == kBase) {
                convertPiece(p, have, fresh);
            } else {
                fresh.push_back(p);
            }
        }
        nodes.clear();
        spare.clear();
        root = -1;
        for (const Piece& p : fresh) root = append(root, p);
        undo.clear();
        redo.clear();
        lastWasEdit = false;
        revision = ++counter;
        readFailed = false;
        changed = true;
        myDone = true;
        cache.clear();
        for (BlockBreaks& m : memo) m = BlockBreaks();
        base.reset();
    }

    uint64_t runEnd(uint64_t i, const std::vector<uint64_t>& have) {
        while (std::binary_search(have.begin(), have.end(), i)) ++i;
        return std::min(i * base->block, base->size);
    }

    // The end of the longest stretch from x that is whole lines (or reaches
    // `e`) within blocks read before.
    uint64_t keptEnd(uint64_t x, uint64_t e, const std::vector<uint64_t>& have) {
        const uint64_t b = base->block;
        if (!std::binary_search(have.begin(), have.end(), x / b)) return x;
        const uint64_t r = runEnd(x / b, have);
        if (e <= r) return e;
        for (uint64_t q = r; q > x; --q) {
            const int c = byteAt(q - 1);
            if (c == '\n') return q;
            if (c == '\r' && q < r) return q;  // the byte after it is no LF, or that was found first
        }
        return x;
    }

    // One past the first break after x whose last byte was read before, or e.
    uint64_t nextKnownEnd(uint64_t x, uint64_t e, const std::vector<uint64_t>& have) {
        const uint64_t b = base->block;
        for (auto it = std::lower_bound(have.begin(), have.end(), x / b); it != have.end(); ++it) {
            const uint64_t i = *it;
            if (i * b >= e) break;
            std::size_t n;
            const char* p = block(i, n);
            for (uint64_t q = std::max(x, i * b) - i * b; q < n; ++q) {
                const char c = p[q];
                if (c == '\n') return std::min(e, i * b + q + 1);
                if (c != '\r') continue;
                int next;
                if (q + 1 < n) {
                    next = static_cast<unsigned char>(p[q + 1]);
                } else if ((i + 1) * b >= base->size) {
                    next = -1;
                } else if (std::binary_search(have.begin(), have.end(), i + 1)) {
                    next = byteAt((i + 1) * b);
                    p = block(i, n);
                } else {
                    continue;  // not known
                }
                if (next != '\n') return std::min(e, i * b + q + 1);
            }
        }
        return e;
    }

    void convertPiece(const Piece& p, const std::vector<uint64_t>& have, std::vector<Piece>& out) {
        const uint64_t e = p.start + p.len;
        const uint64_t lastBreak = p.firstBreak + p.breaks;
        uint64_t x = p.start, bx = p.firstBreak;
        while (x < e) {
            const uint64_t y = keptEnd(x, e, have);
            if (y > x) {
                std::string bytes;
                srcRead(kBase, x, y - x, bytes);
                const Piece a = appendAdd(bytes);
                out.push_back(a);
                bx = std::min(lastBreak, bx + a.breaks);
                x = y;
                continue;
            }
            const uint64_t z = nextKnownEnd(x, e, have);
            const uint64_t bz = z >= e ? lastBreak : std::clamp(baseBefore(z, false), bx, lastBreak);
            if (bz > bx) {
                Piece lines;
                lines.src = kLines;
                lines.len = lines.breaks = lines.breakBytes = bz - bx;
                out.push_back(lines);
            }
            x = z;
            bx = bz;
        }
    }

    // ---- streaming ----

    void readDirect(uint64_t x, char* d, std::size_t n) {
        if (!base || !live) throw BaseGone();
        const int64_t got = ReadAt(base->file, x, d, n);
        FileStamp now;
        if (got != static_cast<int64_t>(n) || !GetFileStamp(base->file, now) || !(now == base->stamp)) {
            readFailed = true;
            throw BaseGone();
        }
    }

    void copyDirect(Writer& w, uint64_t x, uint64_t n) {
        if (!base || !live) throw BaseGone();
        const uint64_t got = w.copyFrom(base->file, x, n);
        FileStamp now;
        if (got != n || !GetFileStamp(base->file, now) || !(now == base->stamp)) {
            readFailed = true;
            throw BaseGone();
        }
    }

    // Bytes of one source with every break as CR LF. `skipLf`: the stretch
    // before ended in a CR whose LF this one may start with.
    static bool translate(const char* d, std::size_t n, bool& skipLf, Out& out) {
        while (n > 0) {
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

    bool emitPiece(const Piece& p, uint64_t from, uint64_t to, Out& out) {
        uint64_t x = p.start + from, n = to - from;
        bool skipLf = false;
        switch (p.src) {
        case kLines:
            for (; n > 0; --n)
                if (!out.put("\r\n", 2)) return false;
            return true;
        case kAdd: return translate(add.data() + x, static_cast<std::size_t>(n), skipLf, out);
        case kBase:
            if (p.breakBytes == 2 * p.breaks && out.writer() != nullptr && n >= copyAtLeast) {
                // Every break is a CR LF already: the system copies the bytes
                // file to file where it can, a stretch at a time, each
                // followed by a look at the file.
                while (n > 0) {
                    const uint64_t k = std::min<uint64_t>(n, 8 << 20);
                    copyDirect(*out.writer(), x, k);
                    if (!out.copied(k)) return false;
                    x += k;
                    n -= k;
                }
                return true;
            }
            if (p.breakBytes == 2 * p.breaks) {
                // Every break is a CR LF already: the bytes as they are.
                while (n > 0) {
                    std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(n, 1 << 22));
                    char* d = out.room(k);
                    readDirect(x, d, k);
                    if (!out.commit(k)) return false;
                    x += k;
                    n -= k;
                }
                return true;
            }
            {
                std::vector<char> buf(static_cast<std::size_t>(std::min<uint64_t>(n, 1 << 20)));
                while (n > 0) {
                    const std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(n, buf.size()));
                    readDirect(x, buf.data(), k);
                    if (!translate(buf.data(), k, skipLf, out)) return false;
                    x += k;
                    n -= k;
                }
            }
            return true;
        }
        return true;
    }

    bool emit(uint64_t a, uint64_t b, Out& out) {
        auto fn = [&](const Piece& p, uint64_t from, uint64_t to) { return emitPiece(p, from, to, out); };
        return visit(root, 0, a, b, fn);
    }

    uint64_t listLines() {
        const uint64_t lines = lineCount();
        return lineStart(lines - 1) >= total() ? lines - 1 : lines;
    }

    // ---- open and clear ----

    void reset() {
        stopWorker();
        base.reset();
        live = readFailed = changed = false;
        myBlocks = myBreaks = myBytes = myEnd = 0;
        myDone = true;
        cache.clear();
        for (BlockBreaks& m : memo) m = BlockBreaks();
        zeros.clear();
        add.clear();
        addEnds.clear();
        addCrLf.clear();
        nodes.clear();
        spare.clear();
        root = -1;
        undo.clear();
        redo.clear();
        lastWasEdit = false;
        revision = saved = ++counter;
    }
};

Document::Document() : d_(std::make_unique<Impl>()) {}

Document::~Document() = default;

void Document::open(FileHandle file) {
    Impl& d = *d_;
    d.reset();
    const detail::DocumentTuning& t = detail::Tuning();
    auto c = std::make_unique<Counter>();
    c->file = file;
    if (!GetFileStamp(file, c->stamp)) return;  // closed with the counter: an empty document
    c->size = c->stamp.size;
    c->block = std::max<uint64_t>(t.blockSize, 1);
    c->blocks = (c->size + c->block - 1) / c->block;
    c->chunkBlocks = std::max<uint64_t>(t.chunkBlocks, 1);
    c->cumBreaks.reset(new uint64_t[c->blocks + 1]);
    c->cumBytes.reset(new uint64_t[c->blocks + 1]);
    c->cumBreaks[0] = c->cumBytes[0] = 0;
    c->beforeChunk = t.beforeChunk;
    c->whenCounted = d.whenCounted;
    d.cacheMax = std::max<std::size_t>(t.cacheBlocks, 4);
    d.copyAtLeast = std::max<uint64_t>(t.copyAtLeast, 1);
    d.zeros.assign(static_cast<std::size_t>(c->block), '\0');
    d.base = std::move(c);
    d.live = true;
    d.myDone = false;
    // The first lines at once, on this thread; the rest on the worker.
    d.base->step(std::max<uint64_t>(1, t.firstBytes / d.base->block));
    d.sync();
    if (!d.myDone && d.live) d.worker = std::thread([c = d.base.get()] { c->run(); });
}

void Document::open(const std::string& path) {
    open(OpenForReading(path));
}

void Document::whenCounted(std::function<void()> done) {
    d_->whenCounted = std::move(done);
}

void Document::clear() {
    d_->reset();
}

uint64_t Document::lineCount() const {
    d_->sync();
    return d_->lineCount();
}

uint64_t Document::listLines() const {
    d_->sync();
    return d_->listLines();
}

bool Document::complete() const {
    d_->sync();
    return d_->myDone;
}

uint64_t Document::savedSize() const {
    Impl& d = *d_;
    d.sync();
    return d.total() - d.breakBytesOf(d.root) + 2 * d.listLines();
}

uint64_t Document::lineLength(uint64_t line) const {
    Impl& d = *d_;
    d.sync();
    if (line >= d.lineCount()) return 0;
    const uint64_t s = d.lineStart(line), e = d.lineEnd(line);
    return e > s ? e - s : 0;
}

std::string Document::lineBytes(uint64_t line, uint64_t column, uint64_t maxBytes) const {
    Impl& d = *d_;
    d.sync();
    if (line >= d.lineCount()) return {};
    const uint64_t s = d.lineStart(line), e = d.lineEnd(line);
    const uint64_t len = e > s ? e - s : 0;
    if (column >= len || maxBytes == 0) return {};
    const uint64_t n = std::min(maxBytes, len - column);
    return d.read(s + column, s + column + n);
}

TextChange Document::replace(TextPos from, TextPos to, std::string_view text, bool merge) {
    return replace(from, to, text, merge ? Join::Typing : Join::Not);
}

TextChange Document::replace(TextPos from, TextPos to, std::string_view text, Join join) {
    Impl& d = *d_;
    d.sync();
    uint64_t a = d.offsetOf(from), b = d.offsetOf(to);
    if (a > b) std::swap(a, b);
    if (a == b && text.empty()) {
        const TextPos p = d.posOf(a);
        return {p, p};
    }
    Op op;
    op.at = a;
    op.removedLen = b - a;
    op.insertedLen = text.size();
    if (!text.empty()) op.inserted.push_back(d.appendAdd(text));
    op.removed = d.apply(a, b - a, op.inserted);
    bool joined = false;
    const bool joinable = !d.undo.empty() && d.redo.empty() && d.lastWasEdit;
    if (join == Join::Typing && joinable && d.undo.back().typed && a == b && d.revision != d.saved) {
        const Op& prev = d.undo.back().ops.back();
        joined = prev.at + prev.insertedLen == a;
    } else if (join == Join::Last) {
        joined = joinable;
    }
    if (joined) d.undo.back().ops.push_back(std::move(op));
    if (!joined) {
        Step s;
        s.revBefore = d.revision;
        s.typed = join == Join::Typing;
        s.ops.push_back(std::move(op));
        d.undo.push_back(std::move(s));
    }
    d.revision = d.undo.back().revAfter = ++d.counter;
    d.redo.clear();
    d.lastWasEdit = true;
    return {d.posOf(a), d.posOf(a + text.size())};
}

bool Document::canUndo() const {
    d_->sync();
    return !d_->undo.empty();
}

bool Document::canRedo() const {
    d_->sync();
    return !d_->redo.empty();
}

std::optional<TextChange> Document::undo() {
    Impl& d = *d_;
    d.sync();
    if (d.undo.empty()) return std::nullopt;
    Step s = std::move(d.undo.back());
    d.undo.pop_back();
    for (auto it = s.ops.rbegin(); it != s.ops.rend(); ++it) d.apply(it->at, it->insertedLen, it->removed);
    // The joined replacements after the first only inserted, each where the
    // one before ended: what comes back is what the first removed.
    const Op& first = s.ops.front();
    const TextChange back{d.posOf(first.at), d.posOf(first.at + first.removedLen)};
    d.revision = s.revBefore;
    d.redo.push_back(std::move(s));
    d.lastWasEdit = false;
    return back;
}

std::optional<TextChange> Document::redo() {
    Impl& d = *d_;
    d.sync();
    if (d.redo.empty()) return std::nullopt;
    Step s = std::move(d.redo.back());
    d.redo.pop_back();
    for (const Op& op : s.ops) d.apply(op.at, op.removedLen, op.inserted);
    // Typing's edits follow each other: from the first one's start to the
    // last one's end. Others (a move) end where the last one's text ends.
    const Op& first = s.ops.front();
    const Op& last = s.ops.back();
    const TextChange back{d.posOf(std::min(first.at, last.at)), d.posOf(last.at + last.insertedLen)};
    d.revision = s.revAfter;
    d.undo.push_back(std::move(s));
    d.lastWasEdit = false;
    return back;
}

uint64_t Document::revision() const {
    d_->sync();
    return d_->revision;
}

bool Document::modified() const {
    d_->sync();
    return d_->revision != d_->saved;
}

void Document::markSaved() {
    d_->sync();
    d_->saved = d_->revision;
    d_->lastWasEdit = false;
}

uint64_t Document::copySize(TextPos from, TextPos to) const {
    Impl& d = *d_;
    d.sync();
    uint64_t a = d.offsetOf(from), b = d.offsetOf(to);
    if (a > b) std::swap(a, b);
    const uint64_t breaks = d.before(b, false) - d.before(a, false);
    const uint64_t breakBytes = d.before(b, true) - d.before(a, true);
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
        if (used_ == buf_.size()) buf_.resize(std::min(kPiece, std::max<std::size_t>(256, 2 * buf_.size())));
        n = std::min(n, buf_.size() - used_);
        return buf_.data() + used_;
    }
    bool commit(std::size_t n) override {
        used_ += n;
        return used_ < kPiece || finish();
    }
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
        if (w_.room() == 0) w_.flush();
        n = std::min(n, w_.room());
        return w_.reserve(n);
    }
    bool commit(std::size_t n) override {
        w_.commit(n);
        return copied(n);
    }
    Writer* writer() override { return &w_; }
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

bool Document::copy(TextPos from, TextPos to, const std::function<bool(std::string_view)>& sink) const {
    Impl& d = *d_;
    d.checkFile();
    uint64_t a = d.offsetOf(from), b = d.offsetOf(to);
    if (a > b) std::swap(a, b);
    CopyOut out(sink);
    try {
        if (!d.emit(a, b, out)) return false;
    } catch (const BaseGone&) {
        // The file changed under the copy: it stops, and the text is
        // converted at the next call.
        return false;
    }
    return out.finish();
}

bool Document::save(Writer& out, const std::function<bool(uint64_t, uint64_t)>& progress) const {
    Impl& d = *d_;
    d.checkFile();
    const uint64_t total = savedSize();
    SaveOut o(out, progress, total);
    try {
        if (!d.emit(0, d.total(), o)) return false;
    } catch (const BaseGone&) {
        throw FileChangedError();
    }
    const uint64_t last = d.lineCount() - 1;
    if (d.lineStart(last) < d.total() && !o.put("\r\n", 2)) return false;
    return true;
}

bool Document::baseChanged() const {
    d_->checkFile();
    return d_->changed;
}

}  // namespace qv
