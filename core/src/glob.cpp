#include "quorvant/glob.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "list_writing.h"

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
bool IsIpv6Literal(std::string_view inside) {
    const std::size_t pct = inside.find('%');
    if (!IsIpv6Address(inside.substr(0, pct))) return false;
    if (pct == std::string_view::npos) return true;
    std::string_view zone = inside.substr(pct + 1);
    if (zone.size() > 2 && zone.substr(0, 2) == "25") zone.remove_prefix(2);
    if (zone.empty() || zone.size() > 15) return false;
    for (char c : zone) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '/' || c == '?' || c == '#' || c == '@') return false;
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
               IsIpv6Literal(hostPort.substr(1, hostPort.size() - 2));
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
            if (i != close) fail("лишнее после номера диапазона", i);
            refs_.push_back({g_.pieces_.size(), b + 1});
            g_.pieces_.push_back({false, static_cast<std::size_t>(std::min<uint64_t>(n, kMax)), 0, 0});
            return;
        }
        if (IsDigit(c) || (c == '-' && b + 1 < close && IsDigit(p_[b + 1]))) {
            number(open, close);
        } else if (IsLetter(c)) {
            letters(open, close);
        } else {
            fail("диапазон начинается не с числа и не с буквы", b);
        }
    }

    void number(std::size_t open, std::size_t close) {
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

namespace {

// Appends `v` in decimal, its digits padded with zeros to `width`. Values lie
// within +-(2^64 - 1), so the magnitude fits 64 bits.
void AppendNumber(i128 v, int width, std::string& out) {
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    uint64_t m = static_cast<uint64_t>(v < 0 ? -v : v);
    while (m >= 100) {
        p -= 2;
        std::memcpy(p, &detail::kPairs[2 * (m % 100)], 2);
        m /= 100;
    }
    if (m >= 10) {
        p -= 2;
        std::memcpy(p, &detail::kPairs[2 * m], 2);
    } else {
        *--p = static_cast<char>('0' + m);
    }
    if (v < 0) out += '-';
    if (end - p < width) out.append(static_cast<std::size_t>(width - (end - p)), '0');
    out.append(p, end);
}

}  // namespace

void GlobPattern::appendValue(std::size_t g, uint64_t i, std::string& out) const {
    const Group& group = groups_[g];
    const i128 v = group.start + static_cast<i128>(i) * group.step;
    switch (group.kind) {
    case Group::Set: {
        const Elem& e = elems_[group.first + i];
        out.append(texts_, e.at, e.size);
        break;
    }
    case Group::Number: AppendNumber(v, group.width, out); break;
    case Group::Chars: out += static_cast<char>(static_cast<unsigned char>(v)); break;
    case Group::Letters: {
        char buf[16];
        char* end = buf + sizeof buf;
        char* p = end;
        const char base = group.upper ? 'A' : 'a';
        for (uint64_t n = static_cast<uint64_t>(v); n > 0; n = (n - 1) / 26) {
            *--p = static_cast<char>(base + static_cast<int>((n - 1) % 26));
        }
        out.append(p, end);
        break;
    }
    }
}

std::string GlobErrorText(std::string_view pattern, const GlobError& e) {
    // Columns count characters: a UTF-8 sequence is one. A tab stays a tab
    // under the pattern, so the caret stands where it is shown.
    std::string shown, caret;
    std::size_t column = 1;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(pattern[k]);
        const bool continuation = (c & 0xC0) == 0x80;
        shown += c < 0x20 && c != '\t' ? '?' : static_cast<char>(c);
        if (k < e.offset() && !continuation) {
            caret += c == '\t' ? '\t' : ' ';
            ++column;
        }
    }
    return "Шаблон не принят: " + std::string(e.what()) + " (позиция " + std::to_string(column) +
           ").\n" + shown + "\n" + caret + "^";
}

