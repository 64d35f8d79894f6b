// The platform layer on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "quorvant/errors.h"
#include "quorvant/platform.h"

namespace qv {

// Loops because one write may take only part of the data; returns normally only once all n bytes
// are out. A throw can leave earlier bytes written, and with n 0 the stop function is not asked.
void WriteAll(FileHandle fd, const char* data, std::size_t n, const std::function<bool()>& stop) {
    while (n > 0) {
        // Asked before every call that may wait, and after each interrupted
        // one (a signal that arrives after some bytes went cuts the write
        // short instead of failing it).
        if (stop && stop()) throw Interrupted();
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno != EINTR) throw InOutError::fromErrno(errno);
            continue;
        }
        // A zero return would otherwise loop forever, and it sets no errno, so EIO stands in.
        if (w == 0) throw InOutError::fromErrno(EIO);
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

FileHandle StandardOutput() {
    return STDOUT_FILENO;
}

InOutError SystemError(int code) {
    return InOutError::fromErrno(code);
}

void CloseFile(FileHandle file) {
    if (file >= 0) ::close(file);
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

bool IsBrokenPipe(int code) {
    return code == EPIPE;
}

// Reading at any place (the list window's document).

FileHandle OpenForReading(const std::string& path) {
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) return fd;
        if (errno != EINTR) throw InOutError::fromErrno(errno);
    }
}

// pread leaves the file's own position alone. Fewer than n bytes come back only at the end of the
// file: offset 90 and n 20 in a 100-byte file give 10. An error gives -1 even after some bytes
// were read.
int64_t ReadAt(FileHandle file, uint64_t offset, char* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(file, buf + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<int64_t>(done);
}

// Makes one successful call at most, so the count may be below n, and 0 means no more to copy.
int64_t CopyRange(FileHandle from, uint64_t offset, FileHandle to, std::size_t n,
                  const std::function<bool()>& stop) {
#if defined(__linux__)
    for (;;) {
        if (stop && stop()) throw Interrupted();
        // Set afresh on each try, since the call advances it; the target is written at its own
        // current position, which moves on.
        auto at = static_cast<loff_t>(offset);
        const ssize_t r = ::copy_file_range(from, &at, to, nullptr, n, 0);
        if (r >= 0) return static_cast<int64_t>(r);
        if (errno != EINTR) return -1;
    }
#else
    (void)from, (void)offset, (void)to, (void)n, (void)stop;
    return -1;
#endif
}

bool GetFileStamp(FileHandle file, FileStamp& stamp) {
    struct stat st;
    if (::fstat(file, &st) != 0) return false;
    stamp.size = static_cast<uint64_t>(st.st_size);
    // Nanoseconds in one number: 2 s and 5 ns give 2000000005.
    stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.volume = static_cast<uint64_t>(st.st_dev);
    stamp.id = static_cast<uint64_t>(st.st_ino);
    return true;
}

// Valid only right after the failed call, before another one changes errno.
int LastSystemError() {
    return errno;
}

InOutError FileChangedError() {
    return InOutError::fromErrno(EIO);
}

}  // namespace qv
