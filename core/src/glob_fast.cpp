// The fast writers of a range pattern: the same lines as the odometer of
// glob_odometer.cpp makes one by one (ExpandGlobPlain), written by three
// shortcuts where they apply, and line by line where none does.
// - The last groups' texts from a table: when the groups from some k on have
//   few enough combinations, and every place before the first of theirs shows
//   a group before k, each line is the rest of the line (the head, which
//   changes only when the groups before k move on) and one of the table's
//   texts. A short last group of any kind goes this way, and many short
//   groups at once. The head is the odometer's line, or made of the text
//   of the group before k (its value between the texts around it), or that
//   group counted in place.
// - A long last number or letter numeral counted in place: its digits (or
//   letters) in the line moved on by the step's digits, as long as the text
//   keeps its length and sign, the line copied out after each move; its
//   low digits, and those of its linked values, from a table.
// - A long last group of minutes stamped in place: a day's lines are its
//   first line with the hours and minutes changed.
// Proven equal to ExpandGlobPlain and to the plain reference in the tests
// and the fuzz target.
#include <algorithm>
#include <array>
#include <cstring>

#include "glob_odometer.h"
#include "quorvant/glob.h"

namespace qv {

namespace {

using detail::GlobOdometer;
using detail::Ticker;
using u128 = unsigned __int128;
using i128 = __int128;

// Lines longer than this go line by line.
constexpr std::size_t kMaxLine = 1 << 16;
// Bytes copied past the end of a piece by CopyPieces: every buffer it reads
// or writes has this room after its text.
constexpr std::size_t kSlack = 16;

// Copies `n` bytes in 16-byte pieces: up to 15 bytes more are read from
// `src` and written at `dst`.
inline void CopyPieces(char* dst, const char* src, std::size_t n) {
    for (std::size_t k = 0; k < n; k += 16) std::memcpy(dst + k, src + k, 16);
}

// The texts of the ends of the lines (from the first place of group k on,
// with the line end) for every combination of the groups from k on.
class TailTable {
public:
    // The first group of the largest table that suits the pattern, SIZE_MAX
    // when none does. x shows every group's first value.
    static std::size_t Choose(const GlobPattern& g, const GlobOdometer& x) {
        const auto& groups = g.groups();
        const auto& pieces = g.pieces();
        const detail::GlobTuning& tuning = detail::GlobTuningNow();
        std::size_t best = SIZE_MAX;
        uint64_t count = 1;
        std::vector<std::size_t> longest(pieces.size(), 0);
        for (std::size_t k = groups.size(); k > 0;) {
            --k;
            if (groups[k].count > tuning.tableLines / count) break;
            count *= groups[k].count;
            // The first piece showing a group from k on, and no group before
            // k shown after it.
            std::size_t first = pieces.size();
            for (std::size_t j = k; j < groups.size(); ++j) {
                if (!x.places(j).empty()) first = std::min(first, x.places(j).front());
            }
            bool after = false;
            for (std::size_t p = first; p < pieces.size() && !after; ++p)
                after = !pieces[p].fixed && pieces[p].group < k;
            if (after) continue;
            // The longest a line's end can be: its fixed texts and the
            // longest value at each place.
            std::size_t tail = x.line().size() - x.at(first);
            for (std::size_t p = first; p < pieces.size(); ++p) {
                if (pieces[p].fixed) continue;
                if (longest[p] == 0) longest[p] = g.longestPiece(pieces[p]);
                tail += longest[p] - x.shown(p).size();
            }
            if (tail > kMaxLine || count * tail > tuning.tableBytes) break;
            best = k;
        }
        return best;
    }

    // Reads every combination of the groups from k on through x, which
    // ends showing their first values again.
    TailTable(const GlobPattern& g, GlobOdometer& x, std::size_t k) : first_(k) {
        const auto& pieces = g.pieces();
        piece_ = pieces.size();
        for (std::size_t j = k; j < g.groups().size(); ++j) {
            if (!x.places(j).empty()) piece_ = std::min(piece_, x.places(j).front());
        }
        do {
            const std::size_t from = x.at(piece_);
            offsets_.push_back(store_.size());
            store_.append(x.line(), from, std::string::npos);
            longest_ = std::max(longest_, x.line().size() - from);
        } while (x.step(k));
        offsets_.push_back(store_.size());
        store_.append(kSlack, '\0');
    }

