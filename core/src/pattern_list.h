// The list of a range pattern, readable anywhere without making it: where
// any line starts, which line holds any byte, any line's bytes. The groups'
// values are an odometer, the last group fastest, so line i's values are the
// digits of i in the mixed radix of the groups' counts; the bytes before line
// i add up from how often each value stands before it and how long its text
// is. A value's length is known from a table of runs of one length (found
// by halving, as a number's length changes only where it gains a digit or its
// sign), or, for a file's lines, from marks every few hundred lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "glob_file.h"
#include "quorvant/generator.h"
#include "quorvant/glob.h"

namespace qv {
class Writer;
}

namespace qv::detail {

using Wide = unsigned __int128;

// The lines of a file as values with their lengths, read anywhere: the file
// is read once to mark every kEvery-th value, then a value is found from
// the mark before it. Safe to read from several threads.
class FileValues {
public:
    static constexpr uint64_t kEvery = 256;
    explicit FileValues(std::shared_ptr<LineFile> file);

    uint64_t count() const { return count_; }
    uint64_t length(uint64_t i) const;
    // The lengths of values 0 to n - 1, added up.
    Wide before(uint64_t n) const;
    void append(uint64_t i, std::string& out) const;
    // Whether a value read differed from what the file held when it was
    // marked (it was changed in place since).
    bool changed() const;
    // Whether a value holds a CR (a line end of its own in the list).
    bool hasBreak() const { return hasBreak_; }

private:
    // The values of block b (kEvery of them, the last block fewer) into
    // texts_, each fitted to the length it had when marked.
    void load(uint64_t b) const;

    std::shared_ptr<LineFile> file_;
    uint64_t count_ = 0;
    std::vector<LineFile::Mark> marks_;  // of values 0, kEvery, 2 kEvery, ...
    std::vector<Wide> sums_;             // the lengths before each mark, then all
    bool hasBreak_ = false;
    mutable std::mutex mutex_;
    mutable uint64_t block_ = UINT64_MAX;
    mutable std::vector<std::string> texts_;
    mutable std::vector<uint64_t> before_;  // within the block, then its end
    mutable bool changed_ = false;
};

// The lengths of the texts a place shows for each value of its group.
class ValueLengths {
public:
    // Runs of one length, found from `lengthOf` on stretches where the length
    // only grows or only shrinks (stretch starts in `cuts`, then count).
    template <class F>
    void make(const std::vector<uint64_t>& cuts, F lengthOf);
    void ofFile(const FileValues* file) { file_ = file; }

    uint64_t length(uint64_t i) const;
    Wide before(uint64_t n) const;

private:
    std::vector<uint64_t> first_;  // each run's first value, then the count
    std::vector<uint64_t> length_;
    std::vector<Wide> sums_;  // the lengths before each run
    const FileValues* file_ = nullptr;
};

class PatternList {
public:
    // Throws GlobError (the pattern, and a line break in a line), InOutError
    // (a file that changed since it was counted) and std::length_error (a
    // list past 2^64 - 1 bytes).
    PatternList(std::string text, std::string eol);

    const GlobPattern& pattern() const { return pattern_; }
    const std::string& eol() const { return eol_; }
    uint64_t lines() const { return lines_; }
    uint64_t size() const { return size_; }

    uint64_t lineStart(uint64_t i) const;
    uint64_t lineAt(uint64_t x) const;
    uint64_t lineSize(uint64_t i) const;
    // Bytes `from` to `to` of line `i` with its line end.
    void appendPart(uint64_t i, uint64_t from, uint64_t to, std::string& out) const;
    // Lines a to b - 1, whole, at generation speed. Progress hears the lines
    // written of b - a. Throws FileChangedError when a file's values are no
    // longer what they were.
    bool writeLines(uint64_t a, uint64_t b, Writer& out, const Progress& progress) const;

private:
    // The values of each group a stretch of lines takes: [first, second).
    using Box = std::vector<std::pair<uint64_t, uint64_t>>;
    // The lines a to b - 1 of a block in which the groups before k have the
    // values `box` gives them, as boxes in order: each the lines whose
    // values lie in its ranges.
    void boxesOf(std::size_t k, uint64_t a, uint64_t b, Box& box, std::vector<Box>& out) const;
    // The pattern of a box's lines (of a pattern without a file's values).
    GlobPattern within(const Box& box) const;
    // Value index of group k in line i.
    uint64_t digit(uint64_t i, std::size_t k) const {
        return static_cast<uint64_t>((i / each_[k]) % groups_[k].count);
    }
    // The lengths of group k's places at value u, and before value u.
    uint64_t widthAt(std::size_t k, uint64_t u) const;
    Wide widthsBefore(std::size_t k, uint64_t u) const;
    void appendText(std::size_t piece, uint64_t u, std::string& out) const;

    struct Group {
        uint64_t count;
        std::vector<std::size_t> tables;  // of its places, one for each
        Wide inner = 0;  // bytes of the later groups' places in one value's lines
    };

    std::string text_, eol_;
    GlobPattern pattern_;  // handed out: its files' cursors are its own
    GlobPattern own_;      // read here, its files under their locks (a copy without files)
    bool hasFiles_ = false;
    std::vector<std::unique_ptr<FileValues>> files_;  // by group
    std::vector<ValueLengths> tables_;
    std::vector<std::size_t> tableOf_;  // by piece (places only)
    std::vector<Group> groups_;
    std::vector<uint64_t> each_;  // lines per value, by group
    uint64_t fixed_ = 0;          // bytes of a line besides its places, line end included
    uint64_t lines_ = 0, size_ = 0;
};

}  // namespace qv::detail
