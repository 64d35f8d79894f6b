#include "quorvant/glob.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "glob_file.h"
#include "glob_odometer.h"

namespace qv {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr uint64_t kMax = UINT64_MAX;
constexpr int kMaxWidth = kMaxDigits;
const std::string kMaxText = "18446744073709551615";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsLetter(char c) {
    return IsLower(c) || IsUpper(c);
}
bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A dotted IPv4 address: four numbers of 0 to 255, none with a leading zero.
bool IsIpv4(std::string_view s) {
    int parts = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t from = i;
        unsigned v = 0;
        while (i < s.size() && IsDigit(s[i])) {
            v = v * 10 + static_cast<unsigned>(s[i] - '0');
            if (v > 255 || (i > from && s[from] == '0')) return false;
            ++i;
        }
        if (i == from || ++parts > 4) return false;
        if (i < s.size()) {
            if (s[i] != '.' || i + 1 == s.size()) return false;
            ++i;
        }
    }
    return parts == 4;
}

// An IPv6 address: up to eight groups of 1 to 4 hex digits, one "::" at most
// standing for one or more zero groups, the last 32 bits optionally an IPv4
// address.
bool IsIpv6Address(std::string_view s) {
    int words = 0;  // 16-bit words written
    bool gap = false;
    std::size_t i = 0;
    if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
        gap = true;
        i = 2;
        if (i == s.size()) return true;
    } else if (!s.empty() && s[0] == ':') {
        return false;
    }
    while (i < s.size()) {
        std::size_t j = i;
        while (j < s.size() && IsHex(s[j])) ++j;
        if (j < s.size() && s[j] == '.') {
            if (!IsIpv4(s.substr(i)) || words + 2 > 8) return false;
            words += 2;
            break;
        }
        if (j == i || j - i > 4 || ++words > 8) return false;
        if (j == s.size()) break;
        if (s[j] != ':') return false;
        if (j + 1 < s.size() && s[j + 1] == ':') {
            if (gap) return false;
            gap = true;
            i = j + 2;
            if (i == s.size()) break;
        } else {
            if (j + 1 == s.size()) return false;
            i = j + 1;
        }
    }
    return gap ? words < 8 : words == 8;
}

// `[address]` or `[address%zone]` as a host in a link: the zone is 1 to 15
// bytes after "%" or "%25", none a space, a control character or one of "/?#@".
bool IsIpv6Literal(std::string_view inside, bool afterUser = false) {
    const std::size_t pct = inside.find('%');
    if (!IsIpv6Address(inside.substr(0, pct))) return false;
    if (pct == std::string_view::npos) return true;
    std::string_view zone = inside.substr(pct + 1);
    if (zone.size() > 2 && zone.substr(0, 2) == "25") zone.remove_prefix(2);
    if (zone.empty() || zone.size() > 15) return false;
    for (char c : zone) {
        const unsigned char u = static_cast<unsigned char>(c);
        // (After a user the zone may hold "@" too, as the classic syntax
        // reads the host from the user's "@" on.)
        if (u <= 0x20 || u == 0x7F || c == '/' || c == '?' || c == '#' || (c == '@' && !afterUser)) return false;
    }
    return true;
}

// What a link may hold in brackets without their being a range, as the
// classic syntax sees it: `bracket` ("[" to the first "]", both included)
// read as the start of a link, is a host with a user before it
// ("[u@h/x]", "[u@[::1]"). The user is any visible bytes; the host, up to the
// first "/", "?" or "#", is letters, digits and "%-._|~" (bytes past ASCII
// too), with a port of 0 to 65535 after ":", or an IPv6 host in brackets
// ending the text; what follows the host is any visible bytes. At most 127
// bytes in all.
bool IsUserAtHost(std::string_view bracket) {
    if (bracket.size() > 127) return false;
    const auto visible = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u > 0x20 && u != 0x7F;
    };
    const std::size_t authorityEnd = std::min(bracket.find_first_of("/?#"), bracket.size());
    const std::string_view authority = bracket.substr(0, authorityEnd);
    const std::size_t at = authority.find('@');
    if (at == std::string_view::npos) return false;
    for (char c : bracket.substr(0, at)) {
        if (!visible(c)) return false;
    }
    for (char c : bracket.substr(authorityEnd)) {
        if (!visible(c)) return false;
    }
    const std::string_view hostPort = authority.substr(at + 1);
    if (authorityEnd == bracket.size()) {
        // The host runs to the closing bracket: only an IPv6 host does.
        return hostPort.size() >= 2 && hostPort.front() == '[' &&
               IsIpv6Literal(hostPort.substr(1, hostPort.size() - 2), true);
    }
    const std::size_t colon = hostPort.find(':');
    const std::string_view host = hostPort.substr(0, colon);
    if (host.empty()) return false;
    for (char c : host) {
        if (!(IsLetter(c) || IsDigit(c) || static_cast<unsigned char>(c) >= 0x80 ||
              std::strchr("%-._|~", c) != nullptr) || c == '\0')
            return false;
    }
    if (colon == std::string_view::npos) return true;
    const std::string_view port = hostPort.substr(colon + 1);
    if (port.empty()) return false;
    uint32_t value = 0;
    for (char c : port) {
        if (!IsDigit(c)) return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 65535) return false;
    }
    return true;
}