    // Writes the lines of one combination of the groups before the table's,
    // the one x shows. False when stopped.
    bool write(GlobOdometer& x, Writer& out, Ticker& reporter) {
        const std::size_t headSize = x.at(piece_);
        const std::size_t most = headSize + longest_;
        if (most > kMaxLine) {
            // Line by line.
            do {
                if (!detail::EmitLine(x.line(), out, reporter)) return false;
            } while (x.step(first_));
            return true;
        }
        if (head_.size() < headSize + kSlack) head_.resize(headSize + kSlack);
        std::memcpy(head_.data(), x.line().data(), headSize);
        return writeWith(head_.data(), headSize, out, reporter);
    }

    // The first piece the table holds: the head is the line before it.
    std::size_t piece() const { return piece_; }
    // Whether writeWith takes a head of `headSize` bytes.
    bool takes(std::size_t headSize) const { return headSize + longest_ <= kMaxLine; }
    // Writes the table's lines after `head` (with kSlack bytes of room after
    // it), no more than kMaxLine bytes each. False when stopped.
    bool writeWith(const char* head, std::size_t headSize, Writer& out, Ticker& reporter) const {
        const std::size_t most = headSize + longest_;
        const uint64_t count = offsets_.size() - 1;
        const char* const store = store_.data();
        for (uint64_t i = 0; i < count;) {
            if (out.room() < most + kSlack) out.flush();
            if (out.room() < most + kSlack) {
                // A buffer smaller than a line: one line at a time.
                const std::size_t n = offsets_[i + 1] - offsets_[i];
                out.write(head, headSize);
                out.write(store + offsets_[i], n);
                ++i;
                if (!reporter.lines(1, headSize + n)) return false;
                continue;
            }
            // (Without a division when the rest of the table fits, as it
            // mostly does for a short one.)
            uint64_t k = count - i;
            if (k > reporter.linesLeft() || k * most > reporter.bytesLeft() || k * most + kSlack > out.room()) {
                k = std::min({k, reporter.linesBeforeReport(most),
                              static_cast<uint64_t>((out.room() - kSlack) / most)});
            }
            char* const begin = out.reserve(most + kSlack);
            char* dst = begin;
            const std::size_t* const offsets = offsets_.data() + i;
            // (A short head and short texts, the commonest, by copies of a
            // size known here.)
            if (longest_ <= 16 && headSize <= 16) {
                dst = Lines<1>(dst, head, headSize, store, offsets, k);
            } else if (longest_ <= 16 && headSize <= 32) {
                dst = Lines<2>(dst, head, headSize, store, offsets, k);
            } else {
                dst = Lines<0>(dst, head, headSize, store, offsets, k);
            }
            out.commit(static_cast<std::size_t>(dst - begin));
            i += k;
            if (!reporter.linesOf(k, static_cast<std::size_t>(dst - begin))) return false;
        }
        return true;
    }

private:
    // k lines into dst, `head` and the texts from offsets[0] on; H: the 16
    // bytes pieces of the head, the texts one each (0: any number). Returns
    // where the lines end.
    template <std::size_t H>
    static char* Lines(char* dst, const char* head, std::size_t headSize, const char* store,
                       const std::size_t* offsets, uint64_t k) {
        for (uint64_t t = 0; t < k; ++t) {
            const std::size_t n = offsets[t + 1] - offsets[t];
            if constexpr (H == 0) {
                CopyPieces(dst, head, headSize);
                CopyPieces(dst + headSize, store + offsets[t], n);
            } else {
                std::memcpy(dst, head, 16 * H);
                std::memcpy(dst + headSize, store + offsets[t], 16);
            }
            dst += headSize + n;
        }
        return dst;
    }

    const std::size_t first_;
    std::size_t piece_ = 0;  // the first piece the table holds
    std::string store_;
    std::vector<std::size_t> offsets_;
    std::size_t longest_ = 0;
    std::string head_;
};

// A long last number (in any radix) or letter numeral, counted in place in
// the line: its text as `size` digits of a radix, the least significant
// last, moved on by the step's digits.
class CountedInPlace {
public:
    // A run of digits in the line counted by a step.
    struct Digits {
        std::size_t at = 0, skip = 0, size = 0;
        bool up = true;
        u128 step = 1;
        std::vector<unsigned> stepDigits;
        std::size_t lowest = 0;
    };
    // A linked value of the group: its piece, and its digits in a run.
    struct Extra {
        std::size_t piece;
        i128 factor, offset;
        Digits digits{};
    };
    static bool Suits(const GlobPattern& g, std::size_t k) {
        const GlobPattern::Group& group = g.groups()[k];
        // (Shown somewhere, every place the same text: no linked value. A
        // counter's pattern may show a group nowhere.)
        bool shown = false;
        for (const GlobPattern::Piece& p : g.pieces()) shown = shown || (!p.fixed && p.group == k);
        if (!shown) return false;
        // A linked value is counted in place too, by its own step; a quoted
        // place is not.
        bool plainPlace = false;
        for (const GlobPattern::Piece& p : g.pieces()) {
            if (p.fixed || p.group != k) continue;
            if (p.quoted || (p.linked && group.radix != 10)) return false;
            plainPlace = plainPlace || !p.own();
        }
        if (!plainPlace) return false;
        // (A counter's zeros before a minus are no digits.)
        if (group.padsSign && group.start < 0) return false;
        return group.kind == GlobPattern::Group::Number || group.kind == GlobPattern::Group::Letters ||
               group.kind == GlobPattern::Group::List;
    }

