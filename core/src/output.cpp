#include "quorvant/output.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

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

uint64_t Writer::copyFrom(FileHandle from, uint64_t offset, uint64_t n) {
    uint64_t done = 0;
    if (!sink_ && systemCopies_ && n > 0) {
        flush();
        while (done < n) {
            const auto k = static_cast<std::size_t>(std::min<uint64_t>(n - done, 1 << 30));
            const int64_t got = CopyRange(from, offset + done, fd_, k, stop_);
            if (got == 0) return done;
            if (got < 0) {
                systemCopies_ = false;  // the rest, and every later copy, read here
                break;
            }
            done += static_cast<uint64_t>(got);
        }
    }
    while (done < n) {
        if (pos_ == cap_) flush();
        const auto k = static_cast<std::size_t>(std::min<uint64_t>(n - done, room()));
        const int64_t got = ReadAt(from, offset + done, pos_, k);
        if (got <= 0) break;
        pos_ += got;
        done += static_cast<uint64_t>(got);
        if (static_cast<std::size_t>(got) < k) break;
    }
    return done;
}

namespace {

// The one thread that removes files in the background, started at the first
// removal asked of it. Each job removes a file, or closes the last descriptor
// of one already unlinked (which is when the system frees its space).
class Remover {
public:
    ~Remover() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            ending_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    void add(std::function<void()> job) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            jobs_.push_back(std::move(job));
            if (!thread_.joinable()) thread_ = std::thread([this] { serve(); });
        }
        wake_.notify_all();
    }
    void waitIdle() {
        std::unique_lock<std::mutex> hold(lock_);
        idle_.wait(hold, [this] { return jobs_.empty() && !busy_; });
    }

private:
    void serve() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return ending_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // ending, and nothing left to do
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            hold.unlock();
            job();
            hold.lock();
            busy_ = false;
            if (jobs_.empty()) idle_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool ending_ = false;
    std::thread thread_;
};

Remover& TheRemover() {
    static Remover remover;
    return remover;
}

}  // namespace

void RunInBackground(std::function<void()> job) {
    TheRemover().add(std::move(job));
}

void RemoveTemporary(std::string path, bool inBackground) {
    if (!inBackground) {
        RemoveFile(path);
        return;
    }
    RunInBackground([path = std::move(path)] { RemoveFile(path); });
}

void WaitForRemovals() {
    TheRemover().waitIdle();
}

bool WriteOutput(const std::string& path, const std::function<bool(Writer&)>& fill,
                 const OutputOptions& options) {
    try {
        OutputFile file(path, options);
        Writer out(file.fd(), Writer::kBufferSize, options.stop);
        if (!fill(out)) return false;  // the file's destructor discards
        out.flush();
        file.commit(options.readBack);
        return true;
    } catch (const Interrupted&) {
        return false;
    }
}

}  // namespace qv