namespace {

using detail::kPairs;
using detail::Ticker;

// The two-letter texts "aa" to "zz" (or in capitals), one after the other:
// the last two letters of a letter numeral, as kPairs are of a number.
template <char Base>
constexpr auto kLetterPairs = [] {
    std::array<char, 2 * 26 * 26> pairs{};
    for (int i = 0; i < 26 * 26; ++i) {
        pairs[2 * i] = static_cast<char>(Base + i / 26);
        pairs[2 * i + 1] = static_cast<char>(Base + i % 26);
    }
    return pairs;
}();

// `k` copies of the `size`-byte `line` from `dst` on, the last `M` (1 or 2)
// characters at each of `places` offsets `at` counting from `low` by `step`
// (which may be negative), pair `low` being `pairs[2 * low]` and the one
// after it. With C > 0 each copy moves 16 * C bytes, so up to 16 * C - size
// bytes past the last line are written too.
template <int C, int M>
void Stamp(char* dst, const char* line, std::size_t size, const std::size_t* at, std::size_t places,
           int low, int step, uint64_t k, const char* pairs) {
    char pieces[C > 0 ? 16 * C : 1] = {};
    if constexpr (C > 0) std::memcpy(pieces, line, size);
    for (uint64_t t = 0; t < k; ++t, low += step, dst += size) {
        if constexpr (C > 0) {
            std::memcpy(dst, pieces, sizeof pieces);
        } else {
            std::memcpy(dst, line, size);
        }
        for (std::size_t p = 0; p < places; ++p) {
            std::memcpy(dst + at[p], &pairs[2 * low + 2 - M], M);
        }
    }
}
using StampFn = void (*)(char*, const char*, std::size_t, const std::size_t*, std::size_t, int, int,
                         uint64_t, const char*);
template <int C>
constexpr StampFn StampOf(int m) {
    return m == 1 ? Stamp<C, 1> : Stamp<C, 2>;
}
StampFn StampFor(std::size_t size, int m) {
    switch ((size + 15) / 16) {
    case 1: return StampOf<1>(m);
    case 2: return StampOf<2>(m);
    case 3: return StampOf<3>(m);
    case 4: return StampOf<4>(m);
    default: return StampOf<0>(m);
    }
}

// `k` copies of the `size`-byte `line` from `dst` on, with the byte `first`
// counting by `step` at each of `places` offsets `at`. Like Stamp.
template <int C>
void StampBytes(char* dst, const char* line, std::size_t size, const std::size_t* at,
                std::size_t places, int first, int step, uint64_t k, const char*) {
    char pieces[C > 0 ? 16 * C : 1] = {};
    if constexpr (C > 0) std::memcpy(pieces, line, size);
    for (uint64_t t = 0; t < k; ++t, first += step, dst += size) {
        if constexpr (C > 0) {
            std::memcpy(dst, pieces, sizeof pieces);
        } else {
            std::memcpy(dst, line, size);
        }
        for (std::size_t p = 0; p < places; ++p) dst[at[p]] = static_cast<char>(first);
    }
}
StampFn StampBytesFor(std::size_t size) {
    switch ((size + 15) / 16) {
    case 1: return StampBytes<1>;
    case 2: return StampBytes<2>;
    case 3: return StampBytes<3>;
    case 4: return StampBytes<4>;
    default: return StampBytes<0>;
    }
}

// The current line, with the odometer of the groups' values behind it.
class Expansion {
public:
    Expansion(const GlobPattern& g, const std::string& eol)
        : g_(g), eol_(eol), index_(g.groups().size(), 0), text_(g.groups().size()),
          places_(g.groups().size()), firstPiece_(g.groups().size(), SIZE_MAX),
          at_(g.pieces().size() + 1) {
        const auto& pieces = g.pieces();
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            if (pieces[p].fixed) continue;
            places_[pieces[p].group].push_back(p);
            firstPiece_[pieces[p].group] = std::min(firstPiece_[pieces[p].group], p);
        }
        for (std::size_t k = 0; k < text_.size(); ++k) g_.appendValue(k, 0, text_[k]);
        rebuild(0);
    }

    const std::string& line() const { return line_; }

    // Group `k` to its value `i`.
    void set(std::size_t k, uint64_t i) {
        const GlobPattern::Group& group = g_.groups()[k];
        if (i == index_[k] + 1 && group.kind == GlobPattern::Group::Number && group.step > 0 &&
            group.step < 10 && text_[k][0] != '-') {
            // The next number added to this one's digits, when it needs no
            // more of them.
            std::string& t = text_[k];
            std::size_t d = t.size();
            int carry = static_cast<int>(group.step);
            while (carry != 0 && d > 0) {
                --d;
                const int sum = t[d] - '0' + carry;
                t[d] = static_cast<char>('0' + sum % 10);
                carry = sum / 10;
            }
            if (carry == 0) {
                index_[k] = i;
                for (std::size_t p : places_[k])
                    std::memcpy(&line_[at_[p] + d], t.data() + d, t.size() - d);
                return;
            }
            // Past its digits: made again below.
        } else if (group.kind == GlobPattern::Group::Chars) {
            // One byte, always.
            const i128 v = group.start + static_cast<i128>(i) * group.step;
            const char c = static_cast<char>(static_cast<unsigned char>(v));
            index_[k] = i;
            text_[k][0] = c;
            for (std::size_t p : places_[k]) line_[at_[p]] = c;
            return;
        }
        index_[k] = i;
        scratch_.clear();
        g_.appendValue(k, i, scratch_);
        if (scratch_.size() == text_[k].size()) {
            for (std::size_t p : places_[k]) std::memcpy(&line_[at_[p]], scratch_.data(), scratch_.size());
            text_[k].swap(scratch_);
        } else {
            text_[k].swap(scratch_);
            rebuild(firstPiece_[k]);
        }
    }
    uint64_t index(std::size_t k) const { return index_[k]; }

    // Moves the groups before `k` on like an odometer and sets `k` and those
    // after it to their first values; false past the last line. Without
    // `setLast` the last group keeps its text (its value is then index 0,
    // but the line shows another): for a writer that makes the group's
    // texts itself and only takes the rest of the line from here.
    bool carry(std::size_t k, bool setLast = true) {
        std::size_t j = k;
        while (j > 0) {
            --j;
            if (index_[j] + 1 < g_.groups()[j].count) {
                set(j, index_[j] + 1);
                const std::size_t end = setLast ? index_.size() : index_.size() - 1;
                for (std::size_t r = j + 1; r < end; ++r) set(r, 0);
                if (!setLast) index_.back() = 0;
                return true;
            }
        }
        return false;
    }

    // How many lines from this one on differ only in the last digits of the
    // last group, and how many digits that is (1 or 2); 0 when none do.
    uint64_t run(int& lowDigits, int& low, int& step) const {
        if (index_.empty()) return 0;
        const std::size_t k = index_.size() - 1;
        const GlobPattern::Group& group = g_.groups()[k];
        if (group.kind != GlobPattern::Group::Number || group.step >= 100 || group.step <= -100) {
            return 0;
        }
        // The digits after a minus count the other way.
        const i128 v = group.start + static_cast<i128>(index_[k]) * group.step;
        const bool minus = v < 0;
        const i128 magnitude = minus ? -v : v;
        const std::string& t = text_[k];
        const std::size_t digits = t.size() - (minus ? 1 : 0);
        lowDigits = digits >= 2 ? 2 : 1;
        low = (digits >= 2 ? (t[t.size() - 2] - '0') * 10 : 0) + (t.back() - '0');
        step = static_cast<int>(minus ? -group.step : group.step);
        uint64_t n;
        if (step > 0) {
            n = static_cast<uint64_t>(((lowDigits == 2 ? 99 : 9) - low) / step) + 1;
        } else {
            // Down to no fewer digits than the text shows, and never below 0
            // (below 1 after a minus: 0 has none).
            i128 floor = minus ? 1 : 0;
            if (digits > 1 && static_cast<int>(digits) > group.width) {
                floor = 1;
                for (std::size_t d = 1; d < digits; ++d) floor *= 10;
            }
            const i128 room = std::min<i128>(low, magnitude - floor);
            if (room < 0) return 0;
            n = static_cast<uint64_t>(room / -step) + 1;
        }
        return std::min(n, group.count - index_[k]);
    }