    // Group k counted in place.
    CountedInPlace(const GlobPattern& g, std::size_t k) : g_(g), k_(k), group_(g.groups()[k_]) {
        const bool letters = group_.kind == GlobPattern::Group::Letters;
        radix_ = letters ? 26 : group_.radix;
        const char* const digits =
            letters ? (group_.upper ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "abcdefghijklmnopqrstuvwxyz")
                    : (group_.upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                    : "0123456789abcdefghijklmnopqrstuvwxyz");
        std::memcpy(digit_, digits, radix_);
        for (unsigned d = 0; d < radix_; ++d) value_[static_cast<unsigned char>(digits[d])] = d;
        for (std::size_t p = 0; p < g.pieces().size(); ++p) {
            const GlobPattern::Piece& piece = g.pieces()[p];
            if (!piece.fixed && piece.group == k_ && piece.linked) extras_.push_back({p, piece.factor, piece.offset});
        }
        use(0);
    }

    // The run of numbers around value i (a list's item) and what its step
    // makes of the digits.
    void use(uint64_t i) {
        if (i >= seg_.from && i < seg_.to) return;
        const i128 before = seg_.step;
        seg_ = g_.numberRun(k_, i);
        if (seg_.step == before && !stepDigits_.empty()) return;
        step_ = static_cast<u128>(seg_.step < 0 ? -seg_.step : seg_.step);
        stepDigits_.clear();
        lowest_ = 0;
        for (u128 s = step_; s > 0; s /= radix_) stepDigits_.push_back(static_cast<unsigned>(s % radix_));
        while (stepDigits_[lowest_] == 0) ++lowest_;
        // The texts of the low digits, for a step below their radix power
        // (the linked values' steps too): each line takes its low digits
        // from here, the digits above them move on only when the low ones
        // come round.
        u128 most = step_;
        for (const Extra& e : extras_) {
            const u128 factor = static_cast<u128>(e.factor < 0 ? -e.factor : e.factor);
            most = std::max(most, step_ > (u128{1} << 64) / factor ? u128{1} << 64 : step_ * factor);
        }
        uint64_t power = radix_;
        std::size_t lowDigits = 1;
        while (lowDigits < 2 || power <= most) {
            if (power > (1u << 16) / radix_ || lowDigits == 4) break;
            power *= radix_;
            ++lowDigits;
        }
        lowDigits_ = 0;
        if (power > most && lowDigits <= 4) {
            lowDigits_ = lowDigits;
            lowPower_ = power;
            table_.resize(power * lowDigits);
            for (uint64_t v = 0; v < power; ++v) {
                uint64_t m = v;
                for (std::size_t d = lowDigits; d > 0; --d, m /= radix_) table_[v * lowDigits + d - 1] = digit_[m % radix_];
            }
        }
    }

    // Writes the lines of the last group's values from the one x shows to
    // its last; x then shows the last. False when stopped.
    bool write(GlobOdometer& x, Writer& out, Ticker& reporter) {
        for (uint64_t i = x.index(k_);;) {
            const std::string& line = x.line();
            const uint64_t run = line.size() <= kMaxLine ? runFrom(x) : 1;
            if (run <= 1) {
                if (!detail::EmitLine(line, out, reporter)) return false;
            } else if (!writeRun(x, run, out, reporter)) {
                return false;
            }
            i += run;
            if (i >= group_.count) return true;
            x.set(k_, i);
        }
    }

