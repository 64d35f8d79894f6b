#include "glob_file.h"

#include <cstring>

#include "quorvant/errors.h"

namespace qv::detail {

namespace {
constexpr std::size_t kBlock = std::size_t{1} << 16;
}

LineFile::LineFile(const std::string& path) : file_(OpenForReading(path)), block_(kBlock, '\0') {
    try {
        countValues();
    } catch (...) {
        CloseFile(file_);
        throw;
    }
    rewind();
}

LineFile::~LineFile() {
    CloseFile(file_);
}

void LineFile::rewind() {
    blockAt_ = 0;
    used_ = size_ = 0;
    atEnd_ = false;
    have_ = false;
    index_ = 0;
    first_ = 0;
    physical_ = 0;
}

void LineFile::seek(const Mark& mark) {
    blockAt_ = mark.at;
    used_ = size_ = 0;
    atEnd_ = false;
    have_ = false;
    first_ = mark.index;
    physical_ = mark.physical;
}

void LineFile::countValues() {
    uint64_t length = 0;  // of the line read so far, its CR included
    char last = '\0';     // its last byte
    uint64_t physical = 0;
    // A line ends: a value unless it is empty once a CR before its end is
    // dropped.
    const auto ended = [&] {
        ++physical;
        const uint64_t value = length - (length > 0 && last == '\r' ? 1 : 0);
        if (value > kMaxLine) throw LineTooLong{physical};
        if (value > 0) ++count_;
        length = 0;
        last = '\0';
    };
    for (uint64_t at = 0;;) {
        const int64_t got = ReadAt(file_, at, block_.data(), block_.size());
        if (got < 0) throw SystemError(LastSystemError());
        if (got == 0) break;
        const char* p = block_.data();
        const char* const end = p + got;
        while (p < end) {
            const char* const lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* const stop = lf ? lf : end;
            if (stop > p) {
                length += static_cast<uint64_t>(stop - p);
                last = stop[-1];
            }
            if (length > kMaxLine + 1) throw LineTooLong{physical + 1};
            if (!lf) break;
            ended();
            p = lf + 1;
        }
        at += static_cast<uint64_t>(got);
    }
    if (length > 0) ended();
}

bool LineFile::next() {
    for (;;) {
        // Most lines stand whole in the block read: the value is read there.
        if (used_ < size_) {
            const char* const from = block_.data() + used_;
            const void* lf = std::memchr(from, '\n', size_ - used_);
            if (lf != nullptr) {
                std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - from);
                used_ += n + 1;
                ++physical_;
                if (n > 0 && from[n - 1] == '\r') --n;
                if (n > kMaxLine) throw LineTooLong{physical_};
                if (n == 0) continue;
                value_ = {from, n};
                return true;
            }
        }
        // One that goes on into the next block is put together.
        line_.clear();
        bool ended = false;  // by a LF
        for (;;) {
            if (used_ == size_) {
                if (atEnd_) break;
                blockAt_ += size_;
                const int64_t got = ReadAt(file_, blockAt_, block_.data(), block_.size());
                if (got < 0) throw SystemError(LastSystemError());
                used_ = 0;
                size_ = static_cast<std::size_t>(got);
                if (size_ == 0) {
                    atEnd_ = true;
                    break;
                }
            }
            const char* const from = block_.data() + used_;
            const void* lf = std::memchr(from, '\n', size_ - used_);
            const std::size_t n = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : size_ - used_;
            if (line_.size() + n > kMaxLine + 1) throw LineTooLong{physical_ + 1};
            line_.append(from, n);
            used_ += n;
            if (lf) {
                ++used_;
                ended = true;
                break;
            }
        }
        if (!ended && line_.empty()) return false;
        ++physical_;
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        if (line_.size() > kMaxLine) throw LineTooLong{physical_};
        if (!line_.empty()) {
            value_ = line_;
            return true;
        }
        if (!ended) return false;
    }
}

void LineFile::append(uint64_t i, std::string& out) {
    if (have_ ? i < index_ : i < first_) rewind();
    // (index_: the value value_ shows, once have_.)
    while (!have_ || index_ < i) {
        if (!next()) throw FileChangedError();
        index_ = have_ ? index_ + 1 : first_;
        have_ = true;
    }
    out += value_;
}

}  // namespace qv::detail
