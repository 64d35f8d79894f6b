// The find over a snapshot: the text cut into regions, each either whole
// lines of the list (answered by the list's shape) or bytes streamed through
// a matcher. No hit crosses from one region into another: a region of list
// lines starts after a break and ends with its last line's end, and a hit
// holds no break.
#include "quorvant/find.h"

#include "quorvant/errors.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "find_structure.h"
#include "piece_table.h"
#include "quorvant/output.h"

namespace qv {

namespace {

// The capital's small letter, byte by byte: `prev` is the byte before (the
// lead of a two-byte letter), which a fold may change too.
inline void FoldByte(unsigned char prev, unsigned char& lead, unsigned char& c) {
    if (c >= 'A' && c <= 'Z') {
        c = static_cast<unsigned char>(c + 32);
    } else if (prev == 0xC3) {
        // À-Þ, not ×.
        if (c >= 0x80 && c <= 0x9E && c != 0x97) c = static_cast<unsigned char>(c + 0x20);
    } else if (prev == 0xD0) {
        if (c >= 0x80 && c <= 0x8F) {  // Ѐ-Џ to ѐ-џ
            lead = 0xD1;
            c = static_cast<unsigned char>(c + 0x10);
        } else if (c >= 0x90 && c <= 0x9F) {  // А-П
            c = static_cast<unsigned char>(c + 0x20);
        } else if (c >= 0xA0 && c <= 0xAF) {  // Р-Я
            lead = 0xD1;
            c = static_cast<unsigned char>(c - 0x20);
        }
    }
}

// Folds b[from] to b[n - 1]; `prev` is the raw byte before b[from] (b[from
// - 1] when from > 0, the one a fold may change) and becomes the raw last.
void FoldRange(unsigned char* b, std::size_t from, std::size_t n, unsigned char& prev) {
    std::size_t i = from;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen bytes of ASCII at once: each capital gets its 0x20.
        if (i + 16 <= n) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            if (_mm_movemask_epi8(v) == 0) {
                const __m128i capital = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                                      _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
                v = _mm_or_si128(v, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), v);
                prev = b[i + 15];
                i += 16;
                continue;
            }
        }
#endif
        // Eight at once the same way.
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, b + i, 8);
            constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
            if ((w & kHigh) == 0) {
                const uint64_t atLeastA = w + kOnes * (0x80 - 'A');
                const uint64_t pastZ = w + kOnes * (0x7F - 'Z');
                w |= ((atLeastA & ~pastZ) & kHigh) >> 2;
                std::memcpy(b + i, &w, 8);
                prev = b[i + 7];
                i += 8;
                continue;
            }
        }
        const unsigned char raw = b[i];
        unsigned char none = 0;
        FoldByte(prev, i > 0 ? b[i - 1] : none, b[i]);
        prev = raw;
        ++i;
    }
}

// Thrown out of a writer's sink to end a stream early.
struct Stopped {};

bool IsStopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Finds the needle in a stream of bytes handed over in pieces, hits that
// span two pieces too: every start from `from` on whose hit ends by `end`.
class Matcher {
public:
    Matcher(const std::string& needle, bool fold, uint64_t at, uint64_t from, uint64_t end)
        : needle_(needle), fold_(fold), bufAt_(at), next_(from), end_(end) {}

    // Takes the next bytes; `hit` hears each start, false from it stops.
    template <class F>
    bool feed(const char* data, std::size_t n, F& hit) {
        const std::size_t old = buf_.size();
        buf_.append(data, n);
        if (fold_) FoldRange(reinterpret_cast<unsigned char*>(buf_.data()), old, buf_.size(), prevRaw_);
        // A last byte that is the lead of a two-byte letter may still change.
        const std::size_t final = buf_.size() - (fold_ && prevRaw_ == 0xD0 ? 1 : 0);
        return search(final, hit);
    }
    template <class F>
    bool finish(F& hit) {
        return search(buf_.size(), hit);
    }

private:
    template <class F>
    bool search(std::size_t final, F& hit) {
        const std::size_t n = needle_.size();
        const std::string_view view(buf_.data(), final);
        std::size_t from = next_ > bufAt_ ? static_cast<std::size_t>(next_ - bufAt_) : 0;
        for (;;) {
            const std::size_t at = from + n <= final ? view.find(needle_, from) : std::string_view::npos;
            if (at == std::string_view::npos || bufAt_ + at + n > end_) break;
            if (!hit(bufAt_ + at)) return false;
            from = at + 1;
        }
        // Keep what a later hit may start in.
        const std::size_t keep = final >= n ? final - n + 1 : 0;
        // (Never the pending lead, whose fold is not known yet.)
        const std::size_t cut = std::min(std::max(keep, from), final);
        if (cut > 0) {
            buf_.erase(0, cut);
            bufAt_ += cut;
        }
        next_ = std::max(next_, bufAt_);
        return true;
    }