    // How many values from the one x shows on keep the text's length and
    // sign (at least 1), at every place (a linked value's too); sets size_,
    // at_ and up_ for them, and the linked values' digits.
    uint64_t runFrom(const GlobOdometer& x) {
        use(x.index(k_));
        const bool letters = group_.kind == GlobPattern::Group::Letters;
        const i128 v = seg_.start + static_cast<i128>(x.index(k_) - seg_.from) * seg_.step;
        Digits own;
        own.stepDigits = std::move(stepDigits_);
        own.lowest = lowest_;
        u128 run = Measure(x.text(k_), v, seg_.step, seg_.width, letters, own);
        stepDigits_ = std::move(own.stepDigits);
        size_ = own.size;
        up_ = own.up;
        if (run <= 1) return 1;
        at_.clear();
        for (std::size_t p : x.places(k_)) {
            if (!g_.pieces()[p].linked) at_.push_back(x.at(p) + own.skip);
        }
        for (Extra& e : extras_) {
            const i128 step = seg_.step * e.factor;
            e.digits.step = static_cast<u128>(step < 0 ? -step : step);
            e.digits.stepDigits.clear();
            for (u128 d = e.digits.step; d > 0; d /= radix_) e.digits.stepDigits.push_back(static_cast<unsigned>(d % radix_));
            e.digits.lowest = 0;
            while (e.digits.stepDigits[e.digits.lowest] == 0) ++e.digits.lowest;
            const GlobPattern::Piece& piece = g_.pieces()[e.piece];
            run = std::min(run, Measure(x.shown(e.piece), v * e.factor + e.offset, step, piece.width, false, e.digits));
            if (run <= 1) return 1;
            e.digits.at = x.at(e.piece) + e.digits.skip;
        }
        const uint64_t left = seg_.to - x.index(k_);
        return run < left ? static_cast<uint64_t>(run) : left;
    }

    // Of a text `t` showing the value v that moves by `step` at `width`: how
    // many values from it on keep its length and sign (at least 1), and its
    // digits' count, direction and where they start in it (after a minus).
    u128 Measure(std::string_view t, i128 v, i128 step, int width, bool letters, Digits& d) const {
        const bool minus = !letters && v < 0;
        d.skip = minus ? 1 : 0;
        d.size = t.size() - d.skip;
        if (d.size == 0 || d.size > 100) return 1;
        // The magnitude as the digits show it (a letter numeral: a...a is 0).
        u128 m = 0;
        for (std::size_t k = d.skip; k < t.size(); ++k) m = m * radix_ + value_[static_cast<unsigned char>(t[k])];
        // The most the digits hold, saturated.
        u128 top = 1;
        u128 below = 1;  // radix^(size - 1)
        for (std::size_t k = 0; k < d.size; ++k) {
            if (k + 1 == d.size) below = top;
            top = top > (~u128{0} >> 8) ? ~u128{0} >> 8 : top * radix_;
        }
        top -= 1;
        d.up = letters ? step > 0 : (v >= 0) == (step > 0);
        u128 room;
        if (d.up) {
            room = top - m;
        } else {
            // Down to the fewest the text shows as many digits for: a number
            // keeps its leading digit unless the width pads it, and a
            // negative one never reaches 0.
            u128 lowest = 0;
            if (!letters && d.size > std::max<std::size_t>(1, static_cast<std::size_t>(width))) lowest = below;
            if (minus) lowest = std::max<u128>(lowest, 1);
            if (m < lowest) return 1;
            room = m - lowest;
        }
        const u128 magnitude = static_cast<u128>(step < 0 ? -step : step);
        return room / magnitude + 1;
    }

    // The digits at line[at] moved on by the step.
    // (Never past the digits: after a run's last line they may show
    // anything, the next run starts from the line again.)
    void move(char* digits) const { MoveDigits(digits, size_, up_, stepDigits_, lowest_); }
    void MoveDigits(char* digits, std::size_t size, bool up, const std::vector<unsigned>& stepDigits,
                    std::size_t lowest) const {
        if (lowest >= size) return;
        char* d = digits + size - 1 - lowest;
        unsigned carry = 0;
        const std::size_t n = std::min(stepDigits.size(), size);
        if (up) {
            for (std::size_t j = lowest; (j < n || carry != 0) && j < size; ++j, --d) {
                unsigned s = value_[static_cast<unsigned char>(*d)] + carry + (j < n ? stepDigits[j] : 0);
                carry = s >= radix_;
                if (carry) s -= radix_;
                *d = digit_[s];
            }
        } else {
            for (std::size_t j = lowest; (j < n || carry != 0) && j < size; ++j, --d) {
                const unsigned take = carry + (j < n ? stepDigits[j] : 0);
                unsigned s = value_[static_cast<unsigned char>(*d)];
                carry = s < take;
                s = s + (carry ? radix_ : 0) - take;
                *d = digit_[s];
            }
        }
    }
    // The linked values in `line` moved on by their steps.
    void moveExtras(char* line) const {
        for (const Extra& e : extras_)
            MoveDigits(line + e.digits.at, e.digits.size, e.digits.up, e.digits.stepDigits, e.digits.lowest);
    }