// The classic syntax's letter range may end on any byte up to 25 past its
// letter, punctuation too ("[z-~]", "[T-]]"): the byte right after "[L-",
// when it is no letter but within that span. Its closing bracket is looked
// for after it.
bool IsLetterSpanEnd(std::string_view p, std::size_t open) {
    if (open + 3 >= p.size() || !IsLetter(p[open + 1]) || p[open + 2] != '-') return false;
    const unsigned char a = static_cast<unsigned char>(p[open + 1]);
    const unsigned char z = static_cast<unsigned char>(p[open + 3]);
    return !IsLetter(p[open + 3]) && z > a && z - a <= 25 && z < 0x80;
}

}  // namespace

// Reads a pattern into a GlobPattern, or throws GlobError at the first fault.
class GlobParser {
public:
    GlobParser(GlobPattern& g, std::string_view p) : g_(g), p_(p) {}

    void run() {
        std::size_t i = 0;
        std::size_t fixedFrom = g_.texts_.size();
        auto endFixed = [&] {
            if (g_.texts_.size() > fixedFrom) {
                g_.pieces_.push_back({true, 0, fixedFrom, g_.texts_.size() - fixedFrom});
            }
        };
        auto startFixed = [&] { fixedFrom = g_.texts_.size(); };
        while (i < p_.size()) {
            const char c = p_[i];
            // (strchr would also find a NUL: it ends its string.)
            if (c == '\\' && i + 1 < p_.size() && p_[i + 1] != '\0' &&
                std::strchr("[]{}", p_[i + 1])) {
                g_.texts_ += p_[i + 1];
                i += 2;
            } else if (c == '{') {
                endFixed();
                i = set(i);
                startFixed();
            } else if (c == '[') {
                std::size_t close = p_.find(']', i + 1);
                if (close == i + 1 ||
                    (close != std::string_view::npos &&
                     (IsIpv6Literal(p_.substr(i + 1, close - i - 1)) ||
                      IsUserAtHost(p_.substr(i, close + 1 - i))))) {
                    // "[]", an IPv6 host and a user with a host stay as
                    // they are.
                    g_.texts_.append(p_.substr(i, close + 1 - i));
                    i = close + 1;
                    continue;
                }
                if (IsLetterSpanEnd(p_, i)) close = p_.find(']', i + 4);
                if (close == std::string_view::npos) fail("не закрыта скобка «[»", i);
                endFixed();
                range(i, close);
                startFixed();
                i = close + 1;
            } else if (c == ']' || c == '}') {
                fail(std::string("«") + c + "» без открывающей скобки", i);
            } else {
                g_.texts_ += c;
                ++i;
            }
        }
        endFixed();
        // Back-references may point forwards: checked once every group is known.
        for (const auto& [piece, at] : refs_) {
            const std::size_t n = g_.pieces_[piece].group;
            if (n == 0 || n > g_.groups_.size()) {
                fail("нет диапазона или набора номер " + std::to_string(n) + " (всего их " +
                         std::to_string(g_.groups_.size()) + ")",
                     at);
            }
            g_.pieces_[piece].group = n - 1;
            GlobPattern::Piece& place = g_.pieces_[piece];
            if (!place.linked) continue;
            // A linked value: a number's, and within 64 bits and a sign at
            // both ends of its group's numbers (between them it is too).
            const GlobPattern::Group& group = g_.groups_[n - 1];
            if (group.kind != GlobPattern::Group::Number && group.kind != GlobPattern::Group::List) {
                fail("считать можно только от чисел: диапазон или набор номер " + std::to_string(n) +
                         " — не числа",
                     at);
            }
            if (group.kind == GlobPattern::Group::Number && group.radix != 10) {
                fail("считать можно только от десятичных чисел", at);
            }
            if (place.width < 0) place.width = group.kind == GlobPattern::Group::Number ? group.width : 0;
            const auto [low, high] = g_.numberBounds(n - 1);
            for (const i128 v : {low, high}) {
                const u128 m = static_cast<u128>(v < 0 ? -v : v);
                if (m != 0 && static_cast<u128>(place.factor) > u128{kMax} / m) {
                    fail("значение получится за пределами ±" + kMaxText, at);
                }
                const i128 r = v * place.factor + place.offset;
                if (r > static_cast<i128>(kMax) || r < -static_cast<i128>(kMax)) {
                    fail("значение получится за пределами ±" + kMaxText, at);
                }
            }
        }
        for (std::size_t k = 0; k < g_.groups_.size(); ++k) {
            const u128 total = u128{g_.lines_} * g_.groups_[k].count;
            if (total > kMax) fail("строк получится больше " + kMaxText, starts_[k]);
            g_.lines_ = static_cast<uint64_t>(total);
        }
    }

private:
    [[noreturn]] void fail(const std::string& what, std::size_t at) { throw GlobError(what, at); }