    // For a last group of letters or bytes: how many lines from this one on
    // differ only in the last byte of the group's text (a letter numeral's
    // last letter, before it wraps round), that byte now, and its step; 0
    // when none do.
    uint64_t byteRun(int& first, int& step) const {
        if (index_.empty()) return 0;
        const std::size_t k = index_.size() - 1;
        const GlobPattern::Group& group = g_.groups()[k];
        const uint64_t left = group.count - index_[k];
        if (group.kind == GlobPattern::Group::Chars) {
            first = static_cast<unsigned char>(text_[k].back());
            step = static_cast<int>(group.step);
            return left;
        }
        if (group.kind != GlobPattern::Group::Letters || group.step > 25 || group.step < -25) return 0;
        const char base = group.upper ? 'A' : 'a';
        const int letter = text_[k].back() - base;
        step = static_cast<int>(group.step);
        first = base + letter;
        const uint64_t n = static_cast<uint64_t>(step > 0 ? (25 - letter) / step : letter / -step) + 1;
        return std::min(n, left);
    }

    // For a last group of letter numerals of two letters or more: how many
    // lines from this one on differ only in the last two letters (before the
    // letters before them change), those two now as a pair (aa = 0, ab = 1,
    // zz = 675) and the pair's step; 0 when none do.
    uint64_t letterPairRun(int& pair, int& step) const {
        if (index_.empty()) return 0;
        const std::size_t k = index_.size() - 1;
        const GlobPattern::Group& group = g_.groups()[k];
        const std::string& t = text_[k];
        if (group.kind != GlobPattern::Group::Letters || t.size() < 2 || group.step > 675 ||
            group.step < -675) {
            return 0;
        }
        const char base = group.upper ? 'A' : 'a';
        pair = (t[t.size() - 2] - base) * 26 + (t.back() - base);
        step = static_cast<int>(group.step);
        const uint64_t n = static_cast<uint64_t>(step > 0 ? (675 - pair) / step : pair / -step) + 1;
        return std::min(n, group.count - index_[k]);
    }

    // The line cut at the places of group `k` (in the order they stand): the
    // fixed parts before, between and after them, the last with the line
    // end, as offsets into line() and lengths.
    void partsAround(std::size_t k, std::vector<std::pair<std::size_t, std::size_t>>& parts) const {
        parts.clear();
        std::size_t from = 0;
        for (std::size_t p : places_[k]) {
            parts.push_back({from, at_[p] - from});
            from = at_[p] + text_[k].size();
        }
        parts.push_back({from, line_.size() - from});
    }
    std::size_t textSize(std::size_t k) const { return text_[k].size(); }
    const std::string& text(std::size_t k) const { return text_[k]; }
    // Where each place of group `k` starts in the line.
    void placesAt(std::size_t k, std::vector<std::size_t>& at) const {
        at.clear();
        for (std::size_t p : places_[k]) at.push_back(at_[p]);
    }

    // Where the last group's low digits stand in the line.
    const std::vector<std::size_t>& lowPlaces(int lowDigits) {
        lowAt_.clear();
        const std::size_t k = index_.size() - 1;
        for (std::size_t p : places_[k]) lowAt_.push_back(at_[p] + text_[k].size() - lowDigits);
        return lowAt_;
    }

private:
    // The line again from piece `from` on.
    void rebuild(std::size_t from) {
        line_.resize(at_[from]);
        const auto& pieces = g_.pieces();
        for (std::size_t p = from; p < pieces.size(); ++p) {
            at_[p] = line_.size();
            if (pieces[p].fixed) {
                line_ += g_.pieceText(pieces[p]);
            } else {
                line_ += text_[pieces[p].group];
            }
        }
        at_[pieces.size()] = line_.size();
        line_ += eol_;
    }

    const GlobPattern& g_;
    const std::string& eol_;
    std::vector<uint64_t> index_;
    std::vector<std::string> text_;
    std::vector<std::vector<std::size_t>> places_;
    std::vector<std::size_t> firstPiece_;
    std::vector<std::size_t> at_;  // where each piece starts in the line
    std::vector<std::size_t> lowAt_;
    std::string line_;
    std::string scratch_;
};

// Copies `n` bytes in 16-byte pieces: up to 15 bytes more are read from
// `src` and written at `dst`, so both must have that room.
inline void CopyPieces(char* dst, const char* src, std::size_t n) {
    for (std::size_t k = 0; k < n; k += 16) std::memcpy(dst + k, src + k, 16);
}

// The last group's values written line after line straight into the
// writer's buffer, for every kind of group: each line is its fixed parts
// around the group's places and the value's text between them, every piece
// copied in a few 16-byte moves. The value's text is made from the value
// itself (a set's from its elements, kept once with room after them).
class LastGroupWriter {
public:
    // Lines no longer than this go this way; longer ones line by line.
    static constexpr std::size_t kMaxLine = 1 << 16;
    static constexpr std::size_t kSlack = 16;

