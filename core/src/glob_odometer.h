// The meaning of a range pattern: an odometer over its groups' values, the
// last group varying fastest, and the line the values make. The fast writers
// (glob_fast.cpp) take their lines from here and write them by other means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "list_writing.h"
#include "quorvant/glob.h"

namespace qv::detail {

class GlobOdometer {
public:
    // Every group at its first value.
    GlobOdometer(const GlobPattern& g, const std::string& eol);

    // The line the values make, with its line end.
    const std::string& line() const { return line_; }
    uint64_t index(std::size_t k) const { return index_[k]; }
    const std::string& text(std::size_t k) const { return text_[k]; }
    // What piece p shows now (a place: its group's text, or a linked value's).
    std::string_view shown(std::size_t p) const { return {line_.data() + at_[p], at_[p + 1] - at_[p]}; }
    // Whether group k shows its own text at every place (no linked value).
    bool plain(std::size_t k) const { return plain_[k]; }
    // The pieces (of GlobPattern::pieces) that show group k, in order.
    const std::vector<std::size_t>& places(std::size_t k) const { return places_[k]; }
    // Where piece p starts in the line; p = pieces().size(): where the line
    // end does.
    std::size_t at(std::size_t p) const { return at_[p]; }

    // Group k to its value i.
    void set(std::size_t k, uint64_t i);
    // The groups from `from` on to their next combination, the last fastest;
    // false (every one of them at its first value again) after their last.
    bool step(std::size_t from);
    // The groups before k to their next combination and those from k on to
    // their first values; false after the last combination.
    bool carry(std::size_t k);

private:
    // The groups from `from` up to `to` (not included) to their next
    // combination; false after their last.
    bool stepWithin(std::size_t from, std::size_t to);
    // The line again from piece `from` on.
    void rebuild(std::size_t from);

    const GlobPattern& g_;
    const std::string& eol_;
    std::vector<uint64_t> index_;
    std::vector<std::string> text_;
    std::vector<std::vector<std::size_t>> places_;
    std::vector<bool> plain_;
    // The texts of the places that show their own (linked, quoted), by piece.
    std::vector<std::string> linked_;
    std::vector<std::size_t> at_;
    std::string line_;
    std::string scratch_;
};

// " (позиция N).\n" + the text shown (control bytes as "?") + "\n" + a
// caret under the byte at `offset`: the position counts characters, the
// caret's place columns (two for a wide character, none for a combining
// mark; a tab stays a tab).
std::string PositionAndCaret(std::string_view text, std::size_t offset);

// The sizes the fast writers work with, as knobs for the tests: with small
// ones, short patterns take every path a long one takes.
struct GlobTuning {
    // The most lines, and bytes, of a table of the last groups' line ends.
    uint64_t tableLines = uint64_t{1} << 16;
    std::size_t tableBytes = std::size_t{1} << 19;
};
// Read by ExpandGlob; the defaults unless a test changed them.
GlobTuning& GlobTuningNow();

// Writes the line; one longer than a report's worth of bytes goes in pieces
// with a report between them. False when stopped.
bool EmitLine(const std::string& line, Writer& out, Ticker& reporter);

}  // namespace qv::detail