    void addGroup(const GlobPattern::Group& group, std::size_t at) {
        g_.pieces_.push_back({false, g_.groups_.size(), 0, 0});
        g_.groups_.push_back(group);
        g_.groups_.back().at = at;
        starts_.push_back(at);
    }

    // `{a,b,...}` from `open`; returns the index after its "}".
    std::size_t set(std::size_t open) {
        GlobPattern::Group group{GlobPattern::Group::Set};
        group.first = g_.elems_.size();
        std::size_t elemFrom = g_.texts_.size();
        for (std::size_t i = open + 1;; ++i) {
            if (i == p_.size()) fail("не закрыта скобка «{»", open);
            const char c = p_[i];
            if (c == '\\') {
                if (++i == p_.size()) fail("не закрыта скобка «{»", open);
                g_.texts_ += p_[i];
            } else if (c == ',' || c == '}') {
                g_.elems_.push_back({elemFrom, g_.texts_.size() - elemFrom});
                elemFrom = g_.texts_.size();
                if (c == '}') {
                    group.count = g_.elems_.size() - group.first;
                    if (group.count == 1 && g_.elems_.back().size == 0) {
                        fail("пустой набор «{}»", open);
                    }
                    addGroup(group, open);
                    return i + 1;
                }
            } else if (c == '{' || c == '[') {
                fail(std::string("скобка «") + c + "» внутри набора «{…}»", i);
            } else if (c == ']') {
                fail("скобка «]» внутри набора «{…}»", i);
            } else {
                g_.texts_ += c;
            }
        }
    }

    // A run of digits from `i`: its value, or a fault when past 64 bits.
    uint64_t digits(std::size_t& i, std::size_t end) {
        const std::size_t from = i;
        u128 v = 0;
        while (i < end && IsDigit(p_[i])) {
            v = v * 10 + static_cast<unsigned>(p_[i] - '0');
            if (v > kMax) fail("число больше " + kMaxText, from);
            ++i;
        }
        return static_cast<uint64_t>(v);
    }

    // A step as the classic syntax reads it: blanks, a sign, digits. A minus
    // counts down from 2^64, as there.
    struct Step {
        uint64_t value;
        bool minus;
        std::size_t at;
    };
    Step step(std::size_t& i, std::size_t end) {
        const std::size_t at = i;
        while (i < end && std::strchr(" \t\n\v\f\r", p_[i]) && p_[i] != '\0') ++i;
        bool minus = false;
        if (i < end && (p_[i] == '+' || p_[i] == '-')) minus = p_[i++] == '-';
        if (i == end || !IsDigit(p_[i])) fail("в шаге нет числа", i);
        const uint64_t v = digits(i, end);
        return {minus ? uint64_t{0} - v : v, minus && v != 0, at};
    }