    // The group's text at every place in `line` (a copy of x's line, or of
    // its head) moved on by the step, within the run runFrom measured.
    void moveAll(char* line) const {
        move(line + at_.front());
        for (std::size_t p = 1; p < at_.size(); ++p) std::memcpy(line + at_[p], line + at_.front(), size_);
        moveExtras(line);
    }

private:
    // The low digits of one run of digits in the line (a place of the
    // group, or a linked value), stamped from the table line after line:
    // where they stand, how many digits stand before them, their value
    // and what a line adds to it (a step down wraps round as an unsigned
    // number).
    struct Stamp {
        std::size_t at, high;
        uint64_t low, delta;
        bool up;
    };

    // The stamps of the run runFrom measured, read from `line`; false when
    // some digits cannot be stamped (fewer than the table's, or a linked
    // value's step past it).
    bool stampsFor(const char* line) {
        stamps_.clear();
        const auto add = [&](std::size_t at, std::size_t size, u128 step, bool up) {
            if (size < lowDigits_ || step >= lowPower_) return false;
            Stamp s{at + size - lowDigits_, size - lowDigits_, 0, 0, up};
            for (std::size_t d = 0; d < lowDigits_; ++d)
                s.low = s.low * radix_ + value_[static_cast<unsigned char>(line[s.at + d])];
            s.delta = up ? static_cast<uint64_t>(step) : 0 - static_cast<uint64_t>(step);
            stamps_.push_back(s);
            return true;
        };
        for (std::size_t at : at_) {
            if (!add(at, size_, step_, up_)) return false;
        }
        for (const Extra& e : extras_) {
            if (!add(e.digits.at, e.digits.size, e.digits.step, e.digits.up)) return false;
        }
        return true;
    }

    // The stamps' low digits written back into `line`.
    void unstamp(char* line) const {
        for (const Stamp& s : stamps_) std::memcpy(line + s.at, table_.data() + s.low * lowDigits_, lowDigits_);
    }

    // k lines into dst, every stamp's low D digits from the table; N
    // stamps (0: any number).
    template <std::size_t D, std::size_t N>
    void stampMany(char* dst, char* line, std::size_t size, uint64_t k) {
        const char* const table = table_.data();
        const uint64_t power = lowPower_;
        // (A count known here keeps the stamps in registers.)
        std::array<Stamp, N != 0 ? N : 1> local;
        if constexpr (N != 0) std::copy_n(stamps_.data(), N, local.data());
        Stamp* const stamps = N != 0 ? local.data() : stamps_.data();
        const std::size_t n = N != 0 ? N : stamps_.size();
        while (k > 0) {
            // The lines before the first of the low digits come round.
            uint64_t lines = k;
            for (std::size_t j = 0; j < n; ++j) {
                const Stamp& s = stamps[j];
                const uint64_t step = s.up ? s.delta : 0 - s.delta;
                lines = std::min(lines, s.up ? (power - s.low + step - 1) / step : s.low / step + 1);
            }
            k -= lines;
            for (uint64_t t = 0; t < lines; ++t, dst += size) {
                CopyPieces(dst, line, size);
                for (std::size_t j = 0; j < n; ++j) {
                    std::memcpy(dst + stamps[j].at, table + stamps[j].low * D, D);
                    stamps[j].low += stamps[j].delta;
                }
            }
            for (std::size_t j = 0; j < n; ++j) {
                Stamp& s = stamps[j];
                if (s.low < power) continue;
                s.low = s.up ? s.low - power : s.low + power;
                BumpDigits(line + s.at - s.high, s.high, s.up);
            }
        }
        if constexpr (N != 0) std::copy_n(local.data(), N, stamps_.data());
    }

    // The `size` digits at `d` moved on by one, up or down.
    void BumpDigits(char* d, std::size_t size, bool up) const {
        for (d += size; size > 0; --size) {
            --d;
            unsigned v = value_[static_cast<unsigned char>(*d)];
            if (up) {
                if (++v < radix_) {
                    *d = digit_[v];
                    return;
                }
                *d = digit_[0];
            } else {
                if (v > 0) {
                    *d = digit_[v - 1];
                    return;
                }
                *d = digit_[radix_ - 1];
            }
        }
    }

