// Counter placeholders: where a symbol stands in a text, and putting a
// counter's digits there.
//
// Texts are UTF-8; positions count characters from 1, never bytes.
//
// Position list: "N=p1-p2-...-pN-". p1 is the first occurrence's position;
// every later position is counted from the character that follows the first
// character of the previous occurrence. No occurrence gives "0=".
#pragma once

#include <cstdint>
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

}  // namespace qv