    // The step and width after the ends: `:step` and `:width` (numbers only),
    // then the closing bracket. `span`: the distance between the ends.
    void tail(std::size_t open, std::size_t i, std::size_t close, GlobPattern::Group& group,
              u128 span, bool classic, bool descending, bool numbers) {
        uint64_t stepValue = 1;
        if (i < close && p_[i] == ':') {
            ++i;
            const Step s = step(i, close);
            if (s.value == 0) fail("шаг равен 0", s.at);
            // A minus stands only where the classic syntax takes the step it
            // makes (counted down from 2^64) as a step within the span.
            if (s.minus &&
                !(classic && !descending && (s.value <= span || (span == 0 && s.value == 1)))) {
                fail("шаг не может быть отрицательным: порядок задают концы диапазона", s.at);
            }
            stepValue = s.value;
            if (i < close && p_[i] == ':') {
                const std::size_t at = ++i;
                if (!numbers) fail("ширина бывает только у чисел", at);
                if (i == close || !IsDigit(p_[i])) fail("в ширине нет числа", i);
                const uint64_t w = digits(i, close);
                if (w > static_cast<uint64_t>(kMaxWidth)) {
                    fail("ширина больше " + std::to_string(kMaxWidth), at);
                }
                group.width = static_cast<int>(w);
            }
        }
        if (i != close) fail("лишнее в диапазоне", i);
        const u128 count = span / stepValue + 1;
        if (count > kMax) fail("строк получится больше " + kMaxText, open);
        group.count = static_cast<uint64_t>(count);
        group.step = descending ? -static_cast<i128>(stepValue) : static_cast<i128>(stepValue);
    }

    // The width a first number sets: its digits' count when they start with 0.
    static int widthOf(std::string_view digitsText) {
        return !digitsText.empty() && digitsText[0] == '0'
                   ? static_cast<int>(std::min<std::size_t>(digitsText.size(), 1 << 30))
                   : 0;
    }

    void range(std::size_t open, std::size_t close) {
        const std::size_t b = open + 1;
        // (A letter range's end byte may be a bracket.)
        for (std::size_t k = IsLetterSpanEnd(p_, open) ? b + 3 : b; k < close; ++k) {
            if (p_[k] == '[' || p_[k] == '{') {
                fail(std::string("скобка «") + p_[k] + "» внутри диапазона «[…]»", k);
            }
        }
        const char c = p_[b];
        if (c == '=') {
            std::size_t i = b + 1;
            if (i == close || !IsDigit(p_[i])) fail("после «[=» нужен номер диапазона", i);
            const uint64_t n = digits(i, close);
            GlobPattern::Piece place{false, static_cast<std::size_t>(std::min<uint64_t>(n, kMax)), 0, 0};
            place.width = -1;  // the group's, unless given
            // A linked value: "*factor", then "+offset" or "-offset", then
            // ":width", each optional.
            const auto operand = [&](char sign) {
                const std::size_t at = ++i;
                if (i == close || !IsDigit(p_[i])) fail(std::string("после «") + sign + "» нужно число", at);
                place.linked = true;
                return static_cast<i128>(digits(i, close));
            };
            if (i < close && p_[i] == '*') {
                place.factor = operand('*');
                if (place.factor == 0) fail("множитель равен 0", i - 1);
            }
            if (i < close && (p_[i] == '+' || p_[i] == '-')) {
                const char sign = p_[i];
                place.offset = sign == '-' ? -operand(sign) : operand(sign);
            }
            if (i < close && p_[i] == ':') {
                const std::size_t at = ++i;
                if (i == close || !IsDigit(p_[i])) fail("в ширине нет числа", at);
                const uint64_t w = digits(i, close);
                if (w > static_cast<uint64_t>(kMaxWidth)) fail("ширина больше " + std::to_string(kMaxWidth), at);
                place.linked = true;
                place.width = static_cast<int>(w);
            }
            if (i != close) fail("лишнее после номера диапазона", i);
            refs_.push_back({g_.pieces_.size(), b + 1});
            g_.pieces_.push_back(place);
            return;
        }
        if (c == '<') {
            file(open, close);
        } else if (IsDateStart(p_.substr(b, close - b))) {
            date(open, close);
        } else if (IsDigit(c) || (c == '-' && b + 1 < close && IsDigit(p_[b + 1]))) {
            number(open, close);
        } else if (IsLetter(c)) {
            letters(open, close);
        } else {
            fail("диапазон начинается не с числа и не с буквы", b);
        }
    }

