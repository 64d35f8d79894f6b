#include "quorvant/output.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "quorvant/errors.h"

namespace qv {

Writer::Writer(FileHandle fd, std::size_t bufferSize, StopRequested stop)
    : fd_(fd), stop_(std::move(stop)) {
    if (bufferSize == 0) bufferSize = 1;
    buf_ = new char[bufferSize];
    pos_ = buf_;
    cap_ = buf_ + bufferSize;
}

Writer::Writer(Sink sink, std::size_t bufferSize) : Writer(kNoFile, bufferSize) {
    sink_ = std::move(sink);
}

Writer::~Writer() {
    delete[] buf_;
}

void Writer::writeAll(const char* data, std::size_t n) {
    if (sink_) {
        sink_(data, n);
    } else {
        WriteAll(fd_, data, n, stop_);
    }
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

namespace {

// The removals still running, each on its thread.
struct Removals {
    std::mutex lock;
    std::vector<std::thread> running;
    ~Removals() { WaitForRemovals(); }
};
Removals& PendingRemovals() {
    static Removals removals;
    return removals;
}

}  // namespace

void RemoveTemporary(std::string path, bool inBackground) {
    if (!inBackground) {
        RemoveFile(path);
        return;
    }
    Removals& r = PendingRemovals();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.running.emplace_back([path = std::move(path)] { RemoveFile(path); });
}

void WaitForRemovals() {
    Removals& r = PendingRemovals();
    std::vector<std::thread> running;
    {
        const std::lock_guard<std::mutex> hold(r.lock);
        running.swap(r.running);
    }
    for (std::thread& t : running) t.join();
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