    bool writeRun(GlobOdometer& x, uint64_t run, Writer& out, Ticker& reporter) {
        line_.assign(x.line());
        const std::size_t size = line_.size();
        line_.append(kSlack, '\0');
        char* const line = line_.data();
        char* const first = line + at_.front();
        // Whether the digits go by the table, and whether the line's low
        // digits are stale and the stamps hold them.
        const bool stamped = lowDigits_ != 0 && stampsFor(line);
        bool tabled = false;
        for (uint64_t i = 0; i < run;) {
            if (out.room() < size + kSlack) out.flush();
            uint64_t k = 1;
            if (out.room() < size + kSlack) {
                if (tabled) {
                    unstamp(line);
                    tabled = false;
                }
                out.write(line, size);
                moveAll(line);
            } else {
                k = std::min({run - i, reporter.linesBeforeReport(size),
                              static_cast<uint64_t>((out.room() - kSlack) / size)});
                char* dst = out.reserve(size + kSlack);
                if (stamped) {
                    if (!tabled) {
                        // (Read again: the line moved on line by line.)
                        stampsFor(line);
                        tabled = true;
                    }
                    // (One number, and a number with one linked value, the
                    // commonest, apart.)
                    const std::size_t n = stamps_.size() <= 2 ? stamps_.size() : 0;
                    switch (lowDigits_ * 3 + n) {
                    case 3: stampMany<1, 0>(dst, line, size, k); break;
                    case 4: stampMany<1, 1>(dst, line, size, k); break;
                    case 5: stampMany<1, 2>(dst, line, size, k); break;
                    case 6: stampMany<2, 0>(dst, line, size, k); break;
                    case 7: stampMany<2, 1>(dst, line, size, k); break;
                    case 8: stampMany<2, 2>(dst, line, size, k); break;
                    case 9: stampMany<3, 0>(dst, line, size, k); break;
                    case 10: stampMany<3, 1>(dst, line, size, k); break;
                    case 11: stampMany<3, 2>(dst, line, size, k); break;
                    case 12: stampMany<4, 0>(dst, line, size, k); break;
                    case 13: stampMany<4, 1>(dst, line, size, k); break;
                    default: stampMany<4, 2>(dst, line, size, k); break;
                    }
                } else if (at_.size() == 1 && extras_.empty()) {
                    for (uint64_t t = 0; t < k; ++t, dst += size) {
                        CopyPieces(dst, line, size);
                        move(first);
                    }
                } else {
                    for (uint64_t t = 0; t < k; ++t, dst += size) {
                        CopyPieces(dst, line, size);
                        moveAll(line);
                    }
                }
                out.commit(k * size);
            }
            i += k;
            if (!reporter.lines(k, size)) return false;
        }
        return true;
    }

    std::vector<Extra> extras_;
    const GlobPattern& g_;
    const std::size_t k_;
    const GlobPattern::Group& group_;
    GlobPattern::NumberRun seg_{0, 0, 1, 0, 0};  // (none yet)
    unsigned radix_ = 10;
    char digit_[36] = {};
    unsigned value_[256] = {};
    u128 step_ = 1;
    std::vector<unsigned> stepDigits_;  // the least significant first
    std::size_t lowest_ = 0;            // the first of them that is not 0
    // Of the current run: the digits' count, whether the magnitude grows,
    // where the digits stand in the line.
    std::size_t size_ = 0;
    bool up_ = true;
    // The low digits' texts: lowPower_ of them, lowDigits_ each (0: none).
    std::size_t lowDigits_ = 0;
    uint64_t lowPower_ = 0;
    std::string table_;
    std::vector<std::size_t> at_;
    std::vector<Stamp> stamps_;
    std::string line_;
};

// A long last group of minutes, its hours and minutes stamped in place:
// the values of one day differ only there, so a day's lines are its first
// line with those digits changed.
class TimeInPlace {
public:
    static bool Suits(const GlobPattern& g, std::size_t k) {
        const GlobPattern::Group& group = g.groups()[k];
        if (group.kind != GlobPattern::Group::Date || group.unit != GlobPattern::Group::Minutes) return false;
        // (A step of a day or more makes one line a day.)
        if (group.step <= -1440 || group.step >= 1440) return false;
        bool shown = false;
        for (const GlobPattern::Piece& p : g.pieces()) {
            if (p.fixed || p.group != k) continue;
            if (p.own()) return false;
            shown = true;
        }
        return shown && !g.timeDigits(k).empty();
    }

