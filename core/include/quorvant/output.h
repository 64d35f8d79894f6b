// Buffered output to a file descriptor, and a file replaced only when complete.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace qv {

// Collects bytes in one fixed buffer and writes it whenever it is full.
// Memory stays constant whatever is written. Throws InOutError on failure.
class Writer {
public:
    static constexpr std::size_t kBufferSize = 1 << 20;

    explicit Writer(int fd, std::size_t bufferSize = kBufferSize);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void write(const char* data, std::size_t n) {
        if (n <= static_cast<std::size_t>(cap_ - pos_)) {
            std::memcpy(pos_, data, n);
            pos_ += n;
        } else {
            writeSlow(data, n);
        }
    }
    void write(const std::string& s) { write(s.data(), s.size()); }
    // Room for at least `n` bytes at the returned place; call commit(n) after.
    char* reserve(std::size_t n) {
        if (n > static_cast<std::size_t>(cap_ - pos_)) flush();
        return n <= static_cast<std::size_t>(cap_ - pos_) ? pos_ : nullptr;
    }
    void commit(std::size_t n) { pos_ += n; }
    void flush();
    std::size_t capacity() const { return static_cast<std::size_t>(cap_ - buf_); }

private:
    void writeSlow(const char* data, std::size_t n);
    void writeAll(const char* data, std::size_t n);

    int fd_;
    char* buf_;
    char* pos_;
    char* cap_;
};

// The output file of one generation. A regular file (or a new name) is written
// to a temporary file in the same folder, which takes the name only on commit;
// anything else (a terminal, a pipe, /dev/null) is written in place.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);  // throws InOutError
    ~OutputFile();                                 // discards unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int fd() const { return fd_; }
    bool inPlace() const { return temp_.empty(); }
    void commit();   // throws InOutError; the temporary file is gone either way
    void discard();  // removes the temporary file

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

}  // namespace qv
