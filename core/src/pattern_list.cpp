#include "pattern_list.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "glob_odometer.h"
#include "list_writing.h"
#include "quorvant/errors.h"
#include "quorvant/output.h"

namespace qv::detail {

namespace {

using i128 = __int128;

const char kBreakInLine[] = "в строке списка был бы перевод строки";

// The first index from which a + i * d has the other sign (or is zero after
// negatives), if before `count`: where a number's length may turn from
// shrinking to growing.
std::optional<uint64_t> SignTurn(i128 a, i128 d, uint64_t count) {
    i128 at;
    if (d > 0 && a < 0) {
        at = (-a + d - 1) / d;  // the first one at or past zero
    } else if (d < 0 && a >= 0) {
        at = a / -d + 1;  // the first one below zero
    } else {
        return std::nullopt;
    }
    if (at <= 0 || at >= static_cast<i128>(count)) return std::nullopt;
    return static_cast<uint64_t>(at);
}

}  // namespace

// ---- a file's values ----

FileValues::FileValues(std::shared_ptr<LineFile> file) : file_(std::move(file)), count_(file_->count()) {
    std::string v;
    Wide sum = 0;
    for (uint64_t i = 0; i < count_; ++i) {
        if (i % kEvery == 0) {
            marks_.push_back(file_->mark());
            sums_.push_back(sum);
        }
        v.clear();
        file_->append(i, v);
        if (v.find('\r') != std::string::npos) hasBreak_ = true;
        sum += v.size();
    }
    sums_.push_back(sum);
}

void FileValues::load(uint64_t b) const {
    if (block_ == b) return;
    block_ = UINT64_MAX;
    const uint64_t from = b * kEvery;
    const uint64_t n = std::min(kEvery, count_ - from);
    texts_.assign(static_cast<std::size_t>(n), std::string());
    file_->seek(marks_[static_cast<std::size_t>(b)]);
    try {
        for (uint64_t j = 0; j < n; ++j) file_->append(from + j, texts_[static_cast<std::size_t>(j)]);
    } catch (const InOutError&) {
        changed_ = true;  // the rest stays empty, and is fitted below
    }
    // The lengths the list was measured with: a file changed in place since
    // shows its values cut or filled with "?" to them.
    const uint64_t expected = static_cast<uint64_t>(sums_[static_cast<std::size_t>(b) + 1] - sums_[static_cast<std::size_t>(b)]);
    uint64_t got = 0;
    for (const std::string& t : texts_) got += t.size();
    if (got != expected) {
        changed_ = true;
        uint64_t left = expected;
        for (std::size_t j = 0; j < texts_.size(); ++j) {
            std::string& t = texts_[j];
            const uint64_t want = j + 1 == texts_.size() ? left : std::min<uint64_t>(t.size(), left);
            t.resize(static_cast<std::size_t>(want), '?');
            left -= want;
        }
    }
    before_.assign(1, 0);
    for (const std::string& t : texts_) before_.push_back(before_.back() + t.size());
    block_ = b;
}

uint64_t FileValues::length(uint64_t i) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    load(i / kEvery);
    const std::size_t j = static_cast<std::size_t>(i % kEvery);
    return before_[j + 1] - before_[j];
}

Wide FileValues::before(uint64_t n) const {
    if (n >= count_) return sums_.back();
    const std::lock_guard<std::mutex> lock(mutex_);
    load(n / kEvery);
    return sums_[static_cast<std::size_t>(n / kEvery)] + before_[static_cast<std::size_t>(n % kEvery)];
}

void FileValues::append(uint64_t i, std::string& out) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    load(i / kEvery);
    out += texts_[static_cast<std::size_t>(i % kEvery)];
}

bool FileValues::changed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return changed_;
}

// ---- the lengths of a place's texts ----

