/*
 * Expands a range pattern in the plainest way, as a yardstick for a faster expansion of the same
 * patterns. ExpandGlobReference lets a Reader walk the pattern once, left to right, and keep it as
 * nodes (fixed text, or a pointer to a group) beside groups that list their values in full.
 * Combine then recurses over the groups and writes a line for each combination, the last group
 * changing fastest. Anything wrong throws Refused from whatever depth, caught in one place. Past
 * the line limit the reader stops listing values but reads on, so refusals and the line count
 * still come out.
 */
#include "glob_reference.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

namespace qv {

namespace {

using Big = __int128;
// The limit for numbers and counts. Big has room above it, so a number can take one more digit
// first and be compared afterwards: kTop * 10 + 9 still fits.
constexpr Big kTop = static_cast<Big>(UINT64_MAX);

// Thrown to drop the whole pattern; it carries no reason, as the result only has a status to tell.
struct Refused {};

// Plain comparisons here and below, so neither the locale nor a byte above 127 (a negative char on
// many platforms) changes the answer.
bool Digit(char c) {
    return c >= '0' && c <= '9';
}
bool Lower(char c) {
    return c >= 'a' && c <= 'z';
}
bool Upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool Letter(char c) {
    return Lower(c) || Upper(c);
}

// How a link's host may hold an IPv6 address: written out as
// hex groups, "::" and a dotted tail, tried against every way of reading it.
bool Ipv6(const std::string& s, bool afterUser = false) {
    // Without a "%" the whole text is the address and the zone checks are skipped.
    std::string addr = s, zone;
    const std::size_t pct = s.find('%');
    bool hasZone = pct != std::string::npos;
    if (hasZone) {
        addr = s.substr(0, pct);
        zone = s.substr(pct + 1);
        // "%25" is a percent sign written for a URL, so "%25eth0" and "%eth0" both name the zone
        // "eth0". A zone of just "25" is kept as it is.
        if (zone.size() > 2 && zone.compare(0, 2, "25") == 0) zone = zone.substr(2);
        if (zone.empty() || zone.size() > 15) return false;
        for (unsigned char c : zone) {
            if (c <= ' ' || c == 127 || c == '/' || c == '?' || c == '#' || (c == '@' && !afterUser)) return false;
        }
    }
    // Split at "::" (once at most), then each side at ":".
    auto split = [](const std::string& t, std::vector<std::string>& out) {
        // An empty side of "::" gives no pieces at all, while a stray ":" at an end gives an empty
        // piece, which the word check below refuses.
        if (t.empty()) return true;
        std::size_t from = 0;
        for (;;) {
            const std::size_t c = t.find(':', from);
            out.push_back(t.substr(from, c == std::string::npos ? std::string::npos : c - from));
            if (c == std::string::npos) return true;
            from = c + 1;
        }
    };
    const std::size_t gap = addr.find("::");
    std::vector<std::string> left, right;
    if (gap != std::string::npos) {
        // Searching from gap + 1, not gap + 2, also finds the overlapping pair in ":::".
        if (addr.find("::", gap + 1) != std::string::npos) return false;
        split(addr.substr(0, gap), left);
        split(addr.substr(gap + 2), right);
    } else {
        split(addr, left);
    }
    // A dotted tail may only close the address, so it is looked for in the last piece after the
    // "::", or of the whole when there is none.
    std::vector<std::string>& lastSide = gap != std::string::npos ? right : left;
    int words = 0;
    for (std::vector<std::string>* side : {&left, &right}) {
        for (std::size_t k = 0; k < side->size(); ++k) {
            const std::string& w = (*side)[k];
            const bool last = side == &lastSide && k + 1 == side->size();
            if (last && w.find('.') != std::string::npos) {
                int parts = 0;
                std::size_t from = 0;
                for (;;) {
                    const std::size_t dot = w.find('.', from);
                    const std::string n = w.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
                    // Three digits at most also keep std::stoi below within range; "01" is refused
                    // for its leading zero.
                    if (n.empty() || n.size() > 3 || (n.size() > 1 && n[0] == '0')) return false;
                    for (char c : n) {
                        if (!Digit(c)) return false;
                    }
                    if (std::stoi(n) > 255) return false;
                    ++parts;
                    if (dot == std::string::npos) break;
                    from = dot + 1;
                }
                if (parts != 4) return false;
                words += 2;
                continue;
            }
            if (w.empty() || w.size() > 4) return false;
            for (char c : w) {
                if (!(Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
            }
            ++words;
        }
    }
    // "::" stands for at least one word, so at most 7 may be written beside it; "::" alone has 0
    // and passes. Without it all 8 are needed.
    return gap != std::string::npos ? words <= 7 : words == 8;
}

// A link's start that names a user and a host, read in brackets as text:
// "[" user "@" host [":" port] [("/" | "?" | "#") rest], the last "]" in the
// host's place only when the host is an IPv6 address in brackets. Visible
// bytes only, 127 at most.
bool UserAndHost(const std::string& t) {
    // The length counts the opening and the closing bracket too, as the caller passes both.
    if (t.size() > 127) return false;
    for (unsigned char c : t) {
        if (c <= ' ' || c == 127) return false;
    }
    // Byte 0 is the opening bracket and is stepped over like any byte of the user. A "/", "?" or
    // "#" before the "@" means that the "@" is not in the host part.
    std::size_t k = 0;
    while (k < t.size() && t[k] != '@') {
        if (t[k] == '/' || t[k] == '?' || t[k] == '#') return false;
        ++k;
    }
    if (k == t.size()) return false;
    std::string host;
    std::size_t j = k + 1;
    while (j < t.size() && t[j] != '/' && t[j] != '?' && t[j] != '#') host += t[j++];
    // In "[u@[::1]" the first "]" of the pattern closes the address, so the host is "[::1]" and
    // its own brackets are cut off before the check.
    if (j == t.size()) {
        // No path: the host ends with the closing bracket.
        return host.size() >= 2 && host[0] == '[' && Ipv6(host.substr(1, host.size() - 2), true);
    }
    std::string port;
    // Cut at the first colon: a second one lands in the port and fails its digit check.
    const std::size_t colon = host.find(':');
    bool hasPort = colon != std::string::npos;
    if (hasPort) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    for (unsigned char c : host) {
        const bool ok = Letter(static_cast<char>(c)) || Digit(static_cast<char>(c)) || c >= 128 ||
                        c == '%' || c == '-' || c == '.' || c == '_' || c == '|' || c == '~';
        if (!ok) return false;
    }
    if (hasPort) {
        if (port.empty()) return false;
        long v = 0;
        for (char c : port) {
            if (!Digit(c)) return false;
            v = v * 10 + (c - '0');
            // Tested after each digit, so a long run of digits stops here before the long can
            // overflow.
            if (v > 65535) return false;
        }
    }
    return true;
}

// "[L-c": a one-letter range whose end is the byte after the "-", no
// letter, ASCII, above the letter and at most 25 past it.
bool PunctuationEnd(std::string_view p, std::size_t open, std::size_t n) {
    // "[Z-]]" qualifies: "]" is 93, three past "Z" at 90. "[A-]" does not, being 28 past, so its
    // "]" stays a closing bracket.
    if (open + 3 >= n || !Letter(p[open + 1]) || p[open + 2] != '-' || Letter(p[open + 3])) return false;
    const int from = static_cast<unsigned char>(p[open + 1]);
    const int to = static_cast<unsigned char>(p[open + 3]);
    return to < 128 && to > from && to <= from + 25;
}

// The calendar the plain way: days in a month, in a year, and a date as the
// days before it since 0001-01-01, counted year by year and month by month.
bool LeapYear(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int MonthDays(int64_t y, int m) {
    // The month must be 1 to 12, which the date reader checks before it asks for the days.
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
}
int64_t Ordinal(int64_t y, int m, int d) {
    // 0001-01-01 is day 0 and 0001-03-01 is 31 + 28 = 59.
    int64_t n = 0;
    for (int64_t k = 1; k < y; ++k) n += LeapYear(k) ? 366 : 365;
    for (int k = 1; k < m; ++k) n += MonthDays(y, k);
    return n + d - 1;
}
// The inverse of Ordinal: whole years come off n first, then whole months, and what is left counts
// days within the month. From 59 no year comes off, then 31 and 28, which leaves 0: 1 March of
// year 1.
void FromOrdinal(int64_t n, int64_t& y, int& m, int& d) {
    y = 1;
    while (n >= (LeapYear(y) ? 366 : 365)) n -= LeapYear(y++) ? 366 : 365;
    m = 1;
    while (n >= MonthDays(y, m)) n -= MonthDays(y, m++);
    d = static_cast<int>(n) + 1;
}
// Zeros fill up to `width`, whatever the name says; a longer number is not cut.
std::string Two(int64_t v, int width) {
    std::string t = std::to_string(v);
    while (static_cast<int>(t.size()) < width) t.insert(t.begin(), '0');
    return t;
}

// The parser's state. The methods share the cursor `i`: one that reads a bracketed part finds it
// at or just inside the opening bracket and leaves it just past the closing one. `p` is a view, so
// the padded text must outlive the reader.
struct Reader {
    // The pattern with NULs after it, so that a look-ahead past its end reads
    // a NUL; `n`, its own length.
    std::string_view p;
    std::size_t n = 0;
    std::size_t i = 0;
    // The values of each group in the pattern's order; a group's list is empty once the line limit
    // has been passed.
    std::vector<std::vector<std::string>> groups;
    // Of each group of decimal numbers: its numbers (as far as listed), the
    // least and greatest, its width; `decimal` false for any other group.
    struct Numbers {
        bool decimal = false;
        // Filled under the same condition as the group's texts, so an index chosen for one fits
        // the other.
        std::vector<Big> values;
        // Set even when the values are not listed, so computed references can be checked in a
        // pattern that is too long.
        Big low = 0, high = 0;
        long width = 0;
    };
    // Runs parallel to `groups`: group() appends to both, so one index serves for the two.
    std::vector<Numbers> numbers;
    // The pattern: fixed text, or a group's value (its number), or a value
    // computed from a group's number.
    struct Node {
        std::string text;
        // An index from 0 for a group's own place, but the number as written, from 1, for a
        // reference; Combine takes the 1 off.
        long group;  // -1 for fixed text
        bool reference;
        bool computed = false;
        Big factor = 1, offset = 0;
        long width = -1;  // -1: the group's
        std::size_t at = 0;
    };
    std::vector<Node> nodes;
    uint64_t maxLines;
    // The product of the groups' counts so far. Counts are at least 1, so it does not shrink and
    // `tooLong`, once set, stays right.
    uint64_t total = 1;
    bool tooLong = false;

    void fixed(const std::string& t) {
        // Text joins the node before it unless that one stands for a group, so single bytes passed
        // one at a time still make one node.
        if (nodes.empty() || nodes.back().group >= 0) nodes.push_back({"", -1, false});
        nodes.back().text += t;
    }

    // Adds a group of `count` values, made by `make` when they are few enough.
    template <class Make>
    void group(Big count, Make make) {
        if (count > kTop) throw Refused{};
        const Big t = static_cast<Big>(total) * count;
        if (t > kTop) throw Refused{};
        total = static_cast<uint64_t>(t);
        if (total > maxLines) tooLong = true;
        std::vector<std::string> values;
        // Here `count` is no more than maxLines, since it is a factor of `total`; that bounds the
        // list made in memory.
        if (!tooLong) {
            for (Big k = 0; k < count; ++k) values.push_back(make(k));
        }
        // The index is taken before `groups` grows, so it is the slot filled on the next line.
        nodes.push_back({"", static_cast<long>(groups.size()), false});
        groups.push_back(std::move(values));
        numbers.emplace_back();
    }

    // A group of decimal numbers: `count` of them, number k being `at(k)`,
    // the least and greatest `low` and `high`.
    template <class At>
    void numberGroup(Big count, At at, Big low, Big high, long width) {
        group(count, [&](Big k) { return Pad(at(k), width); });
        // The entry that group() has just appended; it must be fetched after that call.
        Numbers& made = numbers.back();
        made.decimal = true;
        made.low = low;
        made.high = high;
        made.width = width;
        if (!tooLong) {
            for (Big k = 0; k < count; ++k) made.values.push_back(at(k));
        }
    }

    // Reads digits at the cursor and adds them to `text` as spelled, so that callers can see a
    // leading zero. `text` must come in empty, or the test for "no digits" would not work.
    Big number(std::string& text) {
        Big v = 0;
        while (i < n && Digit(p[i])) {
            text += p[i];
            v = v * 10 + (p[i++] - '0');
            if (v > kTop) throw Refused{};
        }
        if (text.empty()) throw Refused{};
        return v;
    }

    static std::string Pad(Big v, long width) {
        std::string digits;
        // The sign is set apart and does not count in the width: -5 at width 3 becomes "-005". The
        // do loop runs once for 0 as well, which gives "0".
        Big m = v < 0 ? -v : v;
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
            m /= 10;
        } while (m > 0);
        while (static_cast<long>(digits.size()) < width) digits.insert(digits.begin(), '0');
        return (v < 0 ? "-" : "") + digits;
    }

    // Letters count without a zero: a = 1, z = 26, aa = 27. For 28, (28 - 1) % 26 = 1 gives "b",
    // then 27 / 26 = 1 gives "a": "ab". A value of 0 would give an empty text, so callers keep to
    // 1 and up.
    static std::string Numeral(Big v, bool upper) {
        std::string s;
        while (v > 0) {
            s.insert(s.begin(), static_cast<char>((upper ? 'A' : 'a') + static_cast<int>((v - 1) % 26)));
            v = (v - 1) / 26;
        }
        return s;
    }

    // ":step" and ":width", then "]". Returns the step (0 when none).
    void options(Big& step, long& width, bool allowWidth, bool classic, Big span, bool down) {
        // With no ":" the step is 1 and the width stays as the caller set it. The cursor stops
        // after the options, and the caller must check that it has reached the closing bracket.
        step = 1;
        if (p[i] != ':') return;
        ++i;
        while (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\v' || p[i] == '\f' ||
               p[i] == '\r') {
            ++i;
        }
        bool minus = false;
        if (p[i] == '+' || p[i] == '-') minus = p[i++] == '-';
        std::string t;
        Big s = number(t);
        if (minus && s != 0) {
            // A minus wraps around as in unsigned 64-bit arithmetic: "-18446744073709551615"
            // becomes 2^64 - 18446744073709551615 = 1.
            s = kTop + 1 - s;
            // Only where the classic reading gives a step it takes.
            if (!classic || down || !(s <= span || (span == 0 && s == 1))) throw Refused{};
        }
        if (s == 0) throw Refused{};
        step = s;
        if (p[i] == ':') {
            ++i;
            // A width can only follow a step, and ranges of letters take none. It replaces the
            // width given by leading zeros: "[1-10:1:3]" runs from 001 to 010.
            if (!allowWidth) throw Refused{};
            std::string w;
            const Big wv = number(w);
            if (wv > 100) throw Refused{};
            width = static_cast<long>(wv);
        }
    }

    void range(std::size_t close) {
        // Worked out while the cursor is still on the "[", where PunctuationEnd expects it.
        const bool punctuationEnd = PunctuationEnd(p, i, n);
        std::string inside(p.substr(i + 1, close - i - 1));
        // Index 2 exists, because read() looks for the closing bracket of such a range beyond that
        // byte.
        if (punctuationEnd) inside[2] = '-';  // the end may be a bracket
        for (char c : inside) {
            if (c == '[' || c == '{') throw Refused{};
        }
        ++i;
        if (p[i] == '=') {
            ++i;
            std::string t;
            const std::size_t at = i;
            const Big which = number(t);
            // The cap keeps the number within a long of 32 bits. Whether there is such a group is
            // checked at the end of read(), so a reference may stand before its group.
            Node node{"", static_cast<long>(which > 1000000 ? 1000000 : which), true};
            node.at = at;
            // "=N*F+O:W", each part but the number optional.
            if (p[i] == '*') {
                // With 4 in the first group, "[=1*2+1:3]" gives 4 * 2 + 1 = 9, written "009".
                ++i;
                std::string f;
                node.factor = number(f);
                if (node.factor == 0) throw Refused{};
                node.computed = true;
            }
            if (p[i] == '+' || p[i] == '-') {
                const bool minus = p[i++] == '-';
                std::string o;
                node.offset = number(o);
                if (minus) node.offset = -node.offset;
                node.computed = true;
            }
            if (p[i] == ':') {
                ++i;
                std::string w;
                const Big wv = number(w);
                if (wv > 100) throw Refused{};
                node.width = static_cast<long>(wv);
                node.computed = true;
            }
            if (i != close) throw Refused{};
            // No group is added, so the line count stays the same: in each line the node follows
            // the value chosen for its group.
            nodes.push_back(node);
        } else if (p[i] == '<') {
            fileGroup(close);
        } else if (DateEnd(i) > 0 && p.substr(i + DateEnd(i), 2) == "..") {
            // Must be tried before the decimal ranges: there "2024-01..2024-03" would be read as
            // 2024 down to 1 and refused at the dots.
            dateRange(close);
        } else if (p[i] == '0' && (p[i + 1] == 'x' || p[i + 1] == 'o' || p[i + 1] == 'b') && i + 1 < close &&
                   inside.find(',') == std::string::npos) {
            // Also ahead of the decimal ranges, which would read the "0" as a number and stop at
            // the letter.
            radixRange(close);
        } else if (Digit(p[i]) && inside.find(',') != std::string::npos) {
            listRange(close);
        } else if (Digit(p[i]) || (p[i] == '-' && Digit(p[i + 1]))) {
            const bool neg = p[i] == '-';
            if (neg) ++i;
            std::string t;
            Big a = number(t);
            if (neg) a = -a;
            // A leading zero in the first end sets the width for the range: "[08-11]" gives 08,
            // 09, 10, 11. A plain "0" gives width 1, which pads nothing.
            long width = t[0] == '0' ? static_cast<long>(t.size()) : 0;
            Big b;
            bool classic;
            if (p.substr(i, 2) == "..") {
                i += 2;
                const bool negEnd = p[i] == '-';
                if (negEnd) ++i;
                std::string u;
                b = number(u);
                if (negEnd) b = -b;
                // Only the ".." form takes negative ends; the "-" form is the classic one, whose
                // steps may wrap in options().
                classic = false;
            } else if (!neg && p[i] == '-') {
                ++i;
                while (p[i] == ' ' || p[i] == '\t') ++i;
                std::string u;
                b = number(u);
                classic = true;
            } else {
                throw Refused{};
            }
            const bool down = b < a;
            const Big span = down ? a - b : b - a;
            Big step;
            options(step, width, true, classic, span, down);
            if (i != close) throw Refused{};
            // "[1-10:4]" has span 9, so 9 / 4 + 1 = 3 values: 1, 5, 9. The last is worked out as 1
            // + 2 * 4 = 9, not taken from the written end, so `low` and `high` are numbers the
            // group really holds.
            const Big count = span / step + 1;
            const Big last = down ? a - (count - 1) * step : a + (count - 1) * step;
            numberGroup(
                count, [&](Big k) { return down ? a - k * step : a + k * step; }, down ? last : a,
                down ? a : last, width);
        } else if (Letter(p[i])) {
            std::string a, b;
            while (Letter(p[i])) a += p[i++];
            if (p[i] != '-') throw Refused{};
            ++i;
            while (Letter(p[i])) b += p[i++];
            if (b.empty() && punctuationEnd) {
                const int x = static_cast<unsigned char>(a[0]);
                // Takes the end byte whatever it is, even "]", so the options are looked for after
                // it.
                const int y = static_cast<unsigned char>(p[i++]);
                long width = 0;
                Big step;
                options(step, width, false, true, y - x, false);
                if (i != close) throw Refused{};
                group((y - x) / step + 1,
                      [&](Big k) { return std::string(1, static_cast<char>(x + k * step)); });
                i = close + 1;
                return;
            }
            if (b.empty()) throw Refused{};
            long width = 0;
            Big step;
            if (a.size() == 1 && b.size() == 1) {
                const int x = static_cast<unsigned char>(a[0]), y = static_cast<unsigned char>(b[0]);
                const bool down = y < x;
                // Upwards only the distance counts: "[Z-a]" is 7 and passes, with the bytes
                // between them, while "[A-z]" is 57 and is refused. Downwards both letters must be
                // in one case.
                if (!down && y - x > 25) throw Refused{};
                if (down && Upper(a[0]) != Upper(b[0])) throw Refused{};
                options(step, width, false, true, down ? x - y : y - x, down);
                if (i != close) throw Refused{};
                group((down ? x - y : y - x) / step + 1, [&](Big k) {
                    return std::string(1, static_cast<char>(down ? x - k * step : x + k * step));
                });
            } else {
                // With more than one letter at an end, the ends are numerals: "[y-ab]" runs from
                // 25 to 28 as y, z, aa, ab. The first letter sets the case for both ends.
                const bool upper = Upper(a[0]);
                auto value = [&](const std::string& s) {
                    Big v = 0;
                    for (char c : s) {
                        if (Upper(c) != upper) throw Refused{};
                        v = v * 26 + (Lower(c) ? c - 'a' : c - 'A') + 1;
                        if (v > kTop) throw Refused{};
                    }
                    return v;
                };
                const Big x = value(a), y = value(b);
                const bool down = y < x;
                options(step, width, false, false, down ? x - y : y - x, down);
                if (i != close) throw Refused{};
                group((down ? x - y : y - x) / step + 1,
                      [&](Big k) { return Numeral(down ? x - k * step : x + k * step, upper); });
            }
        } else {
            throw Refused{};
        }
        i = close + 1;
    }

    // "[0x0a-0x1f]": numbers in radix 16 (0o: 8, 0b: 2), digits in one case,
    // the first end's leading zeros setting the width.
    void radixRange(std::size_t close) {
        const char prefix = p[i + 1];
        const int base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : 2;
        bool seenUpper = false, seenLower = false;
        auto end = [&](long& width) {
            if (p[i] != '0' || p[i + 1] != prefix) throw Refused{};
            i += 2;
            std::string digits;
            Big v = 0;
            for (;; ++i) {
                const char c = p[i];
                int d = Digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
                // Any byte that is no digit of this radix ends the number, a "2" after "0b" for
                // one; the caller then refuses it unless it is the "-", the options or the closing
                // bracket.
                if (d >= base) break;
                if (c >= 'a' && c <= 'f') seenLower = true;
                if (c >= 'A' && c <= 'F') seenUpper = true;
                digits += c;
                v = v * base + d;
                if (v > kTop) throw Refused{};
            }
            if (digits.empty()) throw Refused{};
            width = digits[0] == '0' ? static_cast<long>(digits.size()) : 0;
            return v;
        };
        long width = 0, unused = 0;
        const Big a = end(width);
        if (p[i] != '-') throw Refused{};
        ++i;
        const Big b = end(unused);
        // The case is judged over both ends together, as one set of digits writes the whole range.
        if (seenUpper && seenLower) throw Refused{};
        const bool down = b < a;
        Big step;
        options(step, width, true, false, down ? a - b : b - a, down);
        if (i != close) throw Refused{};
        const char* const digitsOf = seenUpper ? "0123456789ABCDEF" : "0123456789abcdef";
        // The prefix is not written out: "[0x08-0x0b]" gives 08, 09, 0a, 0b. Made by group() and
        // not numberGroup(), so the entry in `numbers` stays non-decimal and a computed reference
        // to it is refused.
        group((down ? a - b : b - a) / step + 1, [&](Big k) {
            Big v = down ? a - k * step : a + k * step;
            std::string t;
            do {
                t.insert(t.begin(), digitsOf[static_cast<int>(v % base)]);
                v /= base;
            } while (v > 0);
            while (static_cast<long>(t.size()) < width) t.insert(t.begin(), '0');
            return t;
        });
        i = close + 1;
    }

    // "[2,5-7,12-16:2]": items N, N-M, each with its own ":step" and
    // ":width", their numbers one after the other.
    void listRange(std::size_t close) {
        std::vector<Big> all;
        Big count = 0, low = 0, high = 0;
        bool first = true;
        // One item as its first number, step, count of values, direction and width.
        struct Item {
            Big a, step, n;
            bool down;
            long width;
        };
        std::vector<Item> items;
        for (;;) {
            std::string t;
            const Big a = number(t);
            long width = t[0] == '0' ? static_cast<long>(t.size()) : 0;
            Big b = a;
            if (p[i] == '-') {
                ++i;
                std::string u;
                b = number(u);
            }
            const bool down = b < a;
            Big step;
            options(step, width, true, false, down ? a - b : b - a, down);
            const Big values = (down ? a - b : b - a) / step + 1;
            items.push_back({a, step, values, down, width});
            count += values;
            if (count > kTop) throw Refused{};
            const Big last = down ? a - (values - 1) * step : a + (values - 1) * step;
            // An item only rises or only falls, so its first and last values are its extremes.
            // `first` makes the first value replace the starting zeros.
            for (const Big v : {a, last}) {
                if (first || v < low) low = v;
                if (first || v > high) high = v;
                first = false;
            }
            if (p[i] == ',' && i < close) {
                ++i;
                continue;
            }
            if (i != close) throw Refused{};
            break;
        }
        // Number k: found by walking the items.
        auto at = [&](Big k) {
            for (const Item& item : items) {
                if (k < item.n) return item.down ? item.a - k * item.step : item.a + k * item.step;
                k -= item.n;
            }
            return Big{0};
        };
        auto widthAt = [&](Big k) {
            for (const Item& item : items) {
                if (k < item.n) return item.width;
                k -= item.n;
            }
            return 0L;
        };
        // Not numberGroup(), which has one width for the group, while here each item keeps its
        // own.
        group(count, [&](Big k) { return Pad(at(k), widthAt(k)); });
        Numbers& nums = numbers.back();
        nums.decimal = true;
        nums.low = low;
        nums.high = high;
        // A computed reference without a width of its own is therefore written without padding.
        nums.width = 0;
        if (!tooLong) {
            for (Big k = 0; k < count; ++k) nums.values.push_back(at(k));
        }
        i = close + 1;
    }

    // "[<NAME]": the file's lines, a CR at a line's end dropped, empty ones
    // skipped; none, or one longer than 65536 bytes, or no such file: refused.
    void fileGroup(std::size_t close) {
        const std::string name(p.substr(i + 1, close - i - 1));
        // Binary mode leaves line ends as they are on every platform, so the CR is dropped below
        // by hand.
        std::ifstream in(name, std::ios::binary);
        if (name.empty() || !in) throw Refused{};
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            // The CR goes first, so a line that holds nothing else counts as empty and is skipped.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > 65536) throw Refused{};
            if (!line.empty()) lines.push_back(line);
        }
        if (in.bad() || lines.empty()) throw Refused{};
        group(static_cast<Big>(lines.size()), [&](Big k) { return lines[static_cast<std::size_t>(k)]; });
        i = close + 1;
    }

    // How long a date at `at` is: YYYY-MM, YYYY-MM-DD or YYYY-MM-DDTHH:MM.
    std::size_t DateEnd(std::size_t at) const {
        // A digit must lie inside the pattern, so each separator read after one is at most one
        // byte past the end, where the padding is.
        auto d = [&](std::size_t k) { return k < n && Digit(p[k]); };
        if (!(d(at) && d(at + 1) && d(at + 2) && d(at + 3) && p[at + 4] == '-' && d(at + 5) && d(at + 6)))
            return 0;
        if (p[at + 7] != '-') return 7;
        if (!(d(at + 8) && d(at + 9))) return 0;
        if (p[at + 10] != 'T') return 10;
        if (!(d(at + 11) && d(at + 12) && p[at + 13] == ':' && d(at + 14) && d(at + 15))) return 0;
        return 16;
    }

    // "[FROM..TO:STEP:FORMAT]" of months, days or minutes.
    void dateRange(std::size_t close) {
        // An end as a count of its unit: months since year 0, days or minutes
        // since 0001-01-01.
        int kind = -1;  // 0 months, 1 days, 2 minutes
        // Reads one end at the cursor and moves past it. The first end fixes the kind and the
        // second must match. DateEnd has already seen digits in these places, so std::stoi and
        // std::stol have numbers to read.
        auto end = [&]() -> int64_t {
            const std::size_t size = DateEnd(i);
            if (size == 0) throw Refused{};
            const int k = size == 7 ? 0 : size == 10 ? 1 : 2;
            if (kind >= 0 && k != kind) throw Refused{};
            kind = k;
            const int64_t y = std::stol(std::string(p.substr(i, 4)));
            const int m = std::stoi(std::string(p.substr(i + 5, 2)));
            if (y < 1 || m < 1 || m > 12) throw Refused{};
            // 2024-03 is 2024 * 12 + 2 = 24290; dividing by 12 gives back 2024 and remainder 2,
            // the third month.
            int64_t v = y * 12 + m - 1;
            if (k >= 1) {
                const int d = std::stoi(std::string(p.substr(i + 8, 2)));
                if (d < 1 || d > MonthDays(y, m)) throw Refused{};
                v = Ordinal(y, m, d);
            }
            if (k == 2) {
                const int h = std::stoi(std::string(p.substr(i + 11, 2)));
                const int mi = std::stoi(std::string(p.substr(i + 14, 2)));
                if (h > 23 || mi > 59) throw Refused{};
                v = v * 1440 + h * 60 + mi;
            }
            i += size;
            return v;
        };
        const int64_t from = end();
        // Steps over the "..", which range() saw before it called this.
        i += 2;
        const int64_t to = end();
        int64_t step = 1;
        std::string format = kind == 0 ? "%Y-%m" : kind == 1 ? "%Y-%m-%d" : "%Y-%m-%dT%H:%M";
        if (p[i] == ':' && i < close) {
            ++i;
            std::string t;
            const Big count = number(t);
            if (count == 0) throw Refused{};
            std::string unit;
            while (i < close && Lower(p[i])) unit += p[i++];
            // The units each kind of end counts in.
            static const std::vector<std::pair<std::string, int64_t>> units[] = {
                {{"", 1}, {"m", 1}, {"y", 12}},
                {{"", 1}, {"d", 1}, {"w", 7}},
                {{"", 1}, {"min", 1}, {"h", 60}, {"d", 1440}, {"w", 10080}},
            };
            int64_t per = 0;
            for (const auto& [name, value] : units[kind]) {
                if (name == unit) per = value;
            }
            // A unit that is not in the row for this kind leaves 0: "w" is refused for months, "h"
            // for days.
            if (per == 0) throw Refused{};
            const Big big = count * per;
            // The cap keeps the step within 64 bits and changes no result: even in minutes,
            // four-digit years span fewer than 2^33, so a step of 2^40 leaves only the first
            // value.
            step = big > Big{1} << 40 ? int64_t{1} << 40 : static_cast<int64_t>(big);
            if (p[i] == ':' && i < close) {
                // All that follows the second ":" is the format, further colons included, so
                // "%H:%M" needs no escape.
                format = std::string(p.substr(i + 1, close - i - 1));
                // Checked here in full, also when the values are not listed, so that a bad format
                // is refused either way and the loop that writes it can rely on a known letter
                // after "%".
                for (std::size_t k = 0; k < format.size(); ++k) {
                    if (format[k] != '%') continue;
                    if (k + 1 == format.size()) throw Refused{};
                    const char c = format[++k];
                    const std::string allowed = kind == 0 ? "Yym%" : kind == 1 ? "Yymdj%" : "YymdjHM%";
                    if (allowed.find(c) == std::string::npos) throw Refused{};
                }
                i = close;
            }
        }
        if (i != close) throw Refused{};
        const bool down = to < from;
        const int64_t span = down ? from - to : to - from;
        group(span / step + 1, [&](Big k) {
            const int64_t v = down ? from - static_cast<int64_t>(k) * step : from + static_cast<int64_t>(k) * step;
            // Right for months only; for days and minutes FromOrdinal sets all three below.
            int64_t y = v / 12;
            int m = static_cast<int>(v % 12) + 1, d = 1;
            int64_t minutes = 0;
            if (kind >= 1) {
                FromOrdinal(kind == 1 ? v : v / 1440, y, m, d);
                minutes = kind == 1 ? 0 : v % 1440;
            }
            std::string out;
            for (std::size_t c = 0; c < format.size(); ++c) {
                if (format[c] != '%') {
                    out += format[c];
                    continue;
                }
                switch (format[++c]) {
                case 'Y': out += Two(y, 4); break;
                case 'y': out += Two(y % 100, 2); break;
                case 'm': out += Two(m, 2); break;
                case 'd': out += Two(d, 2); break;
                // Days since 1 January, counted from 1: 2024-03-01 is 31 + 29 + 1 = 61, written
                // "061".
                case 'j': out += Two(Ordinal(y, m, d) - Ordinal(y, 1, 1) + 1, 3); break;
                case 'H': out += Two(minutes / 60, 2); break;
                case 'M': out += Two(minutes % 60, 2); break;
                // Reached only for "%%", as the format check let no other letter through.
                default: out += '%';
                }
            }
            return out;
        });
        i = close + 1;
    }

    void set() {
        // Starts with one empty value, and a comma opens the next, so "{a,}" holds "a" and an
        // empty text.
        std::vector<std::string> values(1);
        for (++i;; ++i) {
            if (i >= n) throw Refused{};
            const char c = p[i];
            if (c == '\\') {
                // Inside braces a backslash takes any next byte as it is, a comma included;
                // outside, read() lets it escape brackets and braces only.
                if (++i >= n) throw Refused{};
                values.back() += p[i];
            } else if (c == ',') {
                values.emplace_back();
            } else if (c == '}') {
                break;
            } else if (c == '{' || c == '[' || c == ']') {
                throw Refused{};
            } else {
                values.back() += c;
            }
        }
        ++i;
        // "{}" is refused, but "{,}" is two empty values and passes.
        if (values.size() == 1 && values[0].empty()) throw Refused{};
        group(static_cast<Big>(values.size()), [&](Big k) { return values[static_cast<std::size_t>(k)]; });
    }

    void read() {
        while (i < n) {
            const char c = p[i];
            // A backslash before any other byte falls through to the last branch and stays in the
            // text.
            if (c == '\\' && i + 1 < n &&
                (p[i + 1] == '[' || p[i + 1] == ']' || p[i + 1] == '{' || p[i + 1] == '}')) {
                fixed(std::string(1, p[i + 1]));
                i += 2;
            } else if (c == '{') {
                set();
            } else if (c == '[') {
                std::size_t close = p.find(']', i);
                if (close != std::string_view::npos && close >= n) close = std::string_view::npos;
                // Tried before any range, so "[]", "[::1]" and a bracketed user and host stay in
                // the text with their brackets.
                if (close == i + 1 ||
                    (close != std::string_view::npos &&
                     (Ipv6(std::string(p.substr(i + 1, close - i - 1))) ||
                      UserAndHost(std::string(p.substr(i, close - i + 1)))))) {
                    fixed(std::string(p.substr(i, close - i + 1)));
                    i = close + 1;
                } else {
                    if (PunctuationEnd(p, i, n)) {
                        // The first "]" may be the range's own end, so the closing one is sought
                        // after the four bytes "[L-c": in "[Z-]]" it is at 4, not 3.
                        close = p.find(']', i + 4);
                        if (close != std::string_view::npos && close >= n) close = std::string_view::npos;
                    }
                    if (close == std::string_view::npos) throw Refused{};
                    range(close);
                }
            } else if (c == ']' || c == '}') {
                throw Refused{};
            } else {
                fixed(std::string(1, c));
                ++i;
            }
        }
        // References can only be checked now that all the groups are known.
        for (Node& node : nodes) {
            if (node.reference && (node.group < 1 || node.group > static_cast<long>(groups.size()))) throw Refused{};
            if (!node.computed) continue;
            const Numbers& of = numbers[static_cast<std::size_t>(node.group - 1)];
            if (!of.decimal) throw Refused{};
            // A width of its own wins; otherwise the padding of the group carries over.
            if (node.width < 0) node.width = of.width;
            // The number times the factor, and the value, within 64 bits
            // and a sign at both ends of the group's numbers.
            for (const Big v : {of.low, of.high}) {
                const double r = static_cast<double>(v) * static_cast<double>(node.factor);
                // Tried in floating point first: two factors near 2^64 would overflow even 128
                // bits. 1e20 lies well above kTop, so rounding refuses nothing that the exact test
                // below would take.
                if (r > 1e20 || r < -1e20) throw Refused{};
                const Big product = v * node.factor;
                if (product > kTop || product < -kTop) throw Refused{};
                const Big x = product + node.offset;
                if (x > kTop || x < -kTop) throw Refused{};
            }
        }
    }
};

// `chosen` holds one index for each group settled so far, and its size is the depth. "{a,b}[1-2]"
// comes out as a1, a2, b1, b2. A pattern without groups goes straight to the writing and gives one
// line.
void Combine(const Reader& r, std::vector<std::size_t>& chosen, const std::string& eol,
             std::string& out) {
    if (chosen.size() < r.groups.size()) {
        for (std::size_t k = 0; k < r.groups[chosen.size()].size(); ++k) {
            chosen.push_back(k);
            Combine(r, chosen, eol, out);
            // Puts `chosen` back as it was, so the next value takes the same place.
            chosen.pop_back();
        }
        return;
    }
    for (const Reader::Node& n : r.nodes) {
        if (n.group < 0) {
            out += n.text;
        } else {
            const std::size_t g = static_cast<std::size_t>(n.reference ? n.group - 1 : n.group);
            if (n.computed) {
                // Worked out from the number and not from the group's text, so its padding plays
                // no part.
                out += Reader::Pad(r.numbers[g].values[chosen[g]] * n.factor + n.offset, n.width);
            } else {
                out += r.groups[g][chosen[g]];
            }
        }
    }
    out += eol;
}

}  // namespace

GlobReferenceResult ExpandGlobReference(std::string_view pattern, const std::string& eol,
                                        uint64_t maxLines) {
    // A NUL after the pattern ends every look-ahead.
    const std::string padded = std::string(pattern) + std::string(4, '\0');
    Reader r;
    // `p` covers the padding and `n` does not, so loops stop at the pattern's end while
    // look-aheads may go a little past it.
    r.p = padded;
    r.n = pattern.size();
    r.maxLines = maxLines;
    try {
        r.read();
    } catch (const Refused&) {
        return {GlobReferenceResult::Refused, "", 0};
    }
    // Asked only after the whole pattern has been read, so a pattern that is both too long and
    // wrong counts as refused. The values were not listed, so Combine must not run.
    if (r.tooLong) return {GlobReferenceResult::TooLong, "", r.total};
    GlobReferenceResult result{GlobReferenceResult::Expanded, "", r.total};
    std::vector<std::size_t> chosen;
    Combine(r, chosen, eol, result.text);
    return result;
}

}  // namespace qv
