#include "quorvant/placeholders.h"

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Byte offset of the character at 0-based character index `chars` from `from`.
std::size_t AdvanceChars(const std::string& s, std::size_t from, std::size_t chars) {
    std::size_t i = from;
    while (chars > 0 && i < s.size()) {
        ++i;
        while (i < s.size() && IsContinuation(static_cast<unsigned char>(s[i]))) ++i;
        --chars;
    }
    return i;
}

// A character is a byte that is no continuation byte, with the continuation
// bytes after it. The first byte always starts one, so stray continuation
// bytes at the front belong to the first character.
bool StartsChar(const std::string& s, std::size_t i) {
    return i == 0 || !IsContinuation(static_cast<unsigned char>(s[i]));
}

std::size_t CharsBetween(const std::string& s, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (StartsChar(s, i)) ++count;
    }
    return count;
}

// Reads the decimal number at `pos` that ends at `stop`; moves `pos` past `stop`.
uint64_t ReadListNumber(const std::string& list, std::size_t& pos, char stop) {
    const std::size_t end = list.find(stop, pos);
    if (end == std::string::npos || end == pos) throw std::invalid_argument("bad position list");
    uint64_t v = 0;
    for (std::size_t i = pos; i < end; ++i) {
        if (list[i] < '0' || list[i] > '9') throw std::invalid_argument("bad position list");
        v = v * 10 + static_cast<uint64_t>(list[i] - '0');
    }
    pos = end + 1;
    return v;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The digits as a message quotes them: a long run is cut.
std::string Quoted(const std::string& digits) {
    constexpr std::size_t kShown = 24;
    return digits.size() <= kShown ? digits : digits.substr(0, kShown) + "…";
}

}  // namespace

std::size_t CharCount(const std::string& text) {
    return CharsBetween(text, 0, text.size());
}

std::size_t FindWhole(const std::string& text, const std::string& symbol, std::size_t from) {
    if (symbol.empty()) return std::string::npos;
    for (;;) {
        const std::size_t at = text.find(symbol, from);
        if (at == std::string::npos) return at;
        const std::size_t end = at + symbol.size();
        if (StartsChar(text, at) && (end == text.size() || StartsChar(text, end))) return at;
        from = at + 1;
    }
}

std::string PadNum(int64_t value, int digits) {
    std::string s = std::to_string(value);
    if (digits > 0 && static_cast<std::size_t>(digits) > s.size()) {
        s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
    }
    return s;
}

std::string ListPos(const std::string& text, const std::string& symbol) {
    std::size_t count = 0;
    std::string acc;
    if (!symbol.empty()) {
        // `base` is the byte at which the previous occurrence's first character
        // starts; the next position is counted from the character after it.
        std::size_t searchFrom = 0;
        std::size_t base = std::string::npos;
        for (;;) {
            const std::size_t at = FindWhole(text, symbol, searchFrom);
            if (at == std::string::npos) break;
            std::size_t p;
            if (base == std::string::npos) {
                p = CharsBetween(text, 0, at) + 1;
            } else {
                p = CharsBetween(text, base, at);
            }
            acc += std::to_string(p);
            acc += '-';
            ++count;
            base = at;
            searchFrom = at + symbol.size();
        }
    }
    return std::to_string(count) + "=" + acc;
}

std::string ReplPos(const std::string& text, const std::string& positions,
                    const std::string& replacement, int width) {
    std::size_t pos = 0;
    const uint64_t n = ReadListNumber(positions, pos, '=');
    const uint64_t w = width > 0 ? static_cast<uint64_t>(width) : 1;
    std::string out = text;
    // Byte in `out` just after the previous replacement; the original text
    // continues there, w characters after the previous place's first one.
    std::size_t after = 0;
    for (uint64_t k = 0; k < n; ++k) {
        const uint64_t p = ReadListNumber(positions, pos, '-');
        std::size_t at;
        if (k == 0) {
            if (p == 0) throw std::invalid_argument("bad position list");
            at = AdvanceChars(out, 0, p - 1);
        } else {
            if (p < w) throw std::invalid_argument("overlapping places");
            at = AdvanceChars(out, after, p - w);
        }
        const std::size_t endAt = AdvanceChars(out, at, w);
        out.replace(at, endAt - at, replacement);
        after = at + replacement.size();
    }
    return out;
}

std::optional<DigitRun> NumberAt(const std::string& text, std::size_t from, std::size_t to) {
    if (from > to || to > text.size()) return std::nullopt;
    if (from < to) {
        for (std::size_t i = from; i < to; ++i)
            if (!IsDigit(text[i])) return std::nullopt;
        return DigitRun{from, to};
    }
    std::size_t begin = from;
    std::size_t end = from;
    while (begin > 0 && IsDigit(text[begin - 1])) --begin;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (begin == end) return std::nullopt;
    return DigitRun{begin, end};
}

CounterFromNumber MakeCounter(const std::string& text, DigitRun run, int counter,
                              const std::string& symbol1, const std::string& symbol2) {
    CounterFromNumber made;
    const std::string digits = text.substr(run.begin, run.end - run.begin);
    const std::string number = "Число " + Quoted(digits) + " нельзя сделать счетчиком " +
                               std::to_string(counter) + ": ";
    if ((counter == 1 ? symbol1 : symbol2).empty()) {
        made.refusal = number + "не задан символ счетчика.";
        return made;
    }
    // A symbol ends right before the digits or starts right after them; a
    // whole symbol, never the tail or head of a character.
    const std::string* symbols[] = {&symbol1, &symbol2};
    for (int k = 0; k < 2; ++k) {
        const std::string& s = *symbols[k];
        if (s.empty()) continue;
        const bool before =
            run.begin >= s.size() && FindWhole(text, s, run.begin - s.size()) == run.begin - s.size();
        const bool after = FindWhole(text, s, run.end) == run.end;
        if (before || after) {
            made.refusal = number + "вплотную к нему стоит символ счетчика " +
                           std::to_string(k + 1) + " «" + s +
                           "», и числа в ссылках слились бы в одно.";
            return made;
        }
    }
    const std::size_t lead = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    made.start = digits.substr(lead);
    if (made.start.size() > kNumberFieldChars) {
        made.refusal = number + "в поле «Начать с» помещается не больше " +
                       std::to_string(kNumberFieldChars) + " знаков.";
        made.start.clear();
        return made;
    }
    made.digits = lead > 0 ? digits.size() : 1;
    return made;
}

}  // namespace qv