    TimeInPlace(const GlobPattern& g, std::size_t k)
        : k_(k), group_(g.groups()[k]), digits_(g.timeDigits(k)) {}

    // Writes the lines of the group's values from the one x shows to its
    // last; x then shows the last. False when stopped.
    bool write(GlobOdometer& x, Writer& out, Ticker& reporter) {
        const int64_t step = static_cast<int64_t>(group_.step);
        for (uint64_t i = x.index(k_);;) {
            // The values left in the day.
            const int64_t minute =
                static_cast<int64_t>(group_.start + static_cast<__int128>(i) * group_.step) % 1440;
            uint64_t run = static_cast<uint64_t>(step > 0 ? (1439 - minute) / step : minute / -step) + 1;
            run = std::min(run, group_.count - i);
            if (run <= 1 || x.line().size() > kMaxLine) {
                run = 1;
                if (!detail::EmitLine(x.line(), out, reporter)) return false;
            } else if (!writeRun(x, minute, run, out, reporter)) {
                return false;
            }
            i += run;
            if (i >= group_.count) return true;
            x.set(k_, i);
        }
    }

private:
    // The hours of `minute` (of the day) into `line`, and its minutes when
    // `minutes`.
    void stamp(char* line, int64_t minute, bool minutes) const {
        const char* const hour = &detail::kPairs[2 * static_cast<std::size_t>(minute / 60)];
        for (std::size_t at : hours_) std::memcpy(line + at, hour, 2);
        if (!minutes) return;
        const char* const min = &detail::kPairs[2 * static_cast<std::size_t>(minute % 60)];
        for (std::size_t at : minutes_) std::memcpy(line + at, min, 2);
    }

    // k lines of `size` bytes into dst from `line`, from `minute` on: the
    // hours stamped in the line when they change, the minutes in each
    // line written.
    void stampLines(char* dst, char* line, std::size_t size, uint64_t k, int64_t step, int64_t minute) const {
        while (k > 0) {
            stamp(line, minute, false);
            // The lines before the hour changes.
            int64_t m = minute % 60;
            uint64_t n = static_cast<uint64_t>(step > 0 ? (59 - m) / step : m / -step) + 1;
            n = std::min(n, k);
            k -= n;
            minute += static_cast<int64_t>(n) * step;
            if (minutes_.size() == 1) {
                const std::size_t at = minutes_.front();
                for (uint64_t t = 0; t < n; ++t, dst += size, m += step) {
                    CopyPieces(dst, line, size);
                    std::memcpy(dst + at, &detail::kPairs[2 * static_cast<std::size_t>(m)], 2);
                }
            } else {
                for (uint64_t t = 0; t < n; ++t, dst += size, m += step) {
                    CopyPieces(dst, line, size);
                    for (std::size_t at : minutes_)
                        std::memcpy(dst + at, &detail::kPairs[2 * static_cast<std::size_t>(m)], 2);
                }
            }
        }
    }

    // `run` lines of one day from the one x shows (at `minute`) on.
    bool writeRun(const GlobOdometer& x, int64_t minute, uint64_t run, Writer& out, Ticker& reporter) {
        line_.assign(x.line());
        const std::size_t size = line_.size();
        line_.append(kSlack, '\0');
        char* const line = line_.data();
        hours_.clear();
        minutes_.clear();
        for (std::size_t p : x.places(k_)) {
            for (const GlobPattern::TimeDigits& d : digits_) (d.hour ? hours_ : minutes_).push_back(x.at(p) + d.at);
        }
        const int64_t step = static_cast<int64_t>(group_.step);
        for (uint64_t i = 0; i < run;) {
            if (out.room() < size + kSlack) out.flush();
            uint64_t k = 1;
            if (out.room() < size + kSlack) {
                // A buffer smaller than a line: one line at a time.
                stamp(line, minute, true);
                out.write(line, size);
            } else {
                k = std::min({run - i, reporter.linesBeforeReport(size),
                              static_cast<uint64_t>((out.room() - kSlack) / size)});
                stampLines(out.reserve(size + kSlack), line, size, k, step, minute);
                out.commit(k * size);
            }
            minute += static_cast<int64_t>(k) * step;
            i += k;
            if (!reporter.lines(k, size)) return false;
        }
        return true;
    }