    explicit LastGroupWriter(const GlobPattern& g)
        : last_(g.groups().size() - 1), group_(g.groups()[last_]) {
        switch (group_.kind) {
        case GlobPattern::Group::Set:
            for (uint64_t i = 0; i < group_.count; ++i) {
                offsets_.push_back(store_.size());
                g.appendValue(last_, i, store_);
                longest_ = std::max(longest_, store_.size() - offsets_.back());
            }
            offsets_.push_back(store_.size());
            store_.append(kSlack, '\0');
            break;
        case GlobPattern::Group::Number: longest_ = 21 + static_cast<std::size_t>(group_.width); break;
        case GlobPattern::Group::Chars: longest_ = 1; break;
        case GlobPattern::Group::Letters: longest_ = 14; break;
        }
        for (const GlobPattern::Piece& piece : g.pieces()) places_ += !piece.fixed && piece.group == last_;
    }

    // Whether the lines from the current one on are short enough.
    bool fits(const Expansion& x) const {
        return x.line().size() - places_ * x.textSize(last_) + places_ * longest_ <= kMaxLine;
    }

    // Writes the lines of values `i` on until the group's last value or, for
    // a number the stamping loop takes, its first value not below 0. Sets
    // `next` to the value after the last one written. False when stopped.
    // As many lines as fit in the writer's buffer before the next report go
    // in one pass, each no longer than the longest value makes it, so the
    // reports come after the lines they would line by line.
    bool write(const Expansion& x, uint64_t i, Writer& out, Ticker& reporter, uint64_t& next) {
        x.partsAround(last_, parts_);
        line_.assign(x.line());
        line_.append(kSlack, '\0');
        std::size_t fixed = 0;
        for (const auto& part : parts_) fixed += part.second;
        const std::size_t places = parts_.size() - 1;
        const std::size_t most = fixed + places * longest_;
        const bool stamping = group_.kind == GlobPattern::Group::Number && group_.step < 100 &&
                              group_.step > -100;
        const i128 step = group_.step;
        i128 v = group_.start + static_cast<i128>(i) * step;
        const char* const head = line_.data() + parts_[0].first;
        const std::size_t headSize = parts_[0].second;
        const char* const tail = line_.data() + parts_.back().first;
        const std::size_t tailSize = parts_.back().second;
        next = i;
        while (i < group_.count) {
            if (stamping && v >= 0) break;
            uint64_t k = std::min(group_.count - i, reporter.linesBeforeReport(most));
            if (out.room() < most + kSlack) out.flush();
            if (out.room() < most + kSlack) {
                // A buffer smaller than the line: piece by piece.
                std::size_t n;
                const char* text = textOf(v, i, n);
                for (std::size_t p = 0; p < places; ++p) {
                    out.write(line_.data() + parts_[p].first, parts_[p].second);
                    out.write(text, n);
                }
                out.write(tail, tailSize);
                ++i;
                v += step;
                next = i;
                if (!reporter.lines(1, fixed + places * n)) return false;
                continue;
            }
            if (k * most > out.room() - kSlack) k = (out.room() - kSlack) / most;
            char* const begin = out.reserve(most + kSlack);
            char* dst = begin;
            uint64_t t = 0;
            if (group_.kind == GlobPattern::Group::Set && places == 1) {
                // The commonest case on its own: no value to make.
                const char* const store = store_.data();
                const std::size_t* const offsets = offsets_.data() + i;
                for (; t < k; ++t) {
                    const std::size_t n = offsets[t + 1] - offsets[t];
                    CopyPieces(dst, head, headSize);
                    CopyPieces(dst + headSize, store + offsets[t], n);
                    CopyPieces(dst + headSize + n, tail, tailSize);
                    dst += headSize + n + tailSize;
                }
            }
            for (; t < k; ++t, v += step) {
                if (stamping && v >= 0) break;
                std::size_t n;
                const char* text = textOf(v, i + t, n);
                if (places == 1) {
                    CopyPieces(dst, head, headSize);
                    CopyPieces(dst + headSize, text, n);
                    CopyPieces(dst + headSize + n, tail, tailSize);
                    dst += headSize + n + tailSize;
                } else {
                    for (std::size_t p = 0; p < places; ++p) {
                        CopyPieces(dst, line_.data() + parts_[p].first, parts_[p].second);
                        dst += parts_[p].second;
                        CopyPieces(dst, text, n);
                        dst += n;
                    }
                    CopyPieces(dst, tail, tailSize);
                    dst += tailSize;
                }
            }
            out.commit(static_cast<std::size_t>(dst - begin));
            i += t;
            next = i;
            if (t > 0 && !reporter.linesOf(t, static_cast<std::size_t>(dst - begin))) return false;
        }
        return true;
    }

private:
    // The text of value `i` (`v` in the group's numbering) and its length.
    const char* textOf(i128 v, uint64_t i, std::size_t& n) {
        char* const end = text_ + kTextEnd;
        char* p = end;
        switch (group_.kind) {
        case GlobPattern::Group::Set:
            n = offsets_[i + 1] - offsets_[i];
            return store_.data() + offsets_[i];
        case GlobPattern::Group::Number: {
            uint64_t m = static_cast<uint64_t>(v < 0 ? -v : v);
            while (m >= 100) {
                p -= 2;
                std::memcpy(p, &kPairs[2 * (m % 100)], 2);
                m /= 100;
            }
            if (m >= 10) {
                p -= 2;
                std::memcpy(p, &kPairs[2 * m], 2);
            } else {
                *--p = static_cast<char>('0' + m);
            }
            while (end - p < group_.width) *--p = '0';
            if (v < 0) *--p = '-';
            break;
        }
        case GlobPattern::Group::Chars: *--p = static_cast<char>(static_cast<unsigned char>(v)); break;
        case GlobPattern::Group::Letters: {
            // The numeral of the value before or after the last one is that
            // one's, counted on by one like an odometer (a = 1, z = 26,
            // aa = 27); any other is made again.
            const char base = group_.upper ? 'A' : 'a';
            char* const lettersEnd = letters_ + kLettersEnd;
            if (lettersSize_ > 0 && v == lettersValue_ + 1) {
                for (char* q = lettersEnd - 1;; --q) {
                    if (q < lettersEnd - lettersSize_) {
                        *q = base;
                        ++lettersSize_;
                        break;
                    }
                    if (*q != base + 25) {
                        ++*q;
                        break;
                    }
                    *q = base;
                }
            } else if (lettersSize_ > 0 && v == lettersValue_ - 1) {
                for (char* q = lettersEnd - 1;; --q) {
                    if (*q != base) {
                        --*q;
                        break;
                    }
                    if (q == lettersEnd - lettersSize_) {
                        --lettersSize_;
                        break;
                    }
                    *q = static_cast<char>(base + 25);
                }
            } else {
                char* q = lettersEnd;
                for (uint64_t m = static_cast<uint64_t>(v); m > 0; m = (m - 1) / 26) {
                    *--q = static_cast<char>(base + static_cast<int>((m - 1) % 26));
                }
                lettersSize_ = static_cast<std::size_t>(lettersEnd - q);
            }
            lettersValue_ = v;
            n = lettersSize_;
            return lettersEnd - n;
        }
        }
        n = static_cast<std::size_t>(end - p);
        return p;
    }