    void number(std::size_t open, std::size_t close) {
        if (p_.substr(open, close - open).find(',') != std::string_view::npos) return list(open, close);
        if (p_[open + 1] == '0' && open + 2 < close && std::strchr("xob", p_[open + 2]) &&
            p_[open + 2] != '\0') {
            return radix(open, close);
        }
        std::size_t i = open + 1;
        const bool negStart = p_[i] == '-';
        if (negStart) ++i;
        const std::size_t startDigits = i;
        const uint64_t a = digits(i, close);
        GlobPattern::Group group{GlobPattern::Group::Number};
        group.width = widthOf(p_.substr(startDigits, i - startDigits));
        i128 from = negStart ? -static_cast<i128>(a) : static_cast<i128>(a);
        i128 to;
        bool classic;
        if (close - i >= 2 && p_[i] == '.' && p_[i + 1] == '.') {
            // Our own form: signed ends.
            classic = false;
            i += 2;
            const bool neg = i < close && p_[i] == '-';
            if (neg) ++i;
            if (i == close || !IsDigit(p_[i])) fail("после «..» нужно число", i);
            const uint64_t z = digits(i, close);
            to = neg ? -static_cast<i128>(z) : static_cast<i128>(z);
        } else if (!negStart && i < close && p_[i] == '-') {
            classic = true;
            ++i;
            while (i < close && (p_[i] == ' ' || p_[i] == '\t')) ++i;
            if (i < close && IsLetter(p_[i])) fail("один конец диапазона число, другой буква", i);
            if (i == close || !IsDigit(p_[i])) {
                fail("после «-» нужно число (отрицательные числа: «[-5..5]»)", i);
            }
            to = static_cast<i128>(digits(i, close));
        } else {
            fail(negStart ? "между отрицательными концами нужно «..»" : "после числа нужно «-» или «..»",
                 i);
        }
        const bool descending = to < from;
        const u128 span = static_cast<u128>(descending ? from - to : to - from);
        tail(open, i, close, group, span, classic, descending, true);
        group.start = from;
        addGroup(group, open);
    }

    // `[2,5-7,12-16:2]`: items of one value or a range with its own step and
    // width, one after the other in one group.
    void list(std::size_t open, std::size_t close) {
        GlobPattern::Group group{GlobPattern::Group::List};
        group.first = g_.items_.size();
        uint64_t count = 0;
        for (std::size_t i = open + 1;;) {
            const std::size_t end = std::min(p_.find(',', i), close);
            if (i == end || !IsDigit(p_[i])) fail("элемент списка начинается не с числа", i);
            const std::size_t from = i;
            const uint64_t a = digits(i, end);
            GlobPattern::Group item{GlobPattern::Group::Number};
            item.width = widthOf(p_.substr(from, i - from));
            uint64_t z = a;
            if (i < end && p_[i] == '-') {
                ++i;
                if (i == end || !IsDigit(p_[i])) fail("после «-» нужно число", i);
                z = digits(i, end);
            } else if (i < end && p_[i] != ':') {
                fail("после числа нужно «-», «:» или «,»", i);
            }
            const bool descending = z < a;
            tail(from, i, end, item, descending ? a - z : z - a, false, descending, true);
            if (item.count > kMax - count) fail("строк получится больше " + kMaxText, from);
            g_.items_.push_back({static_cast<i128>(a), item.step, item.count, count, item.width});
            count += item.count;
            if (end == close) break;
            i = end + 1;
        }
        group.items = g_.items_.size() - group.first;
        group.count = count;
        addGroup(group, open);
    }

