// The lines of a file as the values of a range pattern's group, read in
// constant memory: counted once when the pattern is read, then read again
// from a cursor that moves on line by line (and back to the start when the
// group starts over).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quorvant/platform.h"

namespace qv::detail {

class LineFile {
public:
    // The longest line taken, without its line end.
    static constexpr std::size_t kMaxLine = std::size_t{1} << 16;

    // Opens and counts the file. Throws InOutError; a line longer than
    // kMaxLine throws LineTooLong with its number.
    explicit LineFile(const std::string& path);
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    struct LineTooLong {
        uint64_t line;
    };

    // The values: the lines that are not empty once a CR before their LF is
    // dropped.
    uint64_t count() const { return count_; }
    // Appends value i. Throws InOutError (FileChangedError when the file no
    // longer has it).
    void append(uint64_t i, std::string& out);

    // Where a value's line starts in the file, to read on from there later.
    struct Mark {
        uint64_t at = 0;        // the byte
        uint64_t physical = 0;  // the lines before it, empty ones too
        uint64_t index = 0;     // the value read next from there
    };
    // Where the value after the one read last starts (the first, before any).
    Mark mark() const { return {blockAt_ + used_, physical_, have_ ? index_ + 1 : first_}; }
    // The cursor to a mark taken from this file: the next value read is
    // mark.index.
    void seek(const Mark& mark);

private:
    // Counts the values, without taking their bytes out of the blocks read.
    void countValues();
    // Reads the next value from the cursor into value_; false at the end.
    bool next();
    void rewind();

    FileHandle file_ = kNoFile;
    uint64_t count_ = 0;
    // The cursor: the block read, where it starts and how much of it is
    // used, and the value value_ shows (count_ when none yet).
    std::string block_;
    uint64_t blockAt_ = 0;
    std::size_t used_ = 0, size_ = 0;
    bool atEnd_ = false;
    uint64_t index_ = 0;
    bool have_ = false;
    uint64_t first_ = 0;  // the value read next when none is held
    uint64_t physical_ = 0;  // the lines read, empty ones too
    std::string line_;        // a value put together from two blocks or more
    std::string_view value_;  // the value read last: in block_, or line_
};

}  // namespace qv::detail
