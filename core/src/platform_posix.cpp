// The platform layer on POSIX systems.
#include <unistd.h>

#include <cerrno>

#include "quorvant/errors.h"
#include "quorvant/platform.h"

namespace qv {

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

}  // namespace qv