    // `[0x00-0xff]`, `[0o0-0o17]`, `[0b0-0b1111]`: numbers in radix 16, 8 or
    // 2, in the case typed, zeros before the first setting the width.
    void radix(std::size_t open, std::size_t close) {
        const char prefix = p_[open + 2];
        const unsigned base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : 2;
        int upper = -1;  // not known yet
        std::size_t i = open + 1;
        const auto end = [&](int& width) {
            const std::size_t at = i;
            if (close - i < 2 || p_[i] != '0' || p_[i + 1] != prefix) {
                fail(std::string("нужно число с «0") + prefix + "»", at);
            }
            i += 2;
            const std::size_t from = i;
            u128 v = 0;
            for (; i < close; ++i) {
                const char c = p_[i];
                unsigned d = 36;
                if (IsDigit(c)) d = static_cast<unsigned>(c - '0');
                if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
                if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
                if (d >= base) break;
                if (d >= 10) {
                    const int up = IsUpper(c) ? 1 : 0;
                    if (upper != -1 && upper != up) fail("цифры разного регистра", i);
                    upper = up;
                }
                v = v * base + d;
                if (v > kMax) fail("число больше " + kMaxText, at);
            }
            if (i == from) fail(std::string("после «0") + prefix + "» нужны цифры", i);
            width = widthOf(p_.substr(from, i - from));
            return static_cast<uint64_t>(v);
        };
        GlobPattern::Group group{GlobPattern::Group::Number};
        group.radix = base;
        const uint64_t a = end(group.width);
        if (i == close || p_[i] != '-') fail("после числа нужно «-»", i);
        ++i;
        int ignored = 0;
        const uint64_t z = end(ignored);
        group.upper = upper == 1;
        const bool descending = z < a;
        tail(open, i, close, group, descending ? a - z : z - a, false, descending, true);
        group.start = static_cast<i128>(a);
        addGroup(group, open);
    }

    // `[<names.txt]`: the lines of a file, read when they are written; the
    // file is opened and counted now, so an unreadable one is refused first.
    void file(std::size_t open, std::size_t close) {
        const std::size_t at = open + 2;
        const std::string path(p_.substr(at, close - at));
        if (path.empty()) fail("после «[<» нужно имя файла", at);
        std::shared_ptr<detail::LineFile> lines;
        try {
            lines = std::make_shared<detail::LineFile>(path);
        } catch (const InOutError& e) {
            throw GlobFileError(path, e, at);
        } catch (const detail::LineFile::LineTooLong& e) {
            fail("в файле «" + path + "» строка " + std::to_string(e.line) + " длиннее " +
                     std::to_string(detail::LineFile::kMaxLine) + " байт",
                 at);
        }
        if (lines->count() == 0) fail("в файле «" + path + "» нет ни одной строки", at);
        GlobPattern::Group group{GlobPattern::Group::File};
        group.first = g_.files_.size();
        group.count = lines->count();
        g_.files_.push_back(std::move(lines));
        addGroup(group, open);
    }

    // A date range's first end, then "..".
    static bool IsDateStart(std::string_view t) {
        const std::size_t n = DateSize(t);
        return n > 0 && t.substr(n, 2) == "..";
    }
    // How long the date that starts `t` is: "YYYY-MM", "YYYY-MM-DD" or
    // "YYYY-MM-DDTHH:MM"; 0 when none does.
    static std::size_t DateSize(std::string_view t) {
        const auto digitsAt = [&](std::size_t at, std::size_t n) {
            if (at + n > t.size()) return false;
            for (std::size_t k = at; k < at + n; ++k) {
                if (!IsDigit(t[k])) return false;
            }
            return true;
        };
        if (!digitsAt(0, 4) || t.size() < 7 || t[4] != '-' || !digitsAt(5, 2)) return 0;
        std::size_t at = 7;
        if (at < t.size() && t[at] == '-') {
            if (!digitsAt(at + 1, 2)) return 0;
            at += 3;
            if (at < t.size() && t[at] == 'T') {
                if (!digitsAt(at + 1, 2) || at + 3 >= t.size() || t[at + 3] != ':' || !digitsAt(at + 4, 2))
                    return 0;
                at += 6;
            }
        }
        return at;
    }