template <class F>
void ValueLengths::make(const std::vector<uint64_t>& cuts, F lengthOf) {
    for (std::size_t s = 0; s + 1 < cuts.size(); ++s) {
        const uint64_t b = cuts[s + 1];
        for (uint64_t i = cuts[s]; i < b;) {
            const uint64_t len = lengthOf(i);
            // The stretch's lengths only grow or only shrink: those equal to
            // this one follow it, up to the first that is not.
            uint64_t j = b;
            if (lengthOf(b - 1) != len) {
                uint64_t lo = i + 1, hi = b - 1;
                while (lo < hi) {
                    const uint64_t mid = lo + (hi - lo) / 2;
                    if (lengthOf(mid) == len)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                j = lo;
            }
            if (length_.empty() || length_.back() != len) {
                first_.push_back(i);
                length_.push_back(len);
            }
            i = j;
        }
    }
    first_.push_back(cuts.back());
    sums_.assign(1, 0);
    for (std::size_t r = 0; r < length_.size(); ++r)
        sums_.push_back(sums_.back() + Wide{first_[r + 1] - first_[r]} * length_[r]);
}

uint64_t ValueLengths::length(uint64_t i) const {
    if (file_ != nullptr) return file_->length(i);
    const std::size_t r =
        static_cast<std::size_t>(std::upper_bound(first_.begin(), first_.end() - 1, i) - first_.begin()) - 1;
    return length_[r];
}

Wide ValueLengths::before(uint64_t n) const {
    if (file_ != nullptr) return file_->before(n);
    if (n >= first_.back()) return sums_.back();
    const std::size_t r =
        static_cast<std::size_t>(std::upper_bound(first_.begin(), first_.end() - 1, n) - first_.begin()) - 1;
    return sums_[r] + Wide{n - first_[r]} * length_[r];
}

// ---- the list ----

PatternList::PatternList(std::string text, std::string eol)
    : text_(std::move(text)), eol_(std::move(eol)), pattern_(text_), own_(pattern_) {
    // A file's values are read through cursors of the model's own: only then
    // is the pattern read a second time.
    for (const GlobPattern::Group& g : pattern_.groups())
        if (g.kind == GlobPattern::Group::File) {
            own_ = GlobPattern(text_);
            break;
        }
    // A line of the list holds no break besides its line end: the text of
    // the pattern and a file's lines are looked at for one (a byte range
    // starts and ends at printable bytes).
    if (const std::size_t at = text_.find_first_of("\r\n"); at != std::string::npos)
        throw GlobError(kBreakInLine, at);
    lines_ = pattern_.lines();
    const std::vector<GlobPattern::Group>& gs = own_.groups();
    const std::size_t n = gs.size();
    files_.resize(n);
    groups_.resize(n);
    each_.assign(n, 1);
    for (std::size_t k = n; k-- > 1;) each_[k - 1] = each_[k] * gs[k].count;
    std::vector<std::size_t> valueTable(n, SIZE_MAX);
    for (std::size_t k = 0; k < n; ++k) {
        const GlobPattern::Group& g = gs[k];
        groups_[k].count = g.count;
        if (g.kind == GlobPattern::Group::File) {
            files_[k] = std::make_unique<FileValues>(own_.files_[g.first]);
            if (files_[k]->count() != pattern_.groups()[k].count) throw FileChangedError();
            if (files_[k]->hasBreak()) throw GlobError(kBreakInLine, g.at);
            hasFiles_ = true;
        }
    }
    // The cuts of a group (or of a number linked to it) between stretches
    // where the length of the text only grows or only shrinks.
    const auto cutsOf = [&](std::size_t k, const GlobPattern::Piece* linked) {
        const GlobPattern::Group& g = gs[k];
        std::vector<uint64_t> cuts{0};
        const auto arithmetic = [&](i128 a, i128 d, uint64_t from, uint64_t count) {
            if (linked != nullptr) {
                a = a * linked->factor + linked->offset;
                d = d * linked->factor;
            }
            if (const auto t = SignTurn(a, d, count)) cuts.push_back(from + *t);
        };
        switch (g.kind) {
        case GlobPattern::Group::Number: arithmetic(g.start, g.step, 0, g.count); break;
        case GlobPattern::Group::List:
            for (uint64_t i = 0; i < g.count;) {
                const GlobPattern::NumberRun r = own_.numberRun(k, i);
                if (r.from > 0) cuts.push_back(r.from);
                arithmetic(r.start, r.step, r.from, r.to - r.from);
                i = r.to;
            }
            break;
        case GlobPattern::Group::Set:
            for (uint64_t i = 1; i < g.count; ++i) cuts.push_back(i);
            break;
        default: break;  // letters, bytes and dates only grow or only shrink
        }
        cuts.push_back(g.count);
        return cuts;
    };
    std::string scratch;
    tableOf_.assign(own_.pieces().size(), SIZE_MAX);
    for (std::size_t p = 0; p < own_.pieces().size(); ++p) {
        const GlobPattern::Piece& piece = own_.pieces()[p];
        if (piece.fixed) {
            fixed_ += piece.size;
            continue;
        }
        const std::size_t k = piece.group;
        std::size_t t = piece.own() ? SIZE_MAX : valueTable[k];
        if (t == SIZE_MAX) {
            t = tables_.size();
            tables_.emplace_back();
            if (files_[k] && !piece.own()) {
                tables_[t].ofFile(files_[k].get());
            } else {
                tables_[t].make(cutsOf(k, piece.own() ? &piece : nullptr), [&](uint64_t i) {
                    scratch.clear();
                    own_.appendPiece(piece, i, scratch);
                    return static_cast<uint64_t>(scratch.size());
                });
            }
            if (!piece.own()) valueTable[k] = t;
        }
        tableOf_[p] = t;
        groups_[k].tables.push_back(t);
    }
    fixed_ += eol_.size();
    // Every sum below is at most the list's size, so one check of the size in
    // wider numbers keeps all of them inside 64 bits.
    Wide all = Wide{lines_} * fixed_;
    for (std::size_t k = 0; k < n; ++k) {
        Wide whole = 0;  // the lengths of every value of group k at its places
        for (const std::size_t t : groups_[k].tables) whole += tables_[t].before(groups_[k].count);
        all += Wide{lines_ / groups_[k].count} * whole;
        for (std::size_t j = 0; j < k; ++j) groups_[j].inner += Wide{each_[j] / groups_[k].count} * whole;
        if (all > UINT64_MAX) throw std::length_error("the list is too long");
    }
    size_ = static_cast<uint64_t>(all);
}

uint64_t PatternList::widthAt(std::size_t k, uint64_t u) const {
    uint64_t w = 0;
    for (const std::size_t t : groups_[k].tables) w += tables_[t].length(u);
    return w;
}

Wide PatternList::widthsBefore(std::size_t k, uint64_t u) const {
    Wide w = 0;
    for (const std::size_t t : groups_[k].tables) w += tables_[t].before(u);
    return w;
}

uint64_t PatternList::lineStart(uint64_t i) const {
    if (i >= lines_) return size_;
    Wide at = Wide{i} * fixed_;
    for (std::size_t k = 0; k < groups_.size(); ++k) {
        const uint64_t c = groups_[k].count, m = each_[k];
        // Whole rounds of group k's values, the values before this one in
        // this round, and this one's lines so far.
        const uint64_t rounds = i / m / c, u = (i / m) % c, r = i % m;
        at += Wide{rounds} * m * widthsBefore(k, c) + Wide{m} * widthsBefore(k, u) + Wide{r} * widthAt(k, u);
    }
    return static_cast<uint64_t>(at);
}

uint64_t PatternList::lineAt(uint64_t x) const {
    if (x >= size_) return lines_;
    // From the first group in: which of its values holds x, within the
    // lines of the values found so far.
    Wide y = x, base = fixed_;
    uint64_t line = 0;
    for (std::size_t k = 0; k < groups_.size(); ++k) {
        const uint64_t m = each_[k];
        const Wide perValue = Wide{m} * base + groups_[k].inner;
        const auto startOf = [&](uint64_t u) { return Wide{u} * perValue + Wide{m} * widthsBefore(k, u); };
        uint64_t lo = 0, hi = groups_[k].count - 1;
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo + 1) / 2;
            if (startOf(mid) <= y)
                lo = mid;
            else
                hi = mid - 1;
        }
        y -= startOf(lo);
        base += widthAt(k, lo);
        line += lo * m;
    }
    return line;
}

