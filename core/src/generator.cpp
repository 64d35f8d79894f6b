#include "quorvant/generator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "list_writing.h"
#include "quorvant/errors.h"
#include "quorvant/numread.h"
#include "quorvant/placeholders.h"

namespace qv {

const char* const msg::kDigits = "Количество ЦИФР не может быть больше 100.";

uint64_t Counter::count() const {
    // Values start, start + step, ... while not above end. Counting them
    // instead of testing the next value keeps every value inside 32 bits.
    return static_cast<uint64_t>((int64_t{end} - start) / step) + 1;
}

uint64_t Plan::lines() const {
    return c1.count() * (second_on ? c2.count() : 1);
}

std::optional<Plan> Prepare(const GenSettings& s, const ShowMessage& show,
                            const std::function<void()>& onSuccess) {
    if (Check(s, show, onSuccess) != "ok") return std::nullopt;
    Plan plan;
    plan.url = s.url();
    auto readCounter = [&](Counter& c, std::string start, std::string end, std::string step,
                           std::string digits, std::string symbol) {
        c.start = StrToInt(start);
        c.end = StrToInt(end);
        c.step = StrToInt(step);
        c.digits = StrToInt(digits);
        c.symbol = std::move(symbol);
    };
    readCounter(plan.c1, s.start1(), s.end1(), s.step1(), s.digits1(), s.symbol1());
    plan.second_on = s.secondOn();
    if (plan.second_on) {
        readCounter(plan.c2, s.start2(), s.end2(), s.step2(), s.digits2(), s.symbol2());
    }
    if (plan.c1.digits > kMaxDigits || (plan.second_on && plan.c2.digits > kMaxDigits)) {
        show(msg::kDigits);
        return std::nullopt;
    }
    return plan;
}

namespace detail {

LineLayout LayOut(const Plan& plan) {
    struct Place {
        std::size_t at, width;
        int kind;
    };
    std::vector<Place> places;
    const std::string& url = plan.url;
    const std::string& s1 = plan.c1.symbol;
    for (std::size_t at = FindWhole(url, s1); at != std::string::npos;
         at = FindWhole(url, s1, at + s1.size())) {
        places.push_back({at, s1.size(), 1});
    }
    if (plan.second_on) {
        // The second symbol counts only outside the first counter's places.
        const std::string& s2 = plan.c2.symbol;
        std::vector<Place> second;
        std::size_t k = 0;
        for (std::size_t at = FindWhole(url, s2); at != std::string::npos;) {
            while (k < places.size() && places[k].at + places[k].width <= at) ++k;
            const bool overlaps = k < places.size() && places[k].at < at + s2.size();
            if (overlaps) {
                at = FindWhole(url, s2, at + 1);
            } else {
                second.push_back({at, s2.size(), 2});
                at = FindWhole(url, s2, at + s2.size());
            }
        }
        std::vector<Place> merged;
        std::size_t a = 0, b = 0;
        while (a < places.size() || b < second.size()) {
            if (b == second.size() || (a < places.size() && places[a].at < second[b].at)) {
                merged.push_back(places[a++]);
            } else {
                merged.push_back(second[b++]);
            }
        }
        places.swap(merged);
    }
    LineLayout layout;
    std::size_t from = 0;
    for (const Place& p : places) {
        layout.fixed.push_back(url.substr(from, p.at - from));
        layout.kinds.push_back(p.kind);
        from = p.at + p.width;
    }
    layout.fixed.push_back(url.substr(from));
    return layout;
}

}  // namespace detail

namespace {

using detail::kPairs;
using detail::LayOut;
using detail::LineLayout;
using detail::Ticker;

// Puts the last `M` (1 to 4) decimal digits of `v`, below 10^M, at `dst`.
template <int M>
void PutLow(char* dst, unsigned v) {
    if constexpr (M <= 2) {
        std::memcpy(dst, &kPairs[2 * v + 2 - M], M);
    } else {
        char d[4];
        std::memcpy(d, &kPairs[2 * (v / 100)], 2);
        std::memcpy(d + 2, &kPairs[2 * (v % 100)], 2);
        std::memcpy(dst, d + 4 - M, M);
    }
}

// A counter's rendered digits, moved on by adding the step's decimal text in
// place; only a carry past the leftmost digit makes a new rendering. Values
// are never negative.
class CounterDigits {
public:
    explicit CounterDigits(const Counter& c)
        : start_(PadNum(c.start, c.digits)), step_(std::to_string(c.step)), c_(c) {
        reset();
    }
    const std::string& text() const { return text_; }
    // Back to the start value; true when the length stayed the same.
    bool reset() {
        const bool same = text_.size() == start_.size();
        text_ = start_;
        value_ = c_.start;
        return same;
    }
    // On to the next value; true when the length stayed the same.
    bool advance() {
        value_ += c_.step;
        if (step_.size() <= text_.size()) {
            int carry = 0;
            std::size_t i = text_.size();
            std::size_t j = step_.size();
            while (i > 0 && (j > 0 || carry)) {
                --i;
                int d = text_[i] - '0' + carry;
                if (j > 0) d += step_[--j] - '0';
                carry = d >= 10;
                text_[i] = static_cast<char>('0' + (carry ? d - 10 : d));
            }
            if (!carry) return true;
        }
        text_ = PadNum(value_, c_.digits);
        return false;
    }

