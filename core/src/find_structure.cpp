#include "find_structure.h"

#include <algorithm>
#include <set>

#include "quorvant/find.h"

namespace qv::detail {

namespace {

using U128 = unsigned __int128;

// The sum of floor((a * i + b) / m) for i from 0 to n - 1, in steps like
// Euclid's (each turn swaps m and a mod m).
U128 FloorSum(U128 n, U128 m, U128 a, U128 b) {
    U128 sum = 0;
    for (;;) {
        if (a >= m) {
            sum += n * (n - 1) / 2 * (a / m);
            a %= m;
        }
        if (b >= m) {
            sum += n * (b / m);
            b %= m;
        }
        const U128 top = a * n + b;
        if (top < m) break;
        n = top / m;
        b = top % m;
        std::swap(m, a);
    }
    return sum;
}

// Counter values are below 2^31, so they have at most ten digits: a digit
// further left is a padding zero.
constexpr uint64_t kMaxValueDigits = 10;

uint64_t Pow10(uint64_t e) {
    uint64_t p = 1;
    while (e-- > 0) p *= 10;
    return p;
}

// Overlapping occurrences of `needle` in `text`.
uint64_t Occurrences(const std::string& text, const std::string& needle) {
    uint64_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

}  // namespace

ListHits::ListHits(const ListModel& list, const std::string& needle, bool fold)
    : needle_(needle), kinds_(list.placeKinds()) {
    lines_ = list.lines();
    const Plan& plan = list.plan();
    if (lines_ == 0 || needle_.empty() || !list.breaksAtEndsOnly()) return;
    for (const std::string& f : list.fixedPieces()) fixed_.push_back(fold ? FoldCase(f) : f);
    for (const std::string& f : fixed_) fixedHits_ += Occurrences(f, needle_);
    c1_ = {plan.c1.start, plan.c1.step, list.widthRuns(1)};
    c2_ = {plan.second_on ? plan.c2.start : 0, plan.second_on ? plan.c2.step : 1, list.widthRuns(2)};
    inner_ = list.rowLines();
    exact_ = true;
    const std::size_t n1 = c1_.runs.size() - 1, n2 = c2_.runs.size() - 1;
    blocks_.resize(n1 * n2);
    for (std::size_t r1 = 0; r1 < n1 && exact_; ++r1)
        for (std::size_t r2 = 0; r2 < n2 && exact_; ++r2)
            makeBlock(c1_.runs[r1].width, c2_.runs[r2].width, blocks_[r1 * n2 + r2]);
}

// The line of these widths is fixed_[0], place 0, fixed_[1], ...: every
// offset where the needle takes a digit, and what it asks of the values.
void ListHits::makeBlock(uint64_t w1, uint64_t w2, Block& block) {
    const uint64_t n = needle_.size();
    // Where each piece and place starts.
    std::vector<uint64_t> fixedAt, placeAt, widths;
    uint64_t at = 0;
    for (std::size_t k = 0; k < fixed_.size(); ++k) {
        fixedAt.push_back(at);
        at += fixed_[k].size();
        if (k < kinds_.size()) {
            placeAt.push_back(at);
            widths.push_back(kinds_[k] == 1 ? w1 : w2);
            at += widths.back();
        }
    }
    const uint64_t length = at;
    if (length < n) return;
    std::set<uint64_t> offsets;
    for (std::size_t k = 0; k < placeAt.size(); ++k) {
        const uint64_t from = placeAt[k] + 1 >= n ? placeAt[k] + 1 - n : 0;
        const uint64_t to = std::min(placeAt[k] + widths[k] - 1, length - n);
        for (uint64_t o = from; o <= to; ++o) offsets.insert(o);
    }
    for (const uint64_t o : offsets) {
        Candidate cand;
        bool fits = true;
        // Walk the needle over the pieces and places it covers, from the
        // one that holds o.
        std::size_t seg = 0;  // segments: 2k is piece k, 2k + 1 is place k
        for (std::size_t s = 0;; ++s) {
            const uint64_t sAt = s % 2 == 0 ? fixedAt[s / 2] : placeAt[s / 2];
            const uint64_t sEnd = s % 2 == 0 ? sAt + fixed_[s / 2].size() : sAt + widths[s / 2];
            if (o < sEnd) {
                seg = s;
                break;
            }
        }
        uint64_t i = 0;  // needle bytes matched so far
        while (fits && i < n) {
            const uint64_t pos = o + i;
            if (seg % 2 == 0) {
                const std::string& f = fixed_[seg / 2];
                const uint64_t off = pos - fixedAt[seg / 2];
                const uint64_t len = std::min<uint64_t>(f.size() - off, n - i);
                if (f.compare(off, len, needle_, i, len) != 0) fits = false;
                i += len;
            } else {
                const std::size_t p = seg / 2;
                const uint64_t w = widths[p];
                const uint64_t a = pos - placeAt[p];
                const uint64_t len = std::min<uint64_t>(w - a, n - i);
                // Digits a to a + len - 1 of the place, whose exponents are
                // w - 1 - a down to w - a - len.
                uint64_t value = 0, top = 0, low = w - a - len;
                bool some = false;
                for (uint64_t d = 0; d < len && fits; ++d) {
                    const char c = needle_[i + d];
                    if (c < '0' || c > '9') {
                        fits = false;
                        break;
                    }
                    const uint64_t e = w - 1 - a - d;
                    if (e >= kMaxValueDigits) {
                        if (c != '0') fits = false;
                        continue;
                    }
                    if (!some) top = e;
                    some = true;
                    value = value * 10 + static_cast<uint64_t>(c - '0');
                }
                if (fits && some) {
                    Digits& dg = kinds_[p] == 1 ? cand.c1 : cand.c2;
                    if (!dg.any) {
                        // Two places of one counter: not a single range.
                        exact_ = false;
                        return;
                    }
                    dg.any = false;
                    dg.m = Pow10(top + 1);
                    dg.lo = value * Pow10(low);
                    dg.hi = (value + 1) * Pow10(low);
                }
                i += len;
            }
            ++seg;
        }
        if (fits) block.candidates.push_back(cand);
    }
}

uint64_t ListHits::passing(const Counter& c, const Digits& d, uint64_t j0, uint64_t j1) const {
    if (j1 <= j0) return 0;
    if (d.any) return j1 - j0;
    // [v mod m >= x] is floor((v - x + m) / m) - floor(v / m) for 0 <= x <= m.
    const U128 n = j1 - j0;
    const U128 v0 = static_cast<U128>(c.start) + static_cast<U128>(j0) * static_cast<U128>(c.step);
    const U128 step = static_cast<U128>(c.step);
    const U128 atLeastLo = FloorSum(n, d.m, step, v0 - d.lo + d.m);
    const U128 atLeastHi = FloorSum(n, d.m, step, v0 - d.hi + d.m);
    return static_cast<uint64_t>(atLeastLo - atLeastHi);
}

uint64_t ListHits::part(uint64_t p, uint64_t q, uint64_t s, uint64_t t) const {
    if (p >= q || s >= t) return 0;
    uint64_t sum = 0;
    const std::size_t n2 = c2_.runs.size() - 1;
    for (std::size_t r1 = 0; r1 + 1 < c1_.runs.size(); ++r1) {
        const uint64_t a1 = std::max(p, c1_.runs[r1].first);
        const uint64_t b1 = std::min(q, c1_.runs[r1 + 1].first);
        if (a1 >= b1) continue;
        for (std::size_t r2 = 0; r2 < n2; ++r2) {
            const uint64_t a2 = std::max(s, c2_.runs[r2].first);
            const uint64_t b2 = std::min(t, c2_.runs[r2 + 1].first);
            if (a2 >= b2) continue;
            sum += fixedHits_ * (b1 - a1) * (b2 - a2);
            for (const Candidate& c : blocks_[r1 * n2 + r2].candidates)
                sum += passing(c1_, c.c1, a1, b1) * passing(c2_, c.c2, a2, b2);
        }
    }
    return sum;
}

uint64_t ListHits::count(uint64_t a, uint64_t b) const {
    b = std::min(b, lines_);
    if (a >= b) return 0;
    const uint64_t r1 = a / inner_, j1 = a % inner_;
    const uint64_t r2 = (b - 1) / inner_, j2 = (b - 1) % inner_;
    if (r1 == r2) return part(r1, r1 + 1, j1, j2 + 1);
    return part(r1, r1 + 1, j1, inner_) + part(r1 + 1, r2, 0, inner_) +
           part(r2, r2 + 1, 0, j2 + 1);
}

uint64_t ListHits::firstLine(uint64_t a, uint64_t b, const std::atomic<bool>* stop) const {
    if (count(a, b) == 0) return b;
    // The first m with a hit in a..m.
    uint64_t lo = a, hi = b - 1;
    while (lo < hi) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return b;
        const uint64_t mid = lo + (hi - lo) / 2;
        if (count(a, mid + 1) > 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

uint64_t ListHits::lastLine(uint64_t a, uint64_t b, const std::atomic<bool>* stop) const {
    if (count(a, b) == 0) return b;
    // The last m with a hit in m..b - 1.
    uint64_t lo = a, hi = b - 1;
    while (lo < hi) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return b;
        const uint64_t mid = lo + (hi - lo + 1) / 2;
        if (count(mid, b) > 0) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

}  // namespace qv::detail