uint64_t PatternList::lineSize(uint64_t i) const {
    if (i >= lines_) return 0;
    uint64_t n = fixed_;
    for (std::size_t k = 0; k < groups_.size(); ++k) n += widthAt(k, digit(i, k));
    return n;
}

void PatternList::appendText(std::size_t p, uint64_t u, std::string& out) const {
    const GlobPattern::Piece& piece = own_.pieces()[p];
    if (files_[piece.group] && !piece.own())
        files_[piece.group]->append(u, out);
    else
        own_.appendPiece(piece, u, out);
}

void PatternList::appendPart(uint64_t i, uint64_t from, uint64_t to, std::string& out) const {
    // The line's parts one after the other, each made only where it meets
    // [from, to).
    uint64_t at = 0;
    std::string text;
    const auto put = [&](std::string_view part) {
        const uint64_t a = std::max(at, from), b = std::min(at + part.size(), to);
        if (a < b) out.append(part.substr(static_cast<std::size_t>(a - at), static_cast<std::size_t>(b - a)));
        at += part.size();
    };
    const std::vector<GlobPattern::Piece>& pieces = own_.pieces();
    for (std::size_t p = 0; p < pieces.size() && at < to; ++p) {
        const GlobPattern::Piece& piece = pieces[p];
        if (piece.fixed) {
            put(own_.pieceText(piece));
            continue;
        }
        const uint64_t u = digit(i, piece.group);
        const uint64_t len = tables_[tableOf_[p]].length(u);
        if (at + len <= from) {
            at += len;
            continue;
        }
        text.clear();
        appendText(p, u, text);
        put(text);
    }
    if (at < to) put(eol_);
}