    // The low digits, where a run of values differs: the last two for a step
    // below 100, else the last four, and never more than the text has.
    int lowDigits() const {
        const std::size_t most = c_.step < 100 ? 2 : 4;
        return static_cast<int>(std::min(text_.size(), most));
    }
    unsigned low() const {
        unsigned v = 0;
        for (std::size_t i = text_.size() - lowDigits(); i < text_.size(); ++i) {
            v = v * 10 + static_cast<unsigned>(text_[i] - '0');
        }
        return v;
    }
    // How many values from this one on differ from it in the low digits only;
    // 0 when the step is too large for that.
    uint64_t run() const {
        static constexpr unsigned kLimit[] = {1, 10, 100, 1000, 10000};
        const unsigned limit = kLimit[lowDigits()];
        const unsigned step = static_cast<unsigned>(c_.step);
        if (step >= limit || value_ < 0) return 0;
        return (limit - 1 - low()) / step + 1;
    }
    // On by `k` values, fewer than run().
    void skip(uint64_t k) {
        const unsigned v = low() + static_cast<unsigned>(k) * static_cast<unsigned>(c_.step);
        char* at = &text_[text_.size() - lowDigits()];
        switch (lowDigits()) {
        case 1: PutLow<1>(at, v); break;
        case 2: PutLow<2>(at, v); break;
        case 3: PutLow<3>(at, v); break;
        default: PutLow<4>(at, v); break;
        }
        value_ += static_cast<int64_t>(k) * c_.step;
    }
    unsigned step() const { return static_cast<unsigned>(c_.step); }

private:
    std::string text_;
    const std::string start_;
    const std::string step_;
    const Counter& c_;
    int64_t value_ = 0;
};

// Writes `k` copies of `line` (`size` bytes, in `C` pieces of 16 bytes when C
// is not 0) one after the other from `dst`, the `M` low digits at each of the
// `places` positions `at` counting from `low` by `step`. With C pieces the
// copies go on up to 16 * C - size bytes past the last line. `One`: there is
// exactly one place.
template <int C, int M, bool One>
void StampLines(char* dst, const char* line, std::size_t size, const std::size_t* at,
                std::size_t places, unsigned low, unsigned step, uint64_t k) {
    // A short line is held in registers: no load of it in the loop.
    char pieces[C > 0 ? 16 * C : 1] = {};
    if constexpr (C > 0) std::memcpy(pieces, line, size);
    std::size_t at0 = 0;
    if constexpr (One) at0 = at[0];
    for (uint64_t t = 0; t < k; ++t, low += step, dst += size) {
        if constexpr (C > 0) {
            std::memcpy(dst, pieces, sizeof pieces);
        } else {
            std::memcpy(dst, line, size);
        }
        if constexpr (One) {
            PutLow<M>(dst + at0, low);
        } else {
            for (std::size_t i = 0; i < places; ++i) PutLow<M>(dst + at[i], low);
        }
    }
}

using StampFn = void (*)(char*, const char*, std::size_t, const std::size_t*, std::size_t, unsigned,
                         unsigned, uint64_t);

// StampLines for C pieces (0 to 4), M low digits (1 to 4), one place or not.
template <int C, int M>
constexpr StampFn StampOf(bool one) {
    return one ? StampLines<C, M, true> : StampLines<C, M, false>;
}
template <int C>
constexpr StampFn StampOf(int m, bool one) {
    switch (m) {
    case 1: return StampOf<C, 1>(one);
    case 2: return StampOf<C, 2>(one);
    case 3: return StampOf<C, 3>(one);
    default: return StampOf<C, 4>(one);
    }
}
constexpr StampFn StampFor(int c, int m, bool one) {
    switch (c) {
    case 0: return StampOf<0>(m, one);
    case 1: return StampOf<1>(m, one);
    case 2: return StampOf<2>(m, one);
    case 3: return StampOf<3>(m, one);
    default: return StampOf<4>(m, one);
    }
}

// The line as fixed pieces of the template with the counters' places between
// them, kept ready with its line end. Each line is a copy of it with the
// digits that changed put in.
class Line {
public:
    // The inner counter (1 or 2) is the one that varies fastest.
    Line(const Plan& plan, int inner) : eol_(plan.eol), inner_(inner) {
        LineLayout layout = LayOut(plan);
        fixed_ = std::move(layout.fixed);
        kinds_ = std::move(layout.kinds);
    }