    const std::string& needle_;
    const bool fold_;
    std::string buf_;
    uint64_t bufAt_;  // the text's offset of buf_[0]
    uint64_t next_;   // the first start not yet tried
    uint64_t end_;
    unsigned char prevRaw_ = 0;
};

}  // namespace

std::string FoldCase(std::string_view text) {
    std::string out(text);
    unsigned char prev = 0;
    FoldRange(reinterpret_cast<unsigned char*>(out.data()), 0, out.size(), prev);
    return out;
}

struct TextFind::Impl {
    // A stretch of the text: list lines `first` to `last` - 1 from offset
    // `at` on, or bytes to stream (first == last).
    struct Region {
        uint64_t at = 0, end = 0;
        uint64_t first = 0, last = 0;
        bool lines() const { return first < last; }
    };

    detail::PieceTable text;
    std::vector<detail::Piece> pieces;
    std::vector<uint64_t> starts{0};  // of each piece, and the end
    std::string needle;
    bool fold = false;
    bool valid = false;
    std::optional<detail::ListHits> shape;
    std::vector<Region> regions;

    const ListModel& list() const { return *text.sources().base; }
    uint64_t total() const { return starts.back(); }

    void makeRegions();
    // Hands the text's bytes from `a` to `b` to fn(data, n); false when fn
    // answered false.
    template <class F>
    bool stream(uint64_t a, uint64_t b, F& fn) const;
    // The hits of a region of bytes that start from `from` to `to` - 1,
    // each handed to hit(offset); false when it answered false or `stop`.
    template <class F>
    bool scan(const Region& r, uint64_t from, uint64_t to, const std::atomic<bool>* stop,
              F& hit) const;
    std::size_t regionAt(uint64_t x) const;
    // The first hit of list line i from column c on, the last one before c.
    std::optional<uint64_t> inLine(uint64_t i, uint64_t c, bool forward) const;
    std::optional<uint64_t> next(uint64_t x, const std::atomic<bool>* stop) const;
    std::optional<uint64_t> previous(uint64_t x, const std::atomic<bool>* stop) const;
};

void TextFind::Impl::makeRegions() {
    regions.clear();
    uint64_t raw = 0;  // where the bytes not yet in a region start
    const ListModel& m = list();
    const bool useShape = shape && shape->exact();
    for (std::size_t k = 0; k < pieces.size() && useShape; ++k) {
        const detail::Piece& p = pieces[k];
        if (p.src != detail::kBase) continue;
        // The whole lines of the piece, the first only after a break.
        uint64_t first = m.lineAt(p.start);
        if (m.lineStart(first) < p.start) ++first;
        const uint64_t last = m.lineAt(p.start + p.len);
        if (first < last && m.lineStart(first) == p.start && starts[k] > 0) {
            const std::string before = text.read(starts[k] - 1, starts[k]);
            if (before[0] != '\n' && before[0] != '\r') ++first;
        }
        if (first >= last) continue;
        const uint64_t at = starts[k] + m.lineStart(first) - p.start;
        const uint64_t end = starts[k] + m.lineStart(last) - p.start;
        if (at > raw) regions.push_back({raw, at, 0, 0});
        regions.push_back({at, end, first, last});
        raw = end;
    }
    if (raw < total() || regions.empty()) regions.push_back({raw, total(), 0, 0});
}

template <class F>
bool TextFind::Impl::stream(uint64_t a, uint64_t b, F& fn) const {
    std::size_t k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), a) -
                                             starts.begin());
    k = k > 0 ? k - 1 : 0;
    for (; k < pieces.size() && starts[k] < b; ++k) {
        const detail::Piece& p = pieces[k];
        const uint64_t x = p.start + (std::max(a, starts[k]) - starts[k]);
        const uint64_t y = p.start + (std::min(b, starts[k + 1]) - starts[k]);
        if (x >= y) continue;
        if (p.src == detail::kAdd) {
            const std::string& bytes = text.sources().add->bytes;
            // In pieces, so that a stop is heard.
            for (uint64_t at = x; at < y;) {
                const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(y - at, 1 << 16));
                if (!fn(bytes.data() + at, n)) return false;
                at += n;
            }
            continue;
        }
        try {
            Writer w(
                [&](const char* d, std::size_t n) {
                    if (!fn(d, n)) throw Stopped();
                },
                std::size_t{1} << 16);
            list().write(x, y, w);
            w.flush();
        } catch (const Stopped&) {
            return false;
        }
    }
    return true;
}

