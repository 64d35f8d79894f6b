#include "glob_file.h"

#include <cstring>

#include "quorvant/errors.h"

namespace qv::detail {

namespace {
constexpr std::size_t kBlock = std::size_t{1} << 16;
}

LineFile::LineFile(const std::string& path) : file_(OpenForReading(path)), block_(kBlock, '\0') {
    try {
        while (next()) ++count_;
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

bool LineFile::next() {
    for (;;) {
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
        if (!line_.empty()) return true;
        if (!ended) return false;
    }
}

void LineFile::append(uint64_t i, std::string& out) {
    if (have_ ? i < index_ : i < first_) rewind();
    // (index_: the value line_ holds, once have_.)
    while (!have_ || index_ < i) {
        if (!next()) throw FileChangedError();
        index_ = have_ ? index_ + 1 : first_;
        have_ = true;
    }
    out += line_;
}

}  // namespace qv::detail
