// The groups of a range pattern as sequences: how many values each has, and
// the text of its value k. Every kind of group is read here and nowhere
// else; the odometer and the fast writers ask for texts, never make them.
#include <algorithm>
#include <cstring>

#include "glob_file.h"
#include "list_writing.h"
#include "quorvant/glob.h"

namespace qv {

namespace {

using i128 = __int128;

// Appends `v` in its radix (digits 0-9 then letters in the case asked), its
// digits padded with zeros to `width`. Values lie within +-(2^64 - 1), so the
// magnitude fits 64 bits.
void AppendNumber(i128 v, int width, unsigned radix, bool upper, std::string& out) {
    const char* const digits = upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                     : "0123456789abcdefghijklmnopqrstuvwxyz";
    char buf[72];
    char* const end = buf + sizeof buf;
    char* p = end;
    uint64_t m = static_cast<uint64_t>(v < 0 ? -v : v);
    if (radix == 10) {
        // (Two digits at a time: divisions by constants.)
        for (; m >= 100; m /= 100) {
            p -= 2;
            std::memcpy(p, &detail::kPairs[2 * (m % 100)], 2);
        }
        if (m >= 10) {
            p -= 2;
            std::memcpy(p, &detail::kPairs[2 * m], 2);
        } else {
            *--p = static_cast<char>('0' + m);
        }
    } else {
        do {
            *--p = digits[m % radix];
            m /= radix;
        } while (m > 0);
    }
    if (v < 0) out += '-';
    if (end - p < width) out.append(static_cast<std::size_t>(width - (end - p)), '0');
    out.append(p, end);
}

// Appends the letter numeral `n` (a = 1, z = 26, aa = 27, ...).
void AppendLetters(uint64_t n, bool upper, std::string& out) {
    char buf[16];
    char* const end = buf + sizeof buf;
    char* p = end;
    const char base = upper ? 'A' : 'a';
    for (; n > 0; n = (n - 1) / 26) *--p = static_cast<char>(base + static_cast<int>((n - 1) % 26));
    out.append(p, end);
}

// Days from 0000-03-01 of the proleptic Gregorian calendar to the date; the
// year taken to begin in March, so that a leap day ends it.
int64_t DaysOf(int64_t y, int m, int d) {
    if (m < 3) --y;
    const int64_t era = y / 400;  // (years 0 to 9999: never negative)
    const int64_t yoe = y - era * 400;
    const int mp = (m + 9) % 12;  // March = 0
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

struct Civil {
    int64_t y;
    int m, d;
};
Civil CivilOf(int64_t days) {
    const int64_t era = days / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = static_cast<int>((5 * doy + 2) / 153);
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (m < 3 ? 1 : 0), m, d};
}

void AppendPadded(int64_t v, int width, std::string& out) {
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (; n < width; ++n) buf[n] = '0';
    while (n > 0) out += buf[--n];
}

// The date or time `v` (months, days or minutes) by the format: %Y %y %m %d
// %j %H %M and %%, every other byte as it is.
void AppendDate(int64_t v, GlobPattern::Group::Unit unit, std::string_view format, std::string& out) {
    Civil c{};
    int64_t minutes = 0;
    if (unit == GlobPattern::Group::Months) {
        c = {v / 12, static_cast<int>(v % 12) + 1, 1};
    } else {
        const int64_t days = unit == GlobPattern::Group::Days ? v : v / 1440;
        minutes = unit == GlobPattern::Group::Days ? 0 : v % 1440;
        c = CivilOf(days);
    }
    for (std::size_t k = 0; k < format.size(); ++k) {
        if (format[k] != '%' || k + 1 == format.size()) {
            out += format[k];
            continue;
        }
        switch (format[++k]) {
        case 'Y': AppendPadded(c.y, 4, out); break;
        case 'y': AppendPadded(c.y % 100, 2, out); break;
        case 'm': AppendPadded(c.m, 2, out); break;
        case 'd': AppendPadded(c.d, 2, out); break;
        case 'j': AppendPadded(DaysOf(c.y, c.m, c.d) - DaysOf(c.y, 1, 1) + 1, 3, out); break;
        case 'H': AppendPadded(minutes / 60, 2, out); break;
        case 'M': AppendPadded(minutes % 60, 2, out); break;
        default: out += format[k]; break;  // %%
        }
    }
}

}  // namespace

int64_t GlobPattern::DayNumber(int64_t y, int m, int d) {
    return DaysOf(y, m, d);
}

std::vector<GlobPattern::TimeDigits> GlobPattern::timeDigits(std::size_t g) const {
    const Group& group = groups_[g];
    const std::string_view format = std::string_view(texts_).substr(group.first, group.items);
    // (The widths AppendDate writes: years 0001 to 9999 in four digits.)
    std::vector<TimeDigits> at;
    std::size_t size = 0;
    for (std::size_t k = 0; k < format.size(); ++k) {
        if (format[k] != '%' || k + 1 == format.size()) {
            ++size;
            continue;
        }
        switch (format[++k]) {
        case 'Y': size += 4; break;
        case 'j': size += 3; break;
        case 'y':
        case 'm':
        case 'd': size += 2; break;
        case 'H':
        case 'M':
            at.push_back({size, format[k] == 'H'});
            size += 2;
            break;
        default: ++size; break;  // %%
        }
    }
    return at;
}

void GlobPattern::appendValue(std::size_t g, uint64_t i, std::string& out) const {
    const Group& group = groups_[g];
    switch (group.kind) {
    case Group::Set: {
        const Elem& e = elems_[group.first + i];
        out.append(texts_, e.at, e.size);
        break;
    }
    case Group::Number:
        if (group.padsSign && group.start + static_cast<i128>(i) * group.step < 0) {
            // (A counter's zeros stand before its minus.)
            std::string text;
            AppendNumber(group.start + static_cast<i128>(i) * group.step, 0, 10, false, text);
            if (text.size() < static_cast<std::size_t>(group.width))
                out.append(static_cast<std::size_t>(group.width) - text.size(), '0');
            out += text;
            break;
        }
        AppendNumber(group.start + static_cast<i128>(i) * group.step, group.width, group.radix,
                     group.upper, out);
        break;
    case Group::Chars:
        out += static_cast<char>(static_cast<unsigned char>(group.start + static_cast<i128>(i) * group.step));
        break;
    case Group::Letters:
        AppendLetters(static_cast<uint64_t>(group.start + static_cast<i128>(i) * group.step), group.upper,
                      out);
        break;
    case Group::File: files_[group.first]->append(i, out); break;
    case Group::Date:
        AppendDate(static_cast<int64_t>(group.start + static_cast<i128>(i) * group.step), group.unit,
                   std::string_view(texts_).substr(group.first, group.items), out);
        break;
    case Group::List: {
        const Item& item = itemOf(group, i);
        AppendNumber(item.start + static_cast<i128>(i - item.before) * item.step, item.width, 10, false,
                     out);
        break;
    }
    }
}

const GlobPattern::Item& GlobPattern::itemOf(const Group& group, uint64_t i) const {
    // The last item that starts at or before value i.
    const auto begin = items_.begin() + static_cast<std::ptrdiff_t>(group.first);
    const auto end = begin + static_cast<std::ptrdiff_t>(group.items);
    return *(std::upper_bound(begin, end, i, [](uint64_t v, const Item& item) { return v < item.before; }) -
             1);
}

i128 GlobPattern::numberAt(std::size_t g, uint64_t i) const {
    const Group& group = groups_[g];
    if (group.kind == Group::List) {
        const Item& item = itemOf(group, i);
        return item.start + static_cast<i128>(i - item.before) * item.step;
    }
    return group.start + static_cast<i128>(i) * group.step;
}

GlobPattern::NumberRun GlobPattern::numberRun(std::size_t g, uint64_t i) const {
    const Group& group = groups_[g];
    if (group.kind == Group::List) {
        const Item& item = itemOf(group, i);
        return {item.start, item.step, item.before, item.before + item.count, item.width};
    }
    return {group.start, group.step, 0, group.count, group.width};
}

std::pair<i128, i128> GlobPattern::numberBounds(std::size_t g) const {
    const Group& group = groups_[g];
    std::pair<i128, i128> b{numberAt(g, 0), numberAt(g, 0)};
    const auto add = [&](i128 v) {
        b.first = std::min(b.first, v);
        b.second = std::max(b.second, v);
    };
    if (group.kind == Group::List) {
        for (std::size_t k = group.first; k < group.first + group.items; ++k) {
            add(items_[k].start);
            add(items_[k].start + static_cast<i128>(items_[k].count - 1) * items_[k].step);
        }
    } else {
        add(numberAt(g, group.count - 1));
    }
    return b;
}

std::size_t GlobPattern::longestValue(std::size_t g) const {
    const Group& group = groups_[g];
    std::string text;
    std::size_t most = 1;
    const auto of = [&](uint64_t i) {
        text.clear();
        appendValue(g, i, text);
        most = std::max(most, text.size());
    };
    if (group.kind == Group::Set || group.kind == Group::File) {
        for (uint64_t i = 0; i < group.count; ++i) of(i);
    } else if (group.kind == Group::List) {
        // (A number's text is longest at one of its item's ends.)
        for (std::size_t k = group.first; k < group.first + group.items; ++k) {
            of(items_[k].before);
            of(items_[k].before + items_[k].count - 1);
        }
    } else {
        of(0);
        of(group.count - 1);
    }
    return most;
}

void GlobPattern::appendPiece(const Piece& p, uint64_t i, std::string& out) const {
    if (p.quoted) {
        Piece raw = p;
        raw.quoted = false;
        std::string text;
        appendPiece(raw, i, text);
        AppendQuoted(text, out);
        return;
    }
    if (!p.linked) {
        appendValue(p.group, i, out);
        return;
    }
    AppendNumber(numberAt(p.group, i) * p.factor + p.offset, p.width, 10, false, out);
}

void AppendQuoted(std::string_view text, std::string& out) {
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\v': out += "\\v"; break;
        default: out += c;
        }
    }
}

std::size_t GlobPattern::longestPiece(const Piece& p) const {
    if (p.quoted) return 2 * longestValue(p.group);  // (every byte quoted, at most)
    if (!p.linked) return longestValue(p.group);
    // (A linked value is longest at one of the ends of its group's numbers.)
    const auto [low, high] = numberBounds(p.group);
    std::string a, b;
    AppendNumber(low * p.factor + p.offset, p.width, 10, false, a);
    AppendNumber(high * p.factor + p.offset, p.width, 10, false, b);
    return std::max(a.size(), b.size());
}

}  // namespace qv