void PatternList::boxesOf(std::size_t k, uint64_t a, uint64_t b, Box& box, std::vector<Box>& out) const {
    if (a >= b) return;
    if (k == groups_.size()) {
        out.push_back(box);
        return;
    }
    const uint64_t m = each_[k];
    uint64_t ua = a / m;
    const uint64_t ra = a % m, ub = b / m, rb = b % m;
    if (ua == ub) {
        box[k] = {ua, ua + 1};
        boxesOf(k + 1, ra, rb, box, out);
        return;
    }
    if (ra > 0) {  // the end of the value the stretch starts in
        box[k] = {ua, ua + 1};
        boxesOf(k + 1, ra, m, box, out);
        ++ua;
    }
    if (ua < ub) {  // the values it takes whole
        box[k] = {ua, ub};
        for (std::size_t j = k + 1; j < groups_.size(); ++j) box[j] = {0, groups_[j].count};
        out.push_back(box);
    }
    if (rb > 0) {  // the start of the value it ends in
        box[k] = {ub, ub + 1};
        boxesOf(k + 1, 0, rb, box, out);
    }
}

GlobPattern PatternList::within(const Box& box) const {
    GlobPattern g = pattern_;
    g.lines_ = 1;
    for (std::size_t k = 0; k < g.groups_.size(); ++k) {
        GlobPattern::Group& group = g.groups_[k];
        const auto [from, to] = box[k];
        if (from > 0 || to < group.count) {
            switch (group.kind) {
            case GlobPattern::Group::Set: group.first += static_cast<std::size_t>(from); break;
            case GlobPattern::Group::List: {
                // The parts of its items the values take, as items of their own.
                const std::size_t first = g.items_.size();
                for (std::size_t t = group.first; t < group.first + group.items; ++t) {
                    GlobPattern::Item item = g.items_[t];
                    const uint64_t a = std::max(from, item.before), b = std::min(to, item.before + item.count);
                    if (a >= b) continue;
                    item.start += static_cast<i128>(a - item.before) * item.step;
                    item.count = b - a;
                    item.before = a - from;
                    g.items_.push_back(item);
                }
                group.first = first;
                group.items = g.items_.size() - first;
                break;
            }
            default: group.start += static_cast<i128>(from) * group.step; break;
            }
        }
        group.count = to - from;
        g.lines_ *= group.count;
    }
    return g;
}

bool PatternList::writeLines(uint64_t a, uint64_t b, Writer& out, const Progress& progress) const {
    if (a >= b) return !progress || progress(0, 0);
    if (!hasFiles_) {
        // Through the fast writer, a box of values at a time: at most two for
        // each group.
        std::vector<Box> boxes;
        Box box(groups_.size());
        boxesOf(0, a, b, box, boxes);
        uint64_t done = 0;
        for (const Box& x : boxes) {
            const GlobPattern part = within(x);
            const uint64_t before = done;
            if (!ExpandGlob(part, eol_, out, [&](uint64_t d, uint64_t) {
                    done = before + d;
                    return !progress || d == part.lines() || progress(done, b - a);
                }))
                return false;
            done = before + part.lines();
        }
        return !progress || progress(done, b - a);
    }
    // A file's values are read afresh, from cursors of this writing's own.
    GlobPattern fresh(text_);
    for (std::size_t k = 0; k < groups_.size(); ++k)
        if (fresh.groups()[k].count != groups_[k].count) throw FileChangedError();
    const auto lines = [&](Writer& w) {
        if (a == 0 && b == lines_) return ExpandGlob(fresh, eol_, w, progress);
        GlobOdometer o(fresh, eol_);
        for (std::size_t k = 0; k < groups_.size(); ++k) o.set(k, digit(a, k));
        Ticker reporter(progress, b - a);
        for (uint64_t i = a; i < b; ++i) {
            if (!EmitLine(o.line(), w, reporter)) return false;
            if (i + 1 < b) o.step(0);
        }
        return reporter.finish();
    };
    // The bytes are counted: a file changed since the list was measured is
    // told, never written as the list.
    uint64_t written = 0;
    bool done;
    {
        Writer counted(
            [&](const char* d, std::size_t n) {
                written += n;
                out.write(d, n);
            },
            std::size_t{1} << 16);
        done = lines(counted);
        counted.flush();
    }
    bool changed = false;
    for (const auto& f : files_) changed = changed || (f && f->changed());
    if (done && (changed || written != lineStart(b) - lineStart(a))) throw FileChangedError();
    return done;
}

}  // namespace qv::detail