    // The last letter numeral made, right-aligned; room after it.
    static constexpr std::size_t kLettersEnd = 32;
    char letters_[kLettersEnd + kSlack] = {};
    std::size_t lettersSize_ = 0;
    i128 lettersValue_ = 0;

    // A number's text: a sign, up to 100 digits of width; room after it.
    static constexpr std::size_t kTextEnd = 128;
    char text_[kTextEnd + kSlack] = {};

    const std::size_t last_;
    const GlobPattern::Group& group_;
    std::string store_;
    std::vector<std::size_t> offsets_;
    std::size_t longest_ = 0;
    std::size_t places_ = 0;  // where the group's value stands in a line
    std::vector<std::pair<std::size_t, std::size_t>> parts_;
    std::string line_;
};

// A block of lines kept from one pass to the next, written again only where
// the rest of the line changed. Three kinds:
// - a long last set: one cycle of its lines (each element in turn) around
//   the rest of the line;
// - a short last group after a number: the cycles of several values of that
//   number that differ only in their last digits (say 2000 to 2999), one
//   after the other. The next block (3000 to 3999) is the same but for the
//   higher digits, written into every line of it;
// - a last number or letter numeral: the lines of its values that differ
//   only in their last digits or letters, the same way.
// Of the rest of the line (the frame), only the bytes that changed are
// written again, at their place in each line. A block goes out in pieces
// that end where a report is due, a large one straight from here.
class CycleBlock {
public:
    // The most bytes of a long set's cycle, and of a block of cycles.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 19;
    static constexpr std::size_t kMaxRunBytes = std::size_t{1} << 20;
    // A shorter set's cycle costs more to patch than to write: stamped
    // instead, or taken in a block of cycles. And the fewest lines of a last
    // number's block: fewer are stamped.
    static constexpr uint64_t kMinLines = 256;
    // More stretches of changed bytes than this: the block is made again.
    static constexpr std::size_t kMaxStretches = 8;

    static bool suits(const GlobPattern& g) {
        if (g.groups().empty()) return false;
        const GlobPattern::Group& group = g.groups().back();
        if (group.kind == GlobPattern::Group::Set && group.count >= kMinLines) {
            return group.count <= kMaxBytes;
        }
        return NumberOf(g) != SIZE_MAX;
    }

    explicit CycleBlock(const GlobPattern& g)
        : g_(g),
          last_(g.groups().size() - 1),
          outer_(g.groups()[last_].kind == GlobPattern::Group::Set &&
                         g.groups()[last_].count >= kMinLines
                     ? SIZE_MAX
                     : NumberOf(g)) {
        if (outer_ != SIZE_MAX) {
            // The powers of the number's radix (ten, or 26 letters) that are
            // a multiple of its step (0 for the others), while 64 bits hold
            // them.
            const GlobPattern::Group& og = g.groups()[outer_];
            if (og.kind == GlobPattern::Group::Letters) {
                radix_ = 26;
                digitBase_ = og.upper ? 'A' : 'a';
            }
            uint64_t p = 1;
            powers_.push_back(0);
            while (p <= UINT64_MAX / radix_) {
                p *= radix_;
                powers_.push_back(static_cast<i128>(p) % og.step == 0 ? p : 0);
            }
        }
        if (outer_ == last_) {
            // One empty value in no place: the lines are the frame's.
            offsets_ = {0, 0};
            return;
        }
        count_ = g.groups()[last_].count;
        offsets_.reserve(count_ + 1);
        for (uint64_t i = 0; i < count_; ++i) {
            offsets_.push_back(store_.size());
            g.appendValue(last_, i, store_);
        }
        offsets_.push_back(store_.size());
        for (const GlobPattern::Piece& piece : g.pieces())
            places_ += !piece.fixed && piece.group == last_;
    }

    // Whether the lines of a last number are written in blocks: then ready()
    // is asked before each run of them, not once a cycle.
    bool ofLastGroup() const { return outer_ == last_; }
    uint64_t lines() const { return runs_ * count_; }