    // `lowDigits`: how many of the inner counter's last digits a run changes.
    void rebuild(const std::string& r1, const std::string& r2, int lowDigits) {
        text_.clear();
        offsets_[0].clear();
        offsets_[1].clear();
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            text_ += fixed_[i];
            offsets_[kinds_[i] - 1].push_back(text_.size());
            text_ += kinds_[i] == 1 ? r1 : r2;
        }
        text_ += fixed_.back();
        text_ += eol_;
        const std::size_t width = (inner_ == 1 ? r1 : r2).size();
        lowAt_.clear();
        for (std::size_t off : offsets_[inner_ - 1]) lowAt_.push_back(off + width - lowDigits);
        pieces_ = text_.size() <= 64 ? static_cast<int>((text_.size() + 15) / 16) : 0;
        stamp_ = StampFor(pieces_, lowDigits, lowAt_.size() == 1);
    }

    void patch(int kind, const std::string& r) {
        for (std::size_t off : offsets_[kind - 1]) std::memcpy(&text_[off], r.data(), r.size());
    }

    const std::string& text() const { return text_; }
    // The bytes stamp() writes for one line.
    std::size_t stampBytes() const { return pieces_ ? 16 * pieces_ : text_.size(); }

    // Writes `k` lines from `dst` on, the inner counter's low digits counting
    // from `low` by `step` without a carry. It needs room for k - 1 lines and
    // stampBytes() more.
    void stamp(char* dst, unsigned low, unsigned step, uint64_t k) const {
        stamp_(dst, text_.data(), text_.size(), lowAt_.data(), lowAt_.size(), low, step, k);
    }

