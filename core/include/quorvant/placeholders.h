// Counter placeholders: where a symbol stands in a text, and putting a
// counter's digits there.
//
// Texts are UTF-8; positions count characters from 1, never bytes.
//
// Position list: "N=p1-p2-...-pN-". p1 is the first occurrence's position;
// every later position is counted from the character that follows the first
// character of the previous occurrence. No occurrence gives "0=".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// The decimal text of `value`, with "0" put in front until it is `digits`
// characters long. A longer text is returned unchanged.
std::string PadNum(int64_t value, int digits);

// The position list of the whole `symbol` in `text`. Occurrences are taken left
// to right and never overlap: a symbol of several characters is searched again
// only after the end of the previous occurrence. An empty symbol never occurs.
std::string ListPos(const std::string& text, const std::string& symbol);

// `text` with `width` characters at every place named by `positions` replaced
// by `replacement`. Places must not overlap (ListPos guarantees it).
std::string ReplPos(const std::string& text, const std::string& positions,
                    const std::string& replacement, int width = 1);

// The byte offset of the next occurrence of `symbol` in `text` at or after
// byte `from` that starts and ends on character boundaries, or npos.
std::size_t FindWhole(const std::string& text, const std::string& symbol, std::size_t from = 0);

// The number of characters of a UTF-8 text.
std::size_t CharCount(const std::string& text);

// The characters a start value's field takes.
constexpr std::size_t kNumberFieldChars = 6;

// Digits of a link, the bytes [begin, end) of its UTF-8 text.
struct DigitRun {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The digits a counter can be made of where the user points in `text`, the
// bytes [from, to) selected. With nothing selected (from == to), the longest
// run of ASCII digits that holds the caret, at its start or end too; a
// selection, when it is ASCII digits and nothing else, so part of a number
// may be chosen. Otherwise none.
std::optional<DigitRun> NumberAt(const std::string& text, std::size_t from, std::size_t to);

// A counter made of the digits `run` of `text`: the text for its start field,
// and its digit count, the run's width when it has a leading zero and 1
// otherwise. Refused, with the reason in the user's words, when the symbol
// of `counter` (1 or 2) is empty, when the digits stand right beside either
// counter's symbol (the numbers of the links would run together), or when
// their value is longer than the start field takes.
struct CounterFromNumber {
    std::string refusal;  // empty when the counter can be made
    std::string start;
    std::size_t digits = 1;
};
CounterFromNumber MakeCounter(const std::string& text, DigitRun run, int counter,
                              const std::string& symbol1, const std::string& symbol2);

}  // namespace qv