template <class F>
bool TextFind::Impl::scan(const Region& r, uint64_t from, uint64_t to,
                          const std::atomic<bool>* stop, F& hit) const {
    from = std::max(from, r.at);
    to = std::min(to, r.end);
    if (from >= to) return true;
    // One byte before (a letter's lead changes with the byte after it) and
    // as far as the last hit's end and one byte more.
    const uint64_t a = from > r.at ? from - 1 : from;
    const uint64_t b = std::min(r.end, to + needle.size());
    Matcher m(needle, fold, a, from, r.end);
    bool stopped = false;
    auto onHit = [&](uint64_t at) {
        if (at >= to) return false;
        return hit(at);
    };
    auto fn = [&](const char* d, std::size_t n) {
        if (IsStopped(stop)) {
            stopped = true;
            return false;
        }
        return m.feed(d, n, onHit);
    };
    if (!stream(a, b, fn)) return false;
    if (stopped) return false;
    return m.finish(onHit);
}

std::size_t TextFind::Impl::regionAt(uint64_t x) const {
    const auto it = std::upper_bound(regions.begin(), regions.end(), x,
                                     [](uint64_t v, const Region& r) { return v < r.at; });
    return it == regions.begin() ? 0 : static_cast<std::size_t>(it - regions.begin() - 1);
}

std::optional<uint64_t> TextFind::Impl::inLine(uint64_t i, uint64_t c, bool forward) const {
    std::string line = list().line(i);
    if (fold) line = FoldCase(line);
    if (forward) {
        const std::size_t at = line.find(needle, static_cast<std::size_t>(c));
        if (at == std::string::npos) return std::nullopt;
        return at;
    }
    if (c == 0) return std::nullopt;
    const std::size_t at = line.rfind(needle, static_cast<std::size_t>(c - 1));
    if (at == std::string::npos) return std::nullopt;
    return at;
}

