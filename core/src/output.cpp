#include "quorvant/output.h"

#include "quorvant/errors.h"

namespace qv {

Writer::Writer(FileHandle fd, std::size_t bufferSize, StopRequested stop)
    : fd_(fd), stop_(std::move(stop)) {
    if (bufferSize == 0) bufferSize = 1;
    buf_ = new char[bufferSize];
    pos_ = buf_;
    cap_ = buf_ + bufferSize;
}

Writer::~Writer() {
    delete[] buf_;
}

void Writer::writeAll(const char* data, std::size_t n) {
    WriteAll(fd_, data, n, stop_);
}

void Writer::flush() {
    const std::size_t n = static_cast<std::size_t>(pos_ - buf_);
    // The buffer counts as written even when writing fails, so a second flush
    // does not repeat the same bytes.
    pos_ = buf_;
    if (n > 0) writeAll(buf_, n);
}

void Writer::writeSlow(const char* data, std::size_t n) {
    // Fill the buffer up, write it, then go on with what is left.
    while (n > 0) {
        const std::size_t take = n < room() ? n : room();
        std::memcpy(pos_, data, take);
        pos_ += take;
        data += take;
        n -= take;
        if (pos_ == cap_) flush();
    }
}

bool WriteOutput(const std::string& path, const std::function<bool(Writer&)>& fill,
                 const OutputOptions& options) {
    try {
        OutputFile file(path, options);
        Writer out(file.fd(), Writer::kBufferSize, options.stop);
        if (!fill(out)) return false;  // the file's destructor discards
        out.flush();
        file.commit();
        return true;
    } catch (const Interrupted&) {
        return false;
    }
}

}  // namespace qv