    // Writes the line; a line longer than a report's worth of bytes goes in
    // pieces with a report between them. False when the user cancelled.
    bool emit(Writer& out, Ticker& ticker) const {
        const std::size_t n = text_.size();
        if (n <= Ticker::kEveryBytes) {
            out.write(text_);
            return ticker.line(n);
        }
        for (std::size_t at = 0;; at += Ticker::kEveryBytes) {
            const std::size_t piece = std::min(Ticker::kEveryBytes, n - at);
            out.write(text_.data() + at, piece);
            if (at + piece == n) return ticker.line(piece);
            if (!ticker.piece(piece)) return false;
        }
    }

private:
    std::string eol_;
    const int inner_;
    std::vector<std::string> fixed_;
    std::vector<int> kinds_;
    std::string text_;
    std::vector<std::size_t> offsets_[2];
    // Where the inner counter's low digits stand.
    std::vector<std::size_t> lowAt_;
    // 16-byte pieces of a short line, 0 for a longer one.
    int pieces_ = 0;
    StampFn stamp_ = nullptr;
};

}  // namespace

bool Generate(const Plan& plan, Writer& out, const Progress& progress) {
    // The inner counter varies fastest: the second when it is on, else the
    // first, and then the outer loop goes round once.
    const bool two = plan.second_on;
    const uint64_t outer = two ? plan.c1.count() : 1;
    const uint64_t inner = two ? plan.c2.count() : plan.c1.count();
    CounterDigits d1(plan.c1);
    CounterDigits d2(two ? plan.c2 : plan.c1);
    CounterDigits& di = two ? d2 : d1;
    const int kind = two ? 2 : 1;
    Line line(plan, kind);
    line.rebuild(d1.text(), d2.text(), di.lowDigits());
    Ticker ticker(progress, outer * inner);
    for (uint64_t i = 0; i < outer; ++i) {
        if (i > 0) {
            const bool same1 = d1.advance();
            const bool same2 = d2.reset();
            if (same1 && same2) {
                line.patch(1, d1.text());
                line.patch(2, d2.text());
            } else {
                line.rebuild(d1.text(), d2.text(), di.lowDigits());
            }
        }
        // Runs of lines that differ only in the inner counter's low digits go
        // out at once, straight into the writer's buffer.
        for (uint64_t j = 0;;) {
            const std::size_t size = line.text().size();
            const uint64_t run = di.run();
            uint64_t k = 1;
            if (run == 0 || size == 0 || size > Ticker::kEveryBytes) {
                if (!line.emit(out, ticker)) return false;
            } else {
                k = std::min({run, inner - j, ticker.linesBeforeReport(size)});
                const std::size_t need = line.stampBytes();
                if (out.room() >= need) {
                    k = std::min<uint64_t>(k, (out.room() - need) / size + 1);
                    line.stamp(out.reserve(need), di.low(), di.step(), k);
                    out.commit(k * size);
                } else {
                    // The line that fills the buffer up and goes on in the next.
                    k = 1;
                    out.write(line.text());
                }
                if (!ticker.lines(k, size)) return false;
            }
            j += k;
            if (j == inner) break;
            if (k < run) {
                di.skip(k);
                line.patch(kind, di.text());
            } else {
                if (k > 1) di.skip(k - 1);
                if (di.advance()) {
                    line.patch(kind, di.text());
                } else {
                    line.rebuild(d1.text(), d2.text(), di.lowDigits());
                }
            }
        }
    }
    return ticker.finish();
}

bool WriteFile(const Plan& plan, const std::string& path, const Progress& progress,
               const OutputOptions& options) {
    return WriteOutput(
        path, [&](Writer& out) { return Generate(plan, out, progress); }, options);
}

GenResult Gen(const GenSettings& s, const std::string& path, const ShowMessage& show,
              const std::function<void()>& onSuccess, const Progress& progress,
              const OutputOptions& options) {
    const std::optional<Plan> plan = Prepare(s, show, onSuccess);
    if (!plan) return GenResult::Refused;
    return WriteFile(*plan, path, progress, options) ? GenResult::Written : GenResult::Cancelled;
}

}  // namespace qv
