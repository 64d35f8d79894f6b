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
    rebuild(0);
}

void GlobOdometer::set(std::size_t k, uint64_t i) {
    index_[k] = i;
    scratch_.clear();
    g_.appendValue(k, i, scratch_);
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
    return stepWithin(0, k);
}

void GlobOdometer::rebuild(std::size_t from) {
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
    at_[pieces.size()] = line_.size();
    line_ += eol_;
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