    // `[2024-01-30..2024-03-02]`, `[2024-01..2025-12:3m:%Y%m]`,
    // `[2024-01-01T00:00..2024-01-01T23:00:1h:%H%M]`: dates of the proleptic
    // Gregorian calendar (years 0001 to 9999) or times of day, counted in
    // the unit of the ends (months, days or minutes) or by a step in one
    // that goes into it, shown by a format.
    void date(std::size_t open, std::size_t close) {
        GlobPattern::Group group{GlobPattern::Group::Date};
        std::size_t i = open + 1;
        // An end: its value in the unit of its precision.
        const auto end = [&](GlobPattern::Group::Unit& unit) -> int64_t {
            const std::size_t at = i;
            const auto two = [&](std::size_t k) { return (p_[k] - '0') * 10 + (p_[k + 1] - '0'); };
            const int y = two(i) * 100 + two(i + 2);
            const int m = two(i + 5);
            i += 7;
            if (y < 1 || m < 1 || m > 12) fail("нет такой даты", at);
            if (i == close || p_[i] != '-') {
                unit = GlobPattern::Group::Months;
                return int64_t{y} * 12 + (m - 1);
            }
            const int d = two(i + 1);
            i += 3;
            static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            if (d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) fail("нет такой даты", at);
            const int64_t days = GlobPattern::DayNumber(y, m, d);
            if (i == close || p_[i] != 'T') {
                unit = GlobPattern::Group::Days;
                return days;
            }
            const int h = two(i + 1), mi = two(i + 4);
            if (h > 23 || mi > 59) fail("нет такого времени", i + 1);
            i += 6;
            unit = GlobPattern::Group::Minutes;
            return days * 1440 + h * 60 + mi;
        };
        const int64_t from = end(group.unit);
        i += 2;  // ".."
        const std::size_t toAt = i;
        GlobPattern::Group::Unit toUnit{};
        if (DateSize(p_.substr(i, close - i)) == 0) fail("после «..» нужна дата того же вида", toAt);
        const int64_t to = end(toUnit);
        if (toUnit != group.unit) fail("после «..» нужна дата того же вида", toAt);
        // The step: a count and a unit (min, h, d, w, m, y), the ends' own
        // when none.
        int64_t step = 1;
        if (i < close && p_[i] == ':') {
            const std::size_t at = ++i;
            if (i == close || !IsDigit(p_[i])) fail("в шаге нет числа", at);
            const uint64_t n = digits(i, close);
            if (n == 0) fail("шаг равен 0", at);
            std::size_t u = i;
            while (u < close && IsLower(p_[u])) ++u;
            const std::string_view name = p_.substr(i, u - i);
            int64_t per = 0;  // the ends' units in one of the step's
            const auto unit = group.unit;
            if (name.empty()) {
                per = 1;
            } else if (unit == GlobPattern::Group::Months) {
                per = name == "m" ? 1 : name == "y" ? 12 : 0;
            } else if (unit == GlobPattern::Group::Days) {
                per = name == "d" ? 1 : name == "w" ? 7 : 0;
            } else {
                per = name == "min" ? 1 : name == "h" ? 60 : name == "d" ? 1440 : name == "w" ? 10080 : 0;
            }
            if (per == 0) {
                fail(unit == GlobPattern::Group::Months ? "шаг месяцев: m или y"
                     : unit == GlobPattern::Group::Days ? "шаг дней: d или w"
                                                        : "шаг времени: min, h, d или w",
                     i);
            }
            // (A step past every span of years 0001 to 9999 makes one value.)
            constexpr int64_t kPastEverySpan = int64_t{1} << 40;
            step = n > static_cast<uint64_t>(kPastEverySpan / per) ? kPastEverySpan
                                                                   : static_cast<int64_t>(n) * per;
            i = u;
        }
        // The format: the rest, its codes no finer than the ends.
        std::string format = group.unit == GlobPattern::Group::Months ? "%Y-%m"
                             : group.unit == GlobPattern::Group::Days ? "%Y-%m-%d"
                                                                      : "%Y-%m-%dT%H:%M";
        if (i < close && p_[i] == ':') {
            format.assign(p_.substr(i + 1, close - i - 1));
            for (std::size_t k = i + 1; k < close; ++k) {
                if (p_[k] != '%') continue;
                const char code = k + 1 < close ? p_[k + 1] : '\0';
                const bool known = code != '\0' && std::strchr("YymdjHM%", code) != nullptr;
                if (!known) fail("в формате даты неизвестно «%" + std::string(1, code == '\0' ? ' ' : code) + "»", k);
                if ((std::strchr("djHM", code) && group.unit == GlobPattern::Group::Months) ||
                    (std::strchr("HM", code) && group.unit == GlobPattern::Group::Days)) {
                    fail(std::string("в формате «%") + code + "», а у концов диапазона его нет", k);
                }
                ++k;
            }
            i = close;
        }
        if (i != close) fail("лишнее в диапазоне", i);
        group.first = g_.texts_.size();
        group.items = format.size();
        g_.texts_ += format;
        const int64_t span = to >= from ? to - from : from - to;
        group.count = static_cast<uint64_t>(span / step) + 1;
        group.start = from;
        group.step = to >= from ? step : -step;
        addGroup(group, open);
    }