std::optional<uint64_t> TextFind::Impl::next(uint64_t x, const std::atomic<bool>* stop) const {
    const ListModel& m = list();
    for (std::size_t k = regionAt(x); k < regions.size(); ++k) {
        if (IsStopped(stop)) return std::nullopt;
        const Region& r = regions[k];
        const uint64_t from = std::max(x, r.at);
        if (from >= r.end) continue;
        if (!r.lines()) {
            std::optional<uint64_t> found;
            auto hit = [&](uint64_t at) {
                found = at;
                return false;
            };
            scan(r, from, r.end, stop, hit);
            if (found) return found;
            continue;
        }
        // A region of lines: the line that holds `from`, then the first line
        // after it with a hit.
        const uint64_t base = m.lineStart(r.first);
        const uint64_t i = m.lineAt(from - r.at + base);
        if (const auto c = inLine(i, from - r.at + base - m.lineStart(i), true))
            return r.at + m.lineStart(i) - base + *c;
        const uint64_t j = shape->firstLine(i + 1, r.last, stop);
        if (j < r.last) {
            if (const auto c = inLine(j, 0, true)) return r.at + m.lineStart(j) - base + *c;
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> TextFind::Impl::previous(uint64_t x, const std::atomic<bool>* stop) const {
    if (x == 0) return std::nullopt;
    const ListModel& m = list();
    for (std::size_t k = regionAt(x - 1) + 1; k-- > 0;) {
        if (IsStopped(stop)) return std::nullopt;
        const Region& r = regions[k];
        const uint64_t to = std::min(x, r.end);
        if (to <= r.at) continue;
        if (!r.lines()) {
            // Backwards a stretch at a time, each twice as long as the one before.
            uint64_t chunk = uint64_t{1} << 20;
            for (uint64_t end = to; end > r.at;) {
                const uint64_t start = end - std::min(end - r.at, chunk);
                std::optional<uint64_t> found;
                auto hit = [&](uint64_t at) {
                    found = at;
                    return true;
                };
                if (!scan(r, start, end, stop, hit) && IsStopped(stop)) return std::nullopt;
                if (found) return found;
                end = start;
                chunk = std::min<uint64_t>(chunk * 2, uint64_t{1} << 26);
            }
            continue;
        }
        const uint64_t base = m.lineStart(r.first);
        const uint64_t i = m.lineAt(to - 1 - r.at + base);
        if (const auto c = inLine(i, to - r.at + base - m.lineStart(i), false))
            return r.at + m.lineStart(i) - base + *c;
        const uint64_t j = shape->lastLine(r.first, i, stop);
        if (j < i) {
            if (const auto c = inLine(j, m.lineSize(j), false))
                return r.at + m.lineStart(j) - base + *c;
        }
    }
    return std::nullopt;
}

namespace {

FindHit HitAt(TextPos p, uint64_t length) {
    return {p, {p.line, p.column + length}};
}

}  // namespace

TextFind::TextFind() : d_(std::make_shared<const Impl>()) {}

TextFind::TextFind(const TextSnapshot& text, std::string needle, bool matchCase) {
    auto d = std::make_shared<Impl>();
    d->fold = !matchCase;
    d->needle = matchCase ? std::move(needle) : FoldCase(needle);
    d->valid = !d->needle.empty() && d->needle.find_first_of("\r\n") == std::string::npos;
    detail::Snapshot s;
    if (text.d_) s = *text.d_;
    // The add buffer grows on the document's thread: a copy of its own.
    s.sources.add = std::make_shared<detail::AddBuffer>(*s.sources.add);
    d->text.load(s);
    d->pieces = s.pieces;
    for (const detail::Piece& p : d->pieces) d->starts.push_back(d->starts.back() + p.len);
    // (The shape is known of a plan's lists; a pattern's are streamed.)
    if (d->valid && d->list().lines() > 0 && s.sources.plain && d->list().ofPlan())
        d->shape.emplace(d->list(), d->needle, d->fold);
    d->makeRegions();
    d_ = std::move(d);
}

bool TextFind::valid() const {
    return d_->valid;
}

bool TextFind::usesStructure() const {
    return d_->valid && d_->shape && d_->shape->exact();
}

std::optional<FindHit> TextFind::next(TextPos from, const std::atomic<bool>* stop) const {
    if (!d_->valid) return std::nullopt;
    const auto at = d_->next(d_->text.offsetOf(from), stop);
    if (!at || IsStopped(stop)) return std::nullopt;
    return HitAt(d_->text.posOf(*at), d_->needle.size());
}

std::optional<FindHit> TextFind::previous(TextPos before, const std::atomic<bool>* stop) const {
    if (!d_->valid) return std::nullopt;
    const auto at = d_->previous(d_->text.offsetOf(before), stop);
    if (!at || IsStopped(stop)) return std::nullopt;
    return HitAt(d_->text.posOf(*at), d_->needle.size());
}

uint64_t TextFind::count(std::atomic<uint64_t>& counted, const std::atomic<bool>* stop) const {
    const Impl& d = *d_;
    uint64_t sum = 0;
    if (!d.valid) return sum;
    for (const Impl::Region& r : d.regions) {
        if (IsStopped(stop)) break;
        if (r.lines()) {
            // Runs of lines at a time, so that the count grows as it goes.
            const uint64_t n = d.shape->count(r.first, r.last);
            sum += n;
            counted.fetch_add(n, std::memory_order_relaxed);
            continue;
        }
        uint64_t batch = 0;
        auto hit = [&](uint64_t) {
            if (++batch == 4096) {
                counted.fetch_add(batch, std::memory_order_relaxed);
                sum += batch;
                batch = 0;
            }
            return true;
        };
        d.scan(r, r.at, r.end, stop, hit);
        counted.fetch_add(batch, std::memory_order_relaxed);
        sum += batch;
    }
    return sum;
}

FindTask::FindTask(TextFind find, Kind kind, TextPos from, std::function<void()> done) {
    thread_ = std::thread([this, find = std::move(find), kind, from, done = std::move(done)] {
        try {
            if (kind == Kind::Count) {
                find.count(counted_, &stop_);
            } else {
                hit_ = kind == Kind::Next ? find.next(from, &stop_) : find.previous(from, &stop_);
            }
        } catch (const InOutError&) {
            // A pattern's file of values changed since its list was made: the
            // search ends there, as if stopped.
            stop_.store(true, std::memory_order_relaxed);
        }
        finished_.store(true, std::memory_order_release);
        if (done) done();
    });
}

FindTask::~FindTask() {
    stop();
    thread_.join();
}

void FindTask::stop() {
    stop_.store(true, std::memory_order_relaxed);
}

std::optional<FindHit> FindTask::hit() const {
    if (!finished()) return std::nullopt;
    return hit_;
}

}  // namespace qv