    const std::size_t k_;
    const GlobPattern::Group& group_;
    const std::vector<GlobPattern::TimeDigits> digits_;  // in the group's text
    std::vector<std::size_t> hours_, minutes_;           // in the line
    std::string line_;
};

}  // namespace

bool ExpandGlob(const GlobPattern& pattern, const std::string& eol, Writer& out,
                const Progress& progress) {
    Ticker reporter(progress, pattern.lines());
    GlobOdometer x(pattern, eol);
    const std::size_t groups = pattern.groups().size();
    if (groups == 0) return detail::EmitLine(x.line(), out, reporter) && reporter.finish();
    const std::size_t first = TailTable::Choose(pattern, x);
    if (first != SIZE_MAX && first > 0 && CountedInPlace::Suits(pattern, first - 1)) {
        // The table's lines after a number counted in place in the head.
        TailTable tails(pattern, x, first);
        CountedInPlace outer(pattern, first - 1);
        const uint64_t count = pattern.groups()[first - 1].count;
        std::string head;
        for (;;) {
            const std::size_t headSize = x.at(tails.piece());
            const uint64_t run = x.line().size() <= kMaxLine ? outer.runFrom(x) : 1;
            if (run <= 1) {
                if (!tails.write(x, out, reporter)) return false;
            } else {
                head.assign(x.line(), 0, headSize);
                head.append(kSlack, '\0');
                for (uint64_t r = 0; r < run; ++r) {
                    if (!tails.writeWith(head.data(), headSize, out, reporter)) return false;
                    if (r + 1 < run) outer.moveAll(head.data());
                }
            }
            // (After its last value the number is set to it, so that the
            // carry moves the groups before it on.)
            const uint64_t i = x.index(first - 1) + run;
            if (i < count) {
                x.set(first - 1, i);
            } else {
                x.set(first - 1, count - 1);
                if (!x.carry(first)) break;
            }
        }
    } else if (first != SIZE_MAX && first > 0 && x.places(first - 1).size() == 1 &&
               !pattern.pieces()[x.places(first - 1).front()].own()) {
        // The table's lines after heads made of the text of the group before
        // it, value after value (the groups before that one stand still).
        TailTable tails(pattern, x, first);
        const std::size_t k = first - 1, place = x.places(k).front();
        const uint64_t count = pattern.groups()[k].count;
        // The head: the text before the group's place, its value, and the
        // text after it, with room for CopyPieces after them.
        std::string head, value, after;
        for (;;) {
            const std::size_t before = x.at(place);
            head.assign(x.line(), 0, before);
            after.assign(x.line(), x.at(place + 1), x.at(tails.piece()) - x.at(place + 1));
            for (uint64_t i = x.index(k); i < count; ++i) {
                value.clear();
                pattern.appendValue(k, i, value);
                const std::size_t headSize = before + value.size() + after.size();
                if (!tails.takes(headSize)) {
                    x.set(k, i);
                    if (!tails.write(x, out, reporter)) return false;
                    continue;
                }
                if (head.size() < headSize + kSlack) head.resize(headSize + kSlack);
                std::memcpy(head.data() + before, value.data(), value.size());
                std::memcpy(head.data() + before + value.size(), after.data(), after.size());
                if (!tails.writeWith(head.data(), headSize, out, reporter)) return false;
            }
            x.set(k, count - 1);
            if (!x.carry(first)) break;
        }
    } else if (first != SIZE_MAX) {
        TailTable tails(pattern, x, first);
        do {
            if (!tails.write(x, out, reporter)) return false;
        } while (x.carry(first));
    } else if (CountedInPlace::Suits(pattern, groups - 1)) {
        CountedInPlace counted(pattern, groups - 1);
        do {
            if (!counted.write(x, out, reporter)) return false;
        } while (x.carry(groups - 1));
    } else if (TimeInPlace::Suits(pattern, groups - 1)) {
        TimeInPlace stamped(pattern, groups - 1);
        do {
            if (!stamped.write(x, out, reporter)) return false;
        } while (x.carry(groups - 1));
    } else {
        do {
            if (!detail::EmitLine(x.line(), out, reporter)) return false;
        } while (x.step(0));
    }
    return reporter.finish();
}

bool WriteGlobFile(const GlobPattern& pattern, const std::string& eol, const std::string& path,
                   const Progress& progress, const OutputOptions& options) {
    return WriteOutput(
        path, [&](Writer& out) { return ExpandGlob(pattern, eol, out, progress); }, options);
}

}  // namespace qv