    void letters(std::size_t open, std::size_t close) {
        std::size_t i = open + 1;
        const std::size_t firstFrom = i;
        while (i < close && IsLetter(p_[i])) ++i;
        const std::string_view first = p_.substr(firstFrom, i - firstFrom);
        if (i < close && IsDigit(p_[i])) fail("один конец диапазона буква, другой число", i);
        if (i == close || p_[i] != '-') fail("после буквы нужно «-»", i);
        const std::size_t lastFrom = ++i;
        while (i < close && IsLetter(p_[i])) ++i;
        const std::string_view last = p_.substr(lastFrom, i - lastFrom);
        if (last.empty() && first.size() == 1 && IsLetterSpanEnd(p_, open)) {
            // A letter to a byte past the letters.
            GlobPattern::Group group{GlobPattern::Group::Chars};
            const int a = static_cast<unsigned char>(first[0]);
            const int z = static_cast<unsigned char>(p_[lastFrom]);
            tail(open, lastFrom + 1, close, group, static_cast<u128>(z - a), true, false, false);
            group.start = a;
            addGroup(group, open);
            return;
        }
        if (last.empty()) {
            if (i < close && IsDigit(p_[i])) fail("один конец диапазона буква, другой число", i);
            fail("после «-» нужна буква", i);
        }
        GlobPattern::Group group{GlobPattern::Group::Chars};
        if (first.size() == 1 && last.size() == 1) {
            // One letter each: the classic syntax takes any ascending pair no
            // more than 25 apart, counting through the bytes between cases.
            const int a = static_cast<unsigned char>(first[0]);
            const int z = static_cast<unsigned char>(last[0]);
            if ((a <= z && z - a > 25) || (a > z && IsUpper(first[0]) != IsUpper(last[0]))) {
                fail("буквы концов диапазона разного регистра", lastFrom);
            }
            tail(open, i, close, group, static_cast<u128>(a <= z ? z - a : a - z), true, z < a, false);
            group.start = a;
            addGroup(group, open);
            return;
        }
        // Several letters: numerals a, b, ..., z, aa, ab, ..., in one case.
        group.kind = GlobPattern::Group::Letters;
        group.upper = IsUpper(first[0]);
        auto numeral = [&](std::string_view s, std::size_t at) {
            u128 v = 0;
            for (std::size_t k = 0; k < s.size(); ++k) {
                if (IsUpper(s[k]) != group.upper) fail("буквы концов диапазона разного регистра", at + k);
                v = v * 26 + static_cast<unsigned>((s[k] | 0x20) - 'a' + 1);
                if (v > kMax) fail("буквенное число больше " + kMaxText, at);
            }
            return static_cast<uint64_t>(v);
        };
        const uint64_t a = numeral(first, firstFrom);
        const uint64_t z = numeral(last, lastFrom);
        tail(open, i, close, group, z >= a ? z - a : a - z, false, z < a, false);
        group.start = a;
        addGroup(group, open);
    }

    GlobPattern& g_;
    std::string_view p_;
    // Where each group starts, for the total's message.
    std::vector<std::size_t> starts_;
    // Back-references: the piece, and where its number stands.
    std::vector<std::pair<std::size_t, std::size_t>> refs_;
};

GlobPattern::GlobPattern(std::string_view pattern) {
    GlobParser(*this, pattern).run();
}

std::string GlobErrorText(std::string_view pattern, const GlobError& e) {
    return "Шаблон не принят: " + std::string(e.what()) + detail::PositionAndCaret(pattern, e.offset());
}

}  // namespace qv
