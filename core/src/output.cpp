#include "quorvant/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "quorvant/errors.h"

namespace qv {

Writer::Writer(int fd, std::size_t bufferSize) : fd_(fd) {
    if (bufferSize == 0) bufferSize = 1;
    buf_ = new char[bufferSize];
    pos_ = buf_;
    cap_ = buf_ + bufferSize;
}

Writer::~Writer() {
    delete[] buf_;
}

void Writer::writeAll(const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd_, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw InOutError::fromErrno(errno);
        }
        if (w == 0) throw InOutError::fromErrno(EIO);
        data += w;
        n -= static_cast<std::size_t>(w);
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
        const std::size_t room = static_cast<std::size_t>(cap_ - pos_);
        const std::size_t take = n < room ? n : room;
        std::memcpy(pos_, data, take);
        pos_ += take;
        data += take;
        n -= take;
        if (pos_ == cap_) flush();
    }
}

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : target_(path) {
    if (path.empty()) throw InOutError::fromErrno(ENOENT);
    struct stat st {};
    mode_t mode = NewFileMode();
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw InOutError::fromErrno(EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // A terminal, a pipe, /dev/null: written where it is.
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) throw InOutError::fromErrno(errno);
            return;
        }
        mode = st.st_mode & 07777;
        // Replace what a link points at, not the link.
        struct stat lst {};
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved) == nullptr) throw InOutError::fromErrno(errno);
            target_ = resolved;
        }
        // The user must be allowed to write the file itself, not only its folder.
        if (::access(target_.c_str(), W_OK) != 0) throw InOutError::fromErrno(errno);
    } else if (errno != ENOENT) {
        throw InOutError::fromErrno(errno);
    }
    std::string temp = FolderOf(target_) + "/." + BaseOf(target_) + ".XXXXXX";
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) throw InOutError::fromErrno(errno);
    temp_ = temp;
    if (::fchmod(fd_, mode) != 0) {
        const int err = errno;
        discard();
        throw InOutError::fromErrno(err);
    }
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

void OutputFile::commit() {
    if (fd_ < 0) return;
    int err = 0;
    if (!temp_.empty() && ::fsync(fd_) != 0 && errno != EINVAL) err = errno;
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    if (err == 0 && !temp_.empty()) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            err = errno;
        } else {
            temp_.clear();
        }
    }
    if (err != 0) {
        discard();
        throw InOutError::fromErrno(err);
    }
}

}  // namespace qv
