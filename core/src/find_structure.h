// The hits of a needle on the lines of a list, counted from the list's shape
// (its template's fixed pieces, its counters' places and runs of digit
// widths), never from its bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "quorvant/list_model.h"

namespace qv::detail {

class ListHits {
public:
    // `needle` as it is compared (folded when case is ignored, and then the
    // template's pieces are folded too), no break in it.
    ListHits(const ListModel& list, const std::string& needle, bool fold);

    // False when the shape cannot answer exactly (a template holding a
    // break, a needle that takes digits of two places of one counter): the
    // lines must be read then.
    bool exact() const { return exact_; }
    // The hits within list lines a to b - 1 (each within its line, its line
    // end left out).
    uint64_t count(uint64_t a, uint64_t b) const;
    // The first (last) line from a to b - 1 with a hit, or b when there is
    // none or `stop` turned true.
    uint64_t firstLine(uint64_t a, uint64_t b, const std::atomic<bool>* stop) const;
    uint64_t lastLine(uint64_t a, uint64_t b, const std::atomic<bool>* stop) const;

private:
    // Values of one counter whose digits at some places are given: a value v
    // passes when v mod m lies in [lo, hi). `any`: every value passes.
    struct Digits {
        bool any = true;
        uint64_t m = 1, lo = 0, hi = 1;
    };
    // A place in a line (of one block of widths) where the needle takes
    // digits: what it asks of each counter.
    struct Candidate {
        Digits c1, c2;
    };
    struct Block {
        std::vector<Candidate> candidates;
    };
    struct Counter {
        int64_t start = 0, step = 1;
        std::vector<ListModel::WidthRun> runs;
    };

    void makeBlock(uint64_t w1, uint64_t w2, Block& block);
    // The values j0 to j1 - 1 of counter c that pass d.
    uint64_t passing(const Counter& c, const Digits& d, uint64_t j0, uint64_t j1) const;
    // Rows p to q - 1 of the first counter, lines s to t - 1 of each.
    uint64_t part(uint64_t p, uint64_t q, uint64_t s, uint64_t t) const;

    std::string needle_;
    std::vector<std::string> fixed_;
    std::vector<int> kinds_;
    Counter c1_, c2_;
    uint64_t inner_ = 1, lines_ = 0;
    uint64_t fixedHits_ = 0;     // hits within the fixed pieces, on every line
    std::vector<Block> blocks_;  // per run of the first counter, per run of the second
    bool exact_ = false;
};

}  // namespace qv::detail
