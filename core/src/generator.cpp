#include "quorvant/generator.h"

#include <algorithm>
#include <vector>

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

namespace {

// Counts the lines and bytes written and reports them at least every
// kEveryLines lines and every kEveryBytes bytes, and once at the end, so a
// cancel is seen in time whatever the length of a line.
class Ticker {
public:
    static constexpr std::size_t kEveryBytes = std::size_t{1} << 20;

    Ticker(const Progress& progress, uint64_t total) : progress_(progress), total_(total) {}
    // After each line of `bytes` bytes; false when the user cancelled.
    bool line(std::size_t bytes) {
        ++done_;
        bytes_ += bytes;
        return (--untilReport_ != 0 && bytes_ < kEveryBytes) || report();
    }
    // After a piece of a line too long to be written at once.
    bool piece(std::size_t bytes) {
        bytes_ += bytes;
        return bytes_ < kEveryBytes || report();
    }
    bool finish() { return !progress_ || progress_(done_, total_); }

private:
    static constexpr uint64_t kEveryLines = 1 << 16;
    bool report() {
        untilReport_ = kEveryLines;
        bytes_ = 0;
        return finish();
    }
    const Progress& progress_;
    const uint64_t total_;
    uint64_t done_ = 0;
    uint64_t untilReport_ = kEveryLines;
    std::size_t bytes_ = 0;
};

// A counter's rendered digits, moved on by adding the step's decimal text in
// place; only a carry past the leftmost digit makes a new rendering.
class Digits {
public:
    explicit Digits(const Counter& c)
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

private:
    std::string text_;
    const std::string start_;
    const std::string step_;
    const Counter& c_;
    int64_t value_ = 0;
};

// The line as fixed pieces of the template with the counters' places between
// them, kept ready with its line end so that each line is one copy.
class Line {
public:
    Line(const Plan& plan) : eol_(plan.eol) {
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
        std::size_t from = 0;
        for (const Place& p : places) {
            fixed_.push_back(url.substr(from, p.at - from));
            kinds_.push_back(p.kind);
            from = p.at + p.width;
        }
        fixed_.push_back(url.substr(from));
    }

    void rebuild(const std::string& r1, const std::string& r2) {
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
    }

    void patch(int kind, const std::string& r) {
        for (std::size_t off : offsets_[kind - 1]) std::memcpy(&text_[off], r.data(), r.size());
    }

    // Writes the line; a line longer than a report's worth of bytes goes in
    // pieces with a report between them. False when the user cancelled.
    bool emit(Writer& out, Ticker& ticker) const {
        const std::size_t n = text_.size();
        if (n <= Ticker::kEveryBytes) {
            if (char* p = out.reserve(n)) {
                std::memcpy(p, text_.data(), n);
                out.commit(n);
            } else {
                out.write(text_);
            }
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
    std::vector<std::string> fixed_;
    std::vector<int> kinds_;
    std::string text_;
    std::vector<std::size_t> offsets_[2];
};

}  // namespace

bool Generate(const Plan& plan, Writer& out, const Progress& progress) {
    const uint64_t n1 = plan.c1.count();
    const uint64_t n2 = plan.second_on ? plan.c2.count() : 1;
    const uint64_t total = n1 * n2;
    Digits d1(plan.c1);
    Digits d2(plan.second_on ? plan.c2 : plan.c1);
    Line line(plan);
    line.rebuild(d1.text(), d2.text());
    Ticker ticker(progress, total);
    for (uint64_t i = 0; i < n1; ++i) {
        if (i > 0) {
            const bool same1 = d1.advance();
            const bool same2 = !plan.second_on || d2.reset();
            if (same1 && same2) {
                line.patch(1, d1.text());
                if (plan.second_on) line.patch(2, d2.text());
            } else {
                line.rebuild(d1.text(), d2.text());
            }
        }
        for (uint64_t j = 0; j < n2; ++j) {
            if (j > 0) {
                if (d2.advance()) {
                    line.patch(2, d2.text());
                } else {
                    line.rebuild(d1.text(), d2.text());
                }
            }
            if (!line.emit(out, ticker)) return false;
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
