// A line's bytes as the list view shows them. The bytes stay as they are:
// only their display is decoded.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::ui {

// UTF-8 decoded, with U+FFFD for each byte that starts no valid sequence and
// for each character a text layout would take for a break of its own.
// `columns` has, for every UTF-16 unit of `text`, the byte (from the first
// one decoded) where its character starts, and one more entry for the end.
struct Decoded {
    QString text;
    std::vector<uint32_t> columns;
};
// A sequence cut at the end of `bytes` is left out unless `atLineEnd`.
Decoded DecodeLine(std::string_view bytes, bool atLineEnd);
// The length of the character at the start of `bytes`: a valid sequence, or
// one byte; 0 when a sequence is cut at its end.
int CharLength(std::string_view bytes, bool atLineEnd = true);
// Where the character holding byte `at` of `bytes` starts: up to three bytes
// back, when a sequence starting there reaches past `at`; else `at`.
std::size_t CharStart(std::string_view bytes, std::size_t at);

}  // namespace qv::ui