    // Whether a block can start at the line as it stands, and which: for a
    // long set, whether its cycle is small enough; for a number, how many of
    // its values from this one on share all but their last digits.
    bool ready(const Expansion& x) {
        const uint64_t frame = x.line().size() - places_ * x.textSize(last_);
        const uint64_t cycle = count_ * frame + places_ * store_.size();
        if (outer_ == SIZE_MAX) return frame <= kMaxBytes && cycle <= kMaxBytes;
        if (frame > kMaxRunBytes || cycle > kMaxRunBytes / 2) return false;
        const GlobPattern::Group& og = g_.groups()[outer_];
        const uint64_t step = static_cast<uint64_t>(og.step);
        const i128 v = og.start + static_cast<i128>(x.index(outer_)) * og.step;
        // After a minus the digits count down. A letter numeral counts as
        // its letters do among those as long (a...a is 0).
        const bool letters = og.kind == GlobPattern::Group::Letters;
        const bool down = v < 0;
        uint64_t magnitude = static_cast<uint64_t>(down ? -v : v);
        if (letters) {
            magnitude = 0;
            for (char c : x.text(outer_))
                magnitude = magnitude * 26 + static_cast<uint64_t>(c - digitBase_);
        }
        // The most low digits whose values' cycles fit in a block, fewer
        // than the number shows (so that blocks of as many digits follow one
        // another, each patched from the one before).
        const std::size_t size = x.textSize(outer_);
        const std::size_t shown = size - (down ? 1 : 0);
        const uint64_t most = kMaxRunBytes / cycle;
        int digits = 0;
        for (std::size_t d = 1; d < shown && d < powers_.size(); ++d) {
            if (powers_[d] == 0) continue;
            if (powers_[d] / step > most) break;
            digits = static_cast<int>(d);
        }
        if (digits == 0) return false;
        const uint64_t power = powers_[static_cast<std::size_t>(digits)];
        // The last value whose higher digits are these.
        const uint64_t low = magnitude % power;
        const i128 runEnd = down ? v + low : v + (power - 1 - low);
        const i128 groupEnd = og.start + static_cast<i128>(og.count - 1) * og.step;
        const uint64_t k = static_cast<uint64_t>(std::min(runEnd, groupEnd) - v) / step + 1;
        if (k < (outer_ == last_ ? kMinLines : 2)) return false;
        // (All of them as long as the first, and of its sign: so only the
        // low digits vary.)
        const i128 endValue = v + static_cast<i128>(k - 1) * og.step;
        std::size_t endSize = letters ? 0 : 1;
        if (letters) {
            for (uint64_t m = static_cast<uint64_t>(endValue); m > 0; m = (m - 1) / 26) ++endSize;
        } else {
            for (uint64_t m = static_cast<uint64_t>(endValue < 0 ? -endValue : endValue); m >= 10;
                 m /= 10)
                ++endSize;
        }
        endSize = std::max(endSize, static_cast<std::size_t>(og.width)) + (endValue < 0 ? 1 : 0);
        if ((endValue < 0) != down || endSize != size) return false;
        nextDigits_ = digits;
        nextLow_ = low;
        nextDown_ = down;
        nextRuns_ = k;
        return true;
    }

    // The block from the line x shows (whatever value of the last group it
    // shows), after ready(x).
    void update(const Expansion& x) {
        const std::string& line = x.line();
        if (outer_ == last_) {
            parts_.assign(1, {0, line.size()});
        } else {
            x.partsAround(last_, parts_);
        }
        lowAtNext_.clear();
        if (outer_ != SIZE_MAX) {
            // Where the number's low digits stand in the frame.
            x.placesAt(outer_, outerAt_);
            const std::size_t lastSize = outer_ == last_ ? 0 : x.textSize(last_);
            const std::size_t lowFrom = x.textSize(outer_) - static_cast<std::size_t>(nextDigits_);
            for (std::size_t at : outerAt_) {
                std::size_t before = 0;
                for (std::size_t p = 0; p + 1 < parts_.size(); ++p)
                    before += parts_[p].first + parts_[p].second + lastSize <= at;
                lowAtNext_.push_back(at + lowFrom - before * lastSize);
            }
        }
        bool same = !partAt_.empty() && nextDigits_ == digits_ && nextLow_ == low_ &&
                    nextDown_ == down_ && nextRuns_ == runs_ && lowAtNext_ == lowAt_;
        for (std::size_t p = 0; same && p < parts_.size(); ++p)
            same = parts_[p].second == partSize(p);
        if (!same) {
            rebuild(line);
            return;
        }
        stretches_.clear();
        for (std::size_t p = 0; p < parts_.size(); ++p) {
            const char* now = line.data() + parts_[p].first;
            char* was = frame_.data() + partAt_[p];
            const std::size_t size = parts_[p].second;
            for (std::size_t o = 0; o < size;) {
                if (now[o] == was[o]) {
                    ++o;
                    continue;
                }
                std::size_t e = o + 1;
                while (e < size && now[e] != was[e]) ++e;
                if (stretches_.size() == kMaxStretches) {
                    rebuild(line);
                    return;
                }
                stretches_.push_back({partAt_[p] + o, p, e - o});
                std::memcpy(was + o, now + o, e - o);
                o = e;
            }
        }
        for (const Stretch& s : stretches_) patch(s);
    }

    // Writes the block. False when stopped.
    bool write(Writer& out, Ticker& reporter) const {
        const uint64_t lines = this->lines();
        for (uint64_t i = 0; i < lines;) {
            uint64_t j = std::min(lines, i + reporter.linesLeft());
            const std::size_t left = reporter.bytesLeft();
            const std::size_t from = start(i);
            if (start(j) - from >= left) {
                // The first line that takes the bytes to a report.
                uint64_t lo = i + 1;
                while (lo < j) {
                    const uint64_t mid = lo + (j - lo) / 2;
                    if (start(mid) - from >= left) {
                        j = mid;
                    } else {
                        lo = mid + 1;
                    }
                }
            }
            const std::size_t n = start(j) - from;
            out.writeThrough(block_.data() + from, n);
            if (!reporter.linesOf(j - i, n)) return false;
            i = j;
        }
        return true;
    }

