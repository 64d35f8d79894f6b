// The output rule on POSIX systems: which files are replaced and which are
// written in place, and how (see output.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "quorvant/errors.h"
#include "quorvant/output.h"

namespace qv {

namespace {

constexpr int kMaxLinkHops = 40;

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

// The descriptor a name stands for, or -1.
int DescriptorOf(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = path.substr(prefix.size());
        if (digits.empty() || digits.size() > 9) return -1;
        int fd = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return -1;
            fd = fd * 10 + (c - '0');
        }
        return fd;
    }
    return -1;
}

// A name with the symbolic links of its last part followed.
struct Resolved {
    std::string path;
    int descriptor = -1;  // the name stands for this open descriptor
    bool exists = false;
    struct stat st {};
};

Resolved Resolve(std::string path) {
    for (int hops = 0;; ++hops) {
        Resolved r;
        r.path = path;
        r.descriptor = DescriptorOf(path);
        if (r.descriptor >= 0) return r;
        if (::lstat(path.c_str(), &r.st) != 0) {
            if (errno != ENOENT) throw InOutError::fromErrno(errno);
            return r;  // a new name
        }
        r.exists = true;
        if (!S_ISLNK(r.st.st_mode)) return r;
        if (hops == kMaxLinkHops) throw InOutError::fromErrno(ELOOP);
        std::string link(static_cast<std::size_t>(r.st.st_size > 0 ? r.st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
            if (n < 0) throw InOutError::fromErrno(errno);
            if (static_cast<std::size_t>(n) < link.size()) {
                link.resize(static_cast<std::size_t>(n));
                break;
            }
            link.resize(link.size() * 2);
        }
        // A relative target lies in the link's folder.
        path = !link.empty() && link[0] == '/' ? link : FolderOf(path) + "/" + link;
    }
}

[[noreturn]] void NotRegular(const std::string& path, mode_t mode) {
    const char* kind = S_ISFIFO(mode)   ? "именованный канал"
                       : S_ISSOCK(mode) ? "сокет"
                                        : "устройство";
    throw InOutError(
        5, "Файл «" + path + "» — " + kind + ", а не обычный файл. Список в него не записан", 0);
}

std::string RandomLetters(std::size_t n) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937_64 engine{std::random_device{}() ^ (uint64_t(::getpid()) << 32)};
    std::string s(n, 'x');
    for (char& c : s) c = kLetters[engine() % (sizeof kLetters - 1)];
    return s;
}

// True when a rename over the existing regular file `st` changes nothing but
// its content: one link, a folder the user may write, and an owner the new
// file can keep.
bool CanReplace(const struct stat& st, const std::string& folder) {
    if (st.st_nlink != 1) return false;
    if (st.st_uid != ::geteuid() && ::geteuid() != 0) return false;
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // not readable: the rename stands, its sync is the system's
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL) throw InOutError::fromErrno(err);
}

// Opens a file that may be a named pipe, a terminal or a device; waits as long
// as it must, unless a signal asks to stop.
int OpenWaiting(const std::string& path, const StopRequested& stop) {
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) return fd;
        if (errno != EINTR) throw InOutError::fromErrno(errno);
        if (stop && stop()) throw Interrupted();
    }
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const OutputOptions& options)
    : removeInBackground_(options.removeInBackground) {
    if (path.empty()) throw InOutError::fromErrno(ENOENT);
    const Resolved r = Resolve(path);
    target_ = r.path;
    if (r.descriptor >= 0) {
        fd_ = ::fcntl(r.descriptor, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) throw InOutError::fromErrno(errno);
        struct stat st {};
        if (options.regularOnly && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            discard();
            NotRegular(path, st.st_mode);
        }
        return;
    }
    if (!r.exists) {
        const long nameMax = ::pathconf(FolderOf(target_).c_str(), _PC_NAME_MAX);
        if (nameMax > 0 && BaseOf(target_).size() > static_cast<std::size_t>(nameMax))
            throw InOutError::fromErrno(ENAMETOOLONG);
        createTemporary(nullptr);
        return;
    }
    if (S_ISDIR(r.st.st_mode)) throw InOutError::fromErrno(EISDIR);
    if (!S_ISREG(r.st.st_mode)) {
        if (options.regularOnly) NotRegular(target_, r.st.st_mode);
        fd_ = OpenWaiting(target_, options.stop);
        return;
    }
    openExisting(target_, options);
}

void OutputFile::openExisting(const std::string& path, const OutputOptions& options) {
    // Opening for writing, not yet emptying, is the test that the user may
    // write the file. Not blocking: it may have become a pipe since.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw InOutError::fromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw InOutError::fromErrno(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (options.regularOnly) NotRegular(path, st.st_mode);
        fd_ = OpenWaiting(path, options.stop);
        return;
    }
    // A read-only file stays as it is for every user, the administrator too.
    if ((st.st_mode & 0222) == 0) {
        ::close(fd);
        throw InOutError::fromErrno(EACCES);
    }
    if (CanReplace(st, FolderOf(path))) {
        try {
            createTemporary(&st);
            ::close(fd);
            return;
        } catch (const InOutError& e) {
            if (e.sysErrno() != EPERM) {
                ::close(fd);
                throw;
            }
            // The group could not be kept: written in place instead.
        }
    }
    ::fcntl(fd, F_SETFL, 0);
    if (::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        throw InOutError::fromErrno(err);
    }
    fd_ = fd;
    syncOnCommit_ = true;
}

void OutputFile::createTemporary(const struct stat* keep) {
    // A short hidden name beside the target: it fits wherever the target does.
    const std::string folder = FolderOf(target_);
    int fd = -1;
    std::string temp;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = folder + "/.qv" + RandomLetters(6) + ".tmp";
        // A new file gets 0666 less the umask; a replacing one starts private
        // and takes the old file's owner and mode below.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keep ? 0600 : 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100)) throw InOutError::fromErrno(errno);
    }
    fd_ = fd;
    temp_ = temp;
    syncOnCommit_ = true;
    if (!keep) return;
    struct stat now {};
    int err = 0;
    if (::fstat(fd_, &now) != 0) {
        err = errno;
    } else if ((now.st_uid != keep->st_uid || now.st_gid != keep->st_gid) &&
               ::fchown(fd_, keep->st_uid, keep->st_gid) != 0) {
        err = EPERM;
    } else if (::fchmod(fd_, keep->st_mode & 07777) != 0) {
        err = errno == EPERM ? EACCES : errno;
    }
    if (err != 0) {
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
        RemoveTemporary(std::move(temp_), removeInBackground_);
        temp_.clear();
    }
}

void OutputFile::commit() {
    if (fd_ < 0) return;
    int err = 0;
    if (syncOnCommit_ && ::fsync(fd_) != 0 && errno != EINVAL) err = errno;
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    if (err == 0 && !temp_.empty()) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            err = errno;
        } else {
            temp_.clear();
            SyncFolder(FolderOf(target_));
        }
    }
    if (err != 0) {
        discard();
        throw InOutError::fromErrno(err);
    }
}

}  // namespace qv
