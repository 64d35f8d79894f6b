// A list known from the plan that makes it, readable anywhere without making
// it: its line count, the byte where any line starts, the line that holds any
// byte, the bytes of any line, and any stretch streamed through the fast
// generator. Every answer costs a few steps for each digit width the counters
// pass through, never work in proportion to where in the list it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant/generator.h"

namespace qv {

class Writer;
class GlobPattern;
namespace detail {
class PatternList;
}

class ListModel {
public:
    // The empty list: no line, no byte.
    ListModel();
    // The list of `plan` (settings that passed the check), every line followed
    // by plan.eol, byte for byte what Generate writes. Throws
    // std::length_error when its size would not fit in 64 bits.
    explicit ListModel(Plan plan);
    // The list of a range pattern, every line followed by `eol`: byte for
    // byte what ExpandGlob writes. A line may hold no CR or LF of its own.
    // Throws GlobError (GlobFileError for a file that cannot be read, and for
    // a line break in a line), InOutError (a file of values changed while it
    // was read) and std::length_error (a list past 2^64 - 1 bytes).
    static ListModel OfPattern(std::string_view pattern, std::string eol);

    // The counters' settings of a plan's list (an empty plan for a pattern's).
    const Plan& plan() const { return plan_; }
    // The pattern read, for writing it with WriteGlobFile (one writing at a
    // time: a file's values are read through its own cursor); null for a
    // plan's list. The model reads the file through cursors of its own.
    const GlobPattern* pattern() const;
    bool ofPlan() const { return pattern_ == nullptr; }
    // What ends every line.
    const std::string& eol() const;
    // Whether a line's end is its only CR or LF (a pattern's always is; a
    // template may hold more).
    bool breaksAtEndsOnly() const;
    uint64_t lines() const { return lines_; }
    // Bytes of the whole list, every line with its line end.
    uint64_t size() const { return size_; }

    // Where line `i` (0 to lines()) starts; lineStart(lines()) is size().
    uint64_t lineStart(uint64_t i) const;
    // The line that holds byte `x`; lines() for x at or past size().
    uint64_t lineAt(uint64_t x) const;
    // Line `i` without its line end.
    std::string line(uint64_t i) const;
    // The length of line `i` with its line end.
    uint64_t lineSize(uint64_t i) const;

    // Appends the `n` bytes from byte `x` on (cut at size()) to `out`: for the
    // few lines a screen needs.
    void read(uint64_t x, uint64_t n, std::string& out) const;
    // Writes the bytes from `x` to `y` (x <= y <= size()) at generation speed,
    // whole lines through Generate. `progress` (when set) hears the lines
    // written so far and the lines of the stretch; false from it cancels.
    // Returns false when cancelled; throws what the writer throws.
    bool write(uint64_t x, uint64_t y, Writer& out, const Progress& progress = {}) const;

    // The shape every line shares, for reading a list without its lines: the
    // fixed pieces of the template with the counters' places between them
    // (fixedPieces()[0], the place of counter placeKinds()[0] (1 or 2),
    // fixedPieces()[1], ..., fixedPieces().back(), then the line end).
    const std::vector<std::string>& fixedPieces() const { return pieces_; }
    const std::vector<int>& placeKinds() const { return kinds_; }
    // Lines per value of the first counter: the second counter's values, or 1.
    uint64_t rowLines() const { return inner_; }
    // Counter `k`'s values (k 1 or 2; value j is start + j * step) in runs of
    // one width: each run's first value's index and the digits every value
    // of it takes, then {count, 0}.
    struct WidthRun {
        uint64_t first;
        uint64_t width;
    };
    std::vector<WidthRun> widthRuns(int k) const;

private:
    // One counter's values, start + j * step for j below count, in runs of
    // the same width (the digits a value takes, and never less than the
    // counter's digit count).
    struct Values {
        struct Run {
            uint64_t first;  // the index of the run's first value
            uint64_t width;
        };
        int64_t start = 0, step = 1;
        uint64_t count = 0;
        std::vector<Run> runs;  // and one more: {count, 0}
        void make(const Counter& counter);
        std::size_t runOf(uint64_t j) const;
        uint64_t width(uint64_t j) const { return runs[runOf(j)].width; }
        // The widths of the values before value j, added up.
        uint64_t widthsBefore(uint64_t j) const;
        int32_t value(uint64_t j) const;
    };

    // The inner part of a line (the fixed bytes, the line end and the first
    // counter's places at its width for outer value i1).
    // Bytes `from` to `to` of line `i` with its line end.
    void appendPart(uint64_t i, uint64_t from, uint64_t to, std::string& out) const;
    uint64_t innerBase(uint64_t i1) const;
    uint64_t rowSize(uint64_t i1) const;
    uint64_t rowStart(uint64_t i1) const;
    // The plan of the rows i1From to i1To with the inner values i2From to
    // i2To of each (inclusive).
    Plan part(uint64_t i1From, uint64_t i1To, uint64_t i2From, uint64_t i2To) const;

    Plan plan_;
    std::shared_ptr<const detail::PatternList> pattern_;
    bool two_ = false;
    uint64_t lines_ = 0, size_ = 0;
    uint64_t fixed_ = 0;  // bytes of a line besides the counters' digits, its line end included
    uint64_t places1_ = 0, places2_ = 0;
    std::vector<std::string> pieces_;
    std::vector<int> kinds_;
    Values v1_, v2_;
    uint64_t inner_ = 1;       // lines of a row: the second counter's values, or 1
    uint64_t rowWidths2_ = 0;  // the second counter's widths over a row, times its places
};

}  // namespace qv