    // Moves x on past the block's lines; false past the last line.
    bool advance(Expansion& x) const {
        if (outer_ != SIZE_MAX) x.set(outer_, x.index(outer_) + runs_ - 1);
        return x.carry(last_, false);
    }

private:
    struct Stretch {
        std::size_t at;    // in the frame
        std::size_t part;  // how many values stand before it in a line
        std::size_t size;
    };

    // The number or letter numeral whose low digits vary within a block: the
    // group before a short last group, or a long last group; one counting up
    // by a step that some power of its radix is a multiple of. SIZE_MAX when
    // there is none.
    static std::size_t NumberOf(const GlobPattern& g) {
        const auto counts = [](const GlobPattern::Group& group) {
            const bool letters = group.kind == GlobPattern::Group::Letters;
            if ((group.kind != GlobPattern::Group::Number && !letters) || group.step <= 0 ||
                group.count < 2) {
                return false;
            }
            i128 s = group.step;
            while (s % 2 == 0) s /= 2;
            while (s % (letters ? 13 : 5) == 0) s /= letters ? 13 : 5;
            return s == 1;
        };
        const std::size_t last = g.groups().size() - 1;
        if (g.groups()[last].count < kMinLines) {
            return last > 0 && counts(g.groups()[last - 1]) ? last - 1 : SIZE_MAX;
        }
        return counts(g.groups()[last]) ? last : SIZE_MAX;
    }

    // The stretch's bytes from the frame into every line.
    void patch(const Stretch& s) {
        const std::size_t* const off = offsets_.data();
        const uint64_t count = count_;
        const std::size_t frameSize = frame_.size(), places = places_, part = s.part;
        const char* const from = frame_.data() + s.at;
        // (A line starts at i * frameSize + places * off[i] in its cycle; the
        // stretch stands after `part` values.)
        const auto in = [&](uint64_t i) {
            return i * frameSize + places * off[i] + part * (off[i + 1] - off[i]);
        };
        if (runs_ == 1) {
            char* const at = block_.data() + s.at;
            if (s.size == 1) {
                const char c = *from;
                for (uint64_t i = 0; i < count; ++i) at[in(i)] = c;
            } else {
                for (uint64_t i = 0; i < count; ++i) std::memcpy(at + in(i), from, s.size);
            }
            return;
        }
        // Where it stands in each line of a cycle, then in every cycle.
        const std::size_t cycle = start(count_);
        within_.clear();
        for (uint64_t i = 0; i < count; ++i) within_.push_back(in(i) + s.at);
        const std::size_t* const within = within_.data();
        char* const end = block_.data() + runs_ * cycle;
        if (count == 1) {
            if (s.size == 1) {
                const char c = *from;
                for (char* at = block_.data() + within[0]; at < end; at += cycle) *at = c;
            } else if (s.size == 2) {
                for (char* at = block_.data() + within[0]; at < end; at += cycle)
                    std::memcpy(at, from, 2);
            } else {
                for (char* at = block_.data() + within[0]; at < end; at += cycle)
                    std::memcpy(at, from, s.size);
            }
            return;
        }
        for (char* at = block_.data(); at < end; at += cycle) {
            if (s.size == 1) {
                const char c = *from;
                for (uint64_t i = 0; i < count; ++i) at[within[i]] = c;
            } else {
                for (uint64_t i = 0; i < count; ++i) std::memcpy(at + within[i], from, s.size);
            }
        }
    }

    std::size_t partSize(std::size_t p) const {
        return (p + 1 < partAt_.size() ? partAt_[p + 1] : frame_.size()) - partAt_[p];
    }
    // Where line i starts in the block: line i % count_ of cycle i / count_.
    std::size_t start(uint64_t i) const {
        const uint64_t r = i / count_, k = i % count_;
        return r * (count_ * frame_.size() + places_ * store_.size()) + k * frame_.size() +
               places_ * offsets_[k];
    }

    void rebuild(const std::string& line) {
        digits_ = nextDigits_;
        low_ = nextLow_;
        down_ = nextDown_;
        runs_ = nextRuns_;
        lowAt_ = lowAtNext_;
        frame_.clear();
        partAt_.clear();
        for (const auto& part : parts_) {
            partAt_.push_back(frame_.size());
            frame_.append(line, part.first, part.second);
        }
        block_.resize(start(runs_ * count_));
        work_ = frame_;
        const uint64_t step =
            outer_ == SIZE_MAX ? 0 : static_cast<uint64_t>(g_.groups()[outer_].step);
        char* d = block_.data();
        for (uint64_t r = 0; r < runs_; ++r) {
            // The number's low digits in this cycle.
            uint64_t low = down_ ? low_ - r * step : low_ + r * step;
            for (std::size_t k = static_cast<std::size_t>(digits_); k > 0; --k, low /= radix_) {
                for (std::size_t at : lowAt_)
                    work_[at + k - 1] =
                        static_cast<char>(digitBase_ + static_cast<int>(low % radix_));
            }
            for (uint64_t i = 0; i < count_; ++i) {
                const char* const value = store_.data() + offsets_[i];
                const std::size_t n = offsets_[i + 1] - offsets_[i];
                for (std::size_t p = 0; p < places_; ++p) {
                    std::memcpy(d, work_.data() + partAt_[p], partSize(p));
                    d += partSize(p);
                    std::memcpy(d, value, n);
                    d += n;
                }
                std::memcpy(d, work_.data() + partAt_[places_], partSize(places_));
                d += partSize(places_);
            }
        }
    }

