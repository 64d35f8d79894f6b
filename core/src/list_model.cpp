/*
 * Answers questions about a list's size, lines and byte offsets by arithmetic, and makes text just
 * for the bytes asked for. A list comes either from a plan of one or two counters or from a
 * pattern, in which case the work goes to a shared PatternList. For a plan, each value of the
 * first counter is a row, and the second counter runs through all its values within it. The
 * constructor stores the widths and sums from which lineStart and its inverse lineAt are worked
 * out, and read and write find their lines through these two.
 */
#include "quorvant/list_model.h"

#include <algorithm>
#include <stdexcept>

#include "list_writing.h"
#include "pattern_list.h"
#include "quorvant/output.h"
#include "quorvant/placeholders.h"

namespace qv {

namespace {

// The decimal digits of a value that is not negative.
uint64_t DigitsOf(int64_t v) {
    uint64_t n = 1;
    for (; v >= 10; v /= 10) ++n;
    return n;
}

}  // namespace

// Groups the counter's indexes into runs of equal text width, so later sums cost a step per run,
// not per value. Needs a start that is not negative and a step above zero.
void ListModel::Values::make(const Counter& c) {
    start = c.start;
    step = c.step;
    count = c.count();
    runs.clear();
    const auto widthOf = [&](int64_t v) {
        return std::max<uint64_t>(DigitsOf(v), c.digits > 0 ? static_cast<uint64_t>(c.digits) : 0);
    };
    uint64_t j = 0;
    while (j < count) {
        const int64_t v = start + static_cast<int64_t>(j) * step;
        const uint64_t w = widthOf(v);
        // Padding can make neighbouring digit counts equally wide: with digits = 3, the values 8
        // to 999 form a single run.
        if (runs.empty() || runs.back().width != w) runs.push_back({j, w});
        // The first value with one digit more.
        int64_t next = 1;
        for (uint64_t d = DigitsOf(v); d > 0; --d) next *= 10;
        // Division rounded up. With start 8 and step 5, next = 10 gives (10 - 8 + 4) / 5 = 1, the
        // index of 13; next = 100 gives 96 / 5 = 19, the index of 103.
        j = static_cast<uint64_t>((next - start + step - 1) / step);
    }
    // A closing entry, so that each real run ends where the entry after it begins.
    runs.push_back({count, 0});
}

// Stops short of the closing entry, so an index at or past the count gets the last real run.
std::size_t ListModel::Values::runOf(uint64_t j) const {
    std::size_t r = 0;
    while (r + 2 < runs.size() && runs[r + 1].first <= j) ++r;
    return r;
}

// The summed widths of values 0 to j - 1. With runs starting at 0, 1 and 19 of widths 1, 2 and 3,
// j = 20 gives 1 + 2 * 18 + 3 = 40.
uint64_t ListModel::Values::widthsBefore(uint64_t j) const {
    uint64_t sum = 0;
    for (std::size_t r = 0; r + 1 < runs.size() && runs[r].first < j; ++r) {
        sum += runs[r].width * (std::min(j, runs[r + 1].first) - runs[r].first);
    }
    return sum;
}

int32_t ListModel::Values::value(uint64_t j) const {
    return static_cast<int32_t>(start + static_cast<int64_t>(j) * step);
}

ListModel::ListModel() = default;

ListModel::ListModel(Plan plan) : plan_(std::move(plan)) {
    two_ = plan_.second_on;
    detail::LineLayout layout = detail::LayOut(plan_);
    pieces_ = std::move(layout.fixed);
    kinds_ = std::move(layout.kinds);
    // The bytes a line has whatever its counter values, line end included.
    fixed_ = plan_.eol.size();
    for (const std::string& p : pieces_) fixed_ += p.size();
    for (int k : kinds_) ++(k == 1 ? places1_ : places2_);
    v1_.make(plan_.c1);
    if (two_) {
        v2_.make(plan_.c2);
        inner_ = v2_.count;
    }
    // Every sum below is at most the list's size, so one check of the size in
    // wider numbers keeps all of them inside 64 bits.
    using Wide = unsigned __int128;
    const Wide rowWidths2 = Wide{places2_} * (two_ ? v2_.widthsBefore(inner_) : 0);
    // Each first-counter value has inner_ lines, so its width counts inner_ * places1_ times over
    // the list, while the second counter's widths repeat in full in each row.
    const Wide all = Wide{v1_.count} * (Wide{inner_} * fixed_ + rowWidths2) +
                     Wide{inner_} * places1_ * v1_.widthsBefore(v1_.count);
    if (all > UINT64_MAX || Wide{v1_.count} * inner_ > UINT64_MAX) {
        throw std::length_error("the list is too long");
    }
    rowWidths2_ = static_cast<uint64_t>(rowWidths2);
    lines_ = v1_.count * inner_;
    size_ = static_cast<uint64_t>(all);
}

ListModel ListModel::OfPattern(std::string_view pattern, std::string eol) {
    ListModel m;
    auto list = std::make_shared<const detail::PatternList>(std::string(pattern), std::move(eol));
    m.lines_ = list->lines();
    m.size_ = list->size();
    m.pattern_ = std::move(list);
    return m;
}

const GlobPattern* ListModel::pattern() const {
    return pattern_ ? &pattern_->pattern() : nullptr;
}

const std::string& ListModel::eol() const {
    return pattern_ ? pattern_->eol() : plan_.eol;
}

bool ListModel::breaksAtEndsOnly() const {
    return pattern_ || plan_.url.find_first_of("\r\n") == std::string::npos;
}

// The size of a line in row i1 without the second counter's digits, equal for all lines of the
// row.
uint64_t ListModel::innerBase(uint64_t i1) const {
    return fixed_ + places1_ * v1_.width(i1);
}

uint64_t ListModel::rowSize(uint64_t i1) const {
    return inner_ * innerBase(i1) + rowWidths2_;
}

uint64_t ListModel::rowStart(uint64_t i1) const {
    return i1 * (inner_ * fixed_ + rowWidths2_) + inner_ * places1_ * v1_.widthsBefore(i1);
}

// An index at or past the end gives the list's size, so lineStart(i + 1) is also the end of line i
// when i is the last.
uint64_t ListModel::lineStart(uint64_t i) const {
    if (pattern_) return pattern_->lineStart(i);
    if (i >= lines_) return size_;
    const uint64_t i1 = i / inner_, i2 = i % inner_;
    uint64_t at = rowStart(i1) + i2 * innerBase(i1);
    if (two_) at += places2_ * v2_.widthsBefore(i2);
    return at;
}

uint64_t ListModel::lineAt(uint64_t x) const {
    if (pattern_) return pattern_->lineAt(x);
    if (x >= size_) return lines_;
    // The row: rows of one run of the first counter's widths are all as long.
    uint64_t i1 = 0;
    for (std::size_t r = 0; r + 1 < v1_.runs.size(); ++r) {
        const uint64_t end = v1_.runs[r + 1].first;
        // Passes over runs that end at or before x; the last real run is never passed over.
        if (r + 2 < v1_.runs.size() && rowStart(end) <= x) continue;
        const uint64_t a = v1_.runs[r].first;
        // With 5 fixed bytes, one place and values 8, 9, 10, ..., the lines take 6, 6, 7 bytes.
        // Offset 13 falls in the run starting at index 2, at byte 12, so the row is 2 + (13 - 12)
        // / 7 = 2.
        i1 = std::min(end - 1, a + (x - rowStart(a)) / rowSize(a));
        break;
    }
    if (!two_) return i1;
    // The line in it, the same way by the second counter's widths.
    const uint64_t y = x - rowStart(i1);
    const uint64_t base = innerBase(i1);
    const auto startOf = [&](uint64_t j) { return j * base + places2_ * v2_.widthsBefore(j); };
    for (std::size_t r = 0; r + 1 < v2_.runs.size(); ++r) {
        const uint64_t end = v2_.runs[r + 1].first;
        if (r + 2 < v2_.runs.size() && startOf(end) <= y) continue;
        const uint64_t a = v2_.runs[r].first;
        const uint64_t size = base + places2_ * v2_.runs[r].width;
        return i1 * inner_ + std::min(end - 1, a + (y - startOf(a)) / size);
    }
    return i1 * inner_;
}

uint64_t ListModel::lineSize(uint64_t i) const {
    if (pattern_) return pattern_->lineSize(i);
    if (i >= lines_) return 0;
    const uint64_t i1 = i / inner_, i2 = i % inner_;
    return innerBase(i1) + (two_ ? places2_ * v2_.width(i2) : 0);
}

// Offsets count from the line's start and may reach into its line end. For a plan, i must be below
// lines_, which is not checked here.
void ListModel::appendPart(uint64_t i, uint64_t from, uint64_t to, std::string& out) const {
    if (pattern_) {
        pattern_->appendPart(i, from, to, out);
        return;
    }
    const uint64_t i1 = i / inner_, i2 = i % inner_;
    // The padded texts must be exactly as wide as Values::make counted, or offsets and text would
    // disagree.
    const std::string d1 = PadNum(v1_.value(i1), plan_.c1.digits);
    const std::string d2 = two_ ? PadNum(v2_.value(i2), plan_.c2.digits) : std::string();
    // The line's parts one after the other, each appended where it meets
    // [from, to): a long line costs its parts, not its bytes.
    uint64_t at = 0;
    const auto put = [&](const std::string& part) {
        const uint64_t end = at + part.size();
        if (end > from && at < to) {
            const uint64_t a = std::max(at, from), b = std::min(end, to);
            out.append(part, static_cast<std::size_t>(a - at), static_cast<std::size_t>(b - a));
        }
        at = end;
    };
    for (std::size_t k = 0; k < kinds_.size() && at < to; ++k) {
        put(pieces_[k]);
        put(kinds_[k] == 1 ? d1 : d2);
    }
    if (at < to) put(pieces_.back());
    if (at < to) put(plan_.eol);
}

std::string ListModel::line(uint64_t i) const {
    std::string text;
    if (i >= lines_) return text;
    const uint64_t n = lineSize(i) - eol().size();
    text.reserve(static_cast<std::size_t>(n));
    appendPart(i, 0, n, text);
    return text;
}

void ListModel::read(uint64_t x, uint64_t n, std::string& out) const {
    // Clamped before adding, so a huge n cannot overflow and an x past the end reads nothing.
    const uint64_t end = x + std::min(n, size_ > x ? size_ - x : 0);
    while (x < end) {
        const uint64_t i = lineAt(x);
        const uint64_t s = lineStart(i);
        const uint64_t to = std::min(lineSize(i), end - s);
        appendPart(i, x - s, to, out);
        x = s + to;
    }
}

std::vector<ListModel::WidthRun> ListModel::widthRuns(int k) const {
    std::vector<WidthRun> out;
    const Values& v = k == 1 ? v1_ : v2_;
    // Without a second counter, the answer is one value of width zero and the closing entry.
    if (k == 2 && !two_) return {{0, 0}, {1, 0}};
    for (const Values::Run& r : v.runs) out.push_back({r.first, r.width});
    return out;
}

// Both ends of each range are included, as indexes.
Plan ListModel::part(uint64_t i1From, uint64_t i1To, uint64_t i2From, uint64_t i2To) const {
    Plan p = plan_;
    p.c1.start = v1_.value(i1From);
    p.c1.end = v1_.value(i1To);
    if (two_) {
        p.c2.start = v2_.value(i2From);
        p.c2.end = v2_.value(i2To);
    }
    return p;
}

bool ListModel::write(uint64_t x, uint64_t y, Writer& out, const Progress& progress) const {
    y = std::min(y, size_);
    // An empty range still reports once, and a cancel there gives false.
    if (x >= y) return !progress || progress(0, 0);
    const uint64_t first = lineAt(x);
    const uint64_t b = lineAt(y);  // the lines before it end by y
    // Line b is written in part only if y falls inside it; a y exactly at its start leaves it out.
    const bool tail = b < lines_ && y > lineStart(b);
    const uint64_t total = b + (tail ? 1 : 0) - first;
    uint64_t done = 0;
    const auto report = [&] { return !progress || progress(done, total); };
    // A line cut at either end is made whole and written in part.
    const auto cut = [&](uint64_t i, uint64_t from, uint64_t to) {
        std::string text;
        appendPart(i, from, to, text);
        out.write(text.data(), text.size());
        ++done;
        return report();
    };
    uint64_t a = first;
    if (x > lineStart(first)) {
        const uint64_t s = lineStart(first);
        const uint64_t e = std::min(y, lineStart(first + 1));
        if (!cut(first, x - s, e - s)) return false;
        // The range ended within or right at the end of the first line.
        if (e == y) return true;
        a = first + 1;
    }
    // The whole lines a to b - 1, through the generator a block of rows at a
    // time.
    const auto generate = [&](uint64_t i1From, uint64_t i1To, uint64_t i2From, uint64_t i2To) {
        const uint64_t before = done;
        // The generator counts lines from the start of its own block, so the lines done before are
        // added.
        return Generate(part(i1From, i1To, i2From, i2To), out, [&](uint64_t d, uint64_t) {
            done = before + d;
            return report();
        });
    };
    if (a < b && pattern_) {
        const uint64_t before = done;
        if (!pattern_->writeLines(a, b, out, [&](uint64_t d, uint64_t) {
                done = before + d;
                return report();
            }))
            return false;
    } else if (a < b) {
        if (!two_) {
            if (!generate(a, b - 1, 0, 0)) return false;
        } else {
            // A plan can only describe whole ranges of both counters, so the lines are split into
            // up to three blocks. With inner_ = 10, a = 7 and b = 34: row 0 from 7 to 9, rows 1
            // and 2 whole, row 3 from 0 to 3.
            uint64_t ra = a / inner_;
            const uint64_t ja = a % inner_;
            const uint64_t rb = (b - 1) / inner_, jb = (b - 1) % inner_;
            if (ra == rb) {
                if (!generate(ra, ra, ja, jb)) return false;
            } else {
                if (ja > 0) {
                    if (!generate(ra, ra, ja, inner_ - 1)) return false;
                    ++ra;
                }
                const bool lastWhole = jb == inner_ - 1;
                // Here rb is above the first row, so rb - 1 cannot wrap; it may fall below ra, and
                // then there is no middle block.
                const uint64_t wholeTo = lastWhole ? rb : rb - 1;
                if (ra <= wholeTo && !generate(ra, wholeTo, 0, inner_ - 1)) return false;
                if (!lastWhole && !generate(rb, rb, 0, jb)) return false;
            }
        }
    }
    if (tail && !cut(b, 0, y - lineStart(b))) return false;
    return true;
}

}  // namespace qv
