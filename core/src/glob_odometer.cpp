/*
 * Keeps the current line of a pattern up to date while its groups count through their values, and
 * writes such lines one by one. The constructor builds the line from the first values; after that
 * every move goes through set, which overwrites the changed text in place or has the line rebuilt
 * from there when a length changes. ExpandGlobPlain emits a line, then steps, until all groups are
 * back at their first values. The remaining code places a caret under an error and writes long
 * lines in pieces.
 */
#include "glob_odometer.h"

#include <cstring>

namespace qv {

namespace detail {

GlobOdometer::GlobOdometer(const GlobPattern& g, const std::string& eol)
    : g_(g), eol_(eol), index_(g.groups().size(), 0), text_(g.groups().size()),
      places_(g.groups().size()), plain_(g.groups().size(), true), linked_(g.pieces().size()),
      at_(g.pieces().size() + 1, 0) {
    const auto& pieces = g.pieces();
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (pieces[p].fixed) continue;
        places_[pieces[p].group].push_back(p);
        if (pieces[p].own()) {
            plain_[pieces[p].group] = false;
            g_.appendPiece(pieces[p], 0, linked_[p]);
        }
    }
    for (std::size_t k = 0; k < text_.size(); ++k) g_.appendValue(k, 0, text_[k]);
    // Comes last, since it joins the group texts and the places' own texts filled in above.
    rebuild(0);
}

void GlobOdometer::set(std::size_t k, uint64_t i) {
    index_[k] = i;
    scratch_.clear();
    g_.appendValue(k, i, scratch_);
    // After the swap scratch_ holds the old text, which the length comparison below relies on.
    text_[k].swap(scratch_);
    if (places_[k].empty()) return;
    bool same = scratch_.size() == text_[k].size();
    if (!plain_[k]) {
        for (std::size_t p : places_[k]) {
            if (!g_.pieces()[p].own()) continue;
            scratch_.clear();
            g_.appendPiece(g_.pieces()[p], i, scratch_);
            same = same && scratch_.size() == linked_[p].size();
            linked_[p].swap(scratch_);
        }
    }
    if (!same) {
        // Pieces before the group's first place keep their bytes and offsets. Going from 9 to 10
        // shifts all that follows, so the rest is laid out anew.
        rebuild(places_[k].front());
        return;
    }
    for (std::size_t p : places_[k]) {
        const std::string& t = g_.pieces()[p].own() ? linked_[p] : text_[k];
        std::memcpy(&line_[at_[p]], t.data(), t.size());
    }
}

bool GlobOdometer::step(std::size_t from) {
    return stepWithin(from, index_.size());
}

bool GlobOdometer::stepWithin(std::size_t from, std::size_t to) {
    for (std::size_t j = to; j > from;) {
        --j;
        // A group at its last value returns to its first and the one before it moves on. With
        // counts 2 and 3, indexes (0, 2) become (1, 0).
        if (index_[j] + 1 < g_.groups()[j].count) {
            set(j, index_[j] + 1);
            return true;
        }
        set(j, 0);
    }
    return false;
}

bool GlobOdometer::carry(std::size_t k) {
    for (std::size_t j = k; j < index_.size(); ++j) {
        if (index_[j] != 0) set(j, 0);
    }
    // With k = 0 no group is left to move, so this returns false after the resets.
    return stepWithin(0, k);
}

void GlobOdometer::rebuild(std::size_t from) {
    // Relies on at_[from] being right already; the old tail, line end included, is cut off here.
    line_.resize(at_[from]);
    const auto& pieces = g_.pieces();
    for (std::size_t p = from; p < pieces.size(); ++p) {
        at_[p] = line_.size();
        if (pieces[p].fixed) {
            line_ += g_.pieceText(pieces[p]);
        } else {
            line_ += pieces[p].own() ? linked_[p] : text_[pieces[p].group];
        }
    }
    // The extra entry gives the last piece its end and marks where the line end starts.
    at_[pieces.size()] = line_.size();
    line_ += eol_;
}

namespace {

// The columns a terminal gives a character: 0 for combining marks and
// zero-width characters, 2 for the wide ones of East Asian scripts and
// emoji, 1 for the rest.
int Columns(char32_t c) {
    struct Range {
        char32_t from, to;
    };
    static const Range kZero[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
                                  {0x064B, 0x065F}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF},
                                  {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
                                  {0xFE20, 0xFE2F}};
    static const Range kWide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                                  {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                                  {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                                  {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                                  {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
    for (const Range& r : kZero) {
        if (c >= r.from && c <= r.to) return 0;
    }
    for (const Range& r : kWide) {
        if (c >= r.from && c <= r.to) return 2;
    }
    return 1;
}

}  // namespace

// Characters that start before the offset are counted from 1. For "é[" and offset 2, the two bytes
// of "é" count once, giving position 2 and one space before the caret.
std::string PositionAndCaret(std::string_view text, std::size_t offset) {
    std::string shown, caret;
    std::size_t position = 1;
    for (std::size_t k = 0; k < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        // One character: a UTF-8 sequence (a stray byte alone).
        std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // Keeps the lead byte's payload: for two bytes the mask is 0x7F >> 2 = 0x1F, five bits.
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t j = 1; j < n; ++j) {
            if (k + j >= text.size() || (static_cast<unsigned char>(text[k + j]) & 0xC0) != 0x80) {
                // A broken sequence ends at the byte that doesn't continue it, and that byte is
                // read next as a character of its own.
                n = j;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[k + j]) & 0x3F);
        }
        if (c < 0x20 && c != '\t') {
            shown += '?';
        } else {
            shown.append(text, k, n);
        }
        if (k < offset) {
            ++position;
            if (c == '\t') {
                caret += '\t';
            } else {
                caret.append(static_cast<std::size_t>(c < 0x80 ? 1 : Columns(cp)), ' ');
            }
        }
        k += n;
    }
    return " (позиция " + std::to_string(position) + ").\n" + shown + "\n" + caret + "^";
}

GlobTuning& GlobTuningNow() {
    static GlobTuning tuning;
    return tuning;
}

bool EmitLine(const std::string& line, Writer& out, Ticker& reporter) {
    const std::size_t n = line.size();
    if (n <= Ticker::kEveryBytes) {
        out.write(line);
        return reporter.lines(1, n);
    }
    for (std::size_t at = 0;; at += Ticker::kEveryBytes) {
        const std::size_t piece = std::min(Ticker::kEveryBytes, n - at);
        out.write(line.data() + at, piece);
        // The last piece reports the line as done, so a line in several pieces still counts once.
        if (at + piece == n) return reporter.lines(1, piece);
        if (!reporter.piece(piece)) return false;
    }
}

}  // namespace detail

bool ExpandGlobPlain(const GlobPattern& pattern, const std::string& eol, Writer& out,
                     const Progress& progress) {
    detail::Ticker reporter(progress, pattern.lines());
    detail::GlobOdometer x(pattern, eol);
    do {
        if (!detail::EmitLine(x.line(), out, reporter)) return false;
    } while (x.step(0));
    return reporter.finish();
}

}  // namespace qv