    const GlobPattern& g_;
    const std::size_t last_;
    // The number or letter numeral whose low digits (letters) vary within a
    // block; SIZE_MAX for a long set.
    const std::size_t outer_;
    uint64_t count_ = 1;  // the last group's values in a cycle
    uint64_t radix_ = 10;
    char digitBase_ = '0';
    std::vector<uint64_t> powers_;
    std::string store_;  // the last group's texts, one after the other
    std::vector<std::size_t> offsets_;
    std::size_t places_ = 0;
    // The block's cycles: how many, the number's low digits in the first
    // (their count and value, whether they count down) and where they stand
    // in the frame; and the same for the next block, from ready() and
    // update().
    uint64_t runs_ = 1, nextRuns_ = 1;
    int digits_ = 0, nextDigits_ = 0;
    uint64_t low_ = 0, nextLow_ = 0;
    bool down_ = false, nextDown_ = false;
    std::vector<std::size_t> lowAt_, lowAtNext_, outerAt_;
    // The line without the last group's values: its parts, where each starts.
    std::string frame_;
    std::string work_;
    std::vector<std::size_t> partAt_;
    std::vector<std::pair<std::size_t, std::size_t>> parts_;
    std::vector<Stretch> stretches_;
    std::vector<std::size_t> within_;
    std::string block_;
};

// Writes the line; one longer than a report's worth of bytes goes in pieces
// with a report between them. False when stopped.
bool Emit(const std::string& line, Writer& out, Ticker& reporter) {
    const std::size_t n = line.size();
    if (n <= Ticker::kEveryBytes) {
        out.write(line);
        return reporter.lines(1, n);
    }
    for (std::size_t at = 0;; at += Ticker::kEveryBytes) {
        const std::size_t piece = std::min(Ticker::kEveryBytes, n - at);
        out.write(line.data() + at, piece);
        if (at + piece == n) return reporter.lines(1, piece);
        if (!reporter.piece(piece)) return false;
    }
}

}  // namespace

bool ExpandGlob(const GlobPattern& pattern, const std::string& eol, Writer& out,
                const Progress& progress) {
    Ticker reporter(progress, pattern.lines());
    Expansion x(pattern, eol);
    const std::size_t groups = pattern.groups().size();
    if (groups == 0) return Emit(x.line(), out, reporter) && reporter.finish();
    const std::size_t last = groups - 1;
    const uint64_t count = pattern.groups()[last].count;
    LastGroupWriter values(pattern);
    std::optional<CycleBlock> cycles;
    if (CycleBlock::suits(pattern)) cycles.emplace(pattern);
    // A set's lines are written from the rest of the line; a number, a
    // letter or a byte is stamped where it can, from the line as it stands.
    const GlobPattern::Group::Kind kind = pattern.groups()[last].kind;
    const bool stamps = kind != GlobPattern::Group::Set;
    const bool bytes = kind == GlobPattern::Group::Chars || kind == GlobPattern::Group::Letters;
    for (bool shown = true;;) {
        if (cycles && !cycles->ofLastGroup() && cycles->ready(x)) {
            cycles->update(x);
            if (!cycles->write(out, reporter)) return false;
            if (!cycles->advance(x)) break;
            shown = false;
            continue;
        }
        // The last group's values: in runs that differ only in their last
        // digits or their last byte where they can, stamped into the
        // writer's buffer; else each line straight into it. `shown`: the
        // line shows value i.
        for (uint64_t i = 0; i < count;) {
            if (!stamps && values.fits(x)) {
                uint64_t next = i;
                if (!values.write(x, i, out, reporter, next)) return false;
                i = next;
                continue;
            }
            if (!shown) x.set(last, i);
            shown = true;
            if (cycles && cycles->ofLastGroup() && cycles->ready(x)) {
                cycles->update(x);
                if (!cycles->write(out, reporter)) return false;
                i += cycles->lines();
                if (i < count) x.set(last, i);
                continue;
            }
            const std::string& line = x.line();
            const std::size_t size = line.size();
            int lowDigits = 1, low = 0, step = 0;
            uint64_t run = 0;
            // A letter numeral's last two letters are stamped as a number's
            // last two digits are, from their own table.
            const char* pairs = kPairs.data();
            bool letterPairs = false;
            if (size <= Ticker::kEveryBytes) {
                if (kind == GlobPattern::Group::Letters) run = x.letterPairRun(low, step);
                if (run > 0) {
                    letterPairs = true;
                    lowDigits = 2;
                    pairs = pattern.groups()[last].upper ? kLetterPairs<'A'>.data()
                                                         : kLetterPairs<'a'>.data();
                } else {
                    run = bytes ? x.byteRun(low, step) : x.run(lowDigits, low, step);
                }
            }
            uint64_t k = 1;
            uint64_t next = i;
            if (run == 0 && values.fits(x)) {
                if (!values.write(x, i, out, reporter, next)) return false;
            }
            if (next > i) {
                k = next - i;
            } else if (run <= 1) {
                if (!Emit(line, out, reporter)) return false;
            } else {
                k = std::min(run, reporter.linesBeforeReport(size));
                const std::size_t need = size <= 64 ? (size + 15) / 16 * 16 : size;
                if (out.room() >= need) {
                    k = std::min<uint64_t>(k, (out.room() - need) / size + 1);
                    const std::vector<std::size_t>& at = x.lowPlaces(lowDigits);
                    const StampFn stamp =
                        bytes && !letterPairs ? StampBytesFor(size) : StampFor(size, lowDigits);
                    stamp(out.reserve(need), line.data(), size, at.data(), at.size(), low, step, k,
                          pairs);
                    out.commit(k * size);
                } else {
                    k = 1;
                    out.write(line);
                }
                if (!reporter.lines(k, size)) return false;
            }
            i += k;
            if (i < count) x.set(last, i);
        }
        if (!x.carry(last, stamps)) break;
        shown = stamps;
    }
    return reporter.finish();
}

bool WriteGlobFile(const GlobPattern& pattern, const std::string& eol, const std::string& path,
                   const Progress& progress, const OutputOptions& options) {
    return WriteOutput(
        path, [&](Writer& out) { return ExpandGlob(pattern, eol, out, progress); }, options);
}

}  // namespace qv
