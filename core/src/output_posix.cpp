// The output rule on POSIX systems: which files are replaced and which are
// written in place, and how (see output.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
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

// How strictly the system keeps a user from following other users' links and
// from writing other users' files and named pipes in sticky folders that
// others may write (as /tmp): the setting of that name under
// /proc/sys/fs/, never less than 1, which distributions set by default.
// Where the setting cannot be read (another system, no /proc) the default
// meaning holds; where it was turned off, too, since the program follows
// links itself and cannot leave it to the system.
int Protection(const char* name) {
    const int fd = ::open((std::string("/proc/sys/fs/") + name).c_str(), O_RDONLY | O_CLOEXEC);
    int level = 1;
    if (fd >= 0) {
        char c = 0;
        if (::read(fd, &c, 1) == 1 && c >= '2' && c <= '9') level = c - '0';
        ::close(fd);
    }
    return level;
}

bool StickyFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0;
}

// The system's rule for a link: in a sticky folder that everyone may write,
// a link is followed only when it is the user's own or the folder owner's.
void MayFollow(const std::string& link, const struct stat& st) {
    if (st.st_uid == ::geteuid() || Protection("protected_symlinks") == 0) return;
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0) throw InOutError::fromErrno(errno);
    if (StickyFolder(folder) && (folder.st_mode & S_IWOTH) != 0 && folder.st_uid != st.st_uid)
        throw InOutError::fromErrno(EACCES);
}

// The system's rule for opening an existing file or named pipe to write it,
// which it keeps for root too: in a sticky folder that everyone may write
// (with the setting at 2, that its group may write), only the user's own and
// the folder owner's.
void MayWriteExisting(const std::string& path, const struct stat& st) {
    if (st.st_uid == ::geteuid() || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) return;
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0) throw InOutError::fromErrno(errno);
    if (!StickyFolder(folder) || folder.st_uid == st.st_uid) return;
    const int level = Protection(S_ISREG(st.st_mode) ? "protected_regular" : "protected_fifos");
    if ((folder.st_mode & S_IWOTH) != 0 || (level >= 2 && (folder.st_mode & S_IWGRP) != 0))
        throw InOutError::fromErrno(EACCES);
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
        MayFollow(path, r.st);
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

// True when a rename over the existing regular file `st` may change nothing
// but its content: one link, a folder the user may write, and an owner the new
// file can keep. Whether it does is known only once the new file has taken
// everything else (KeepAllButContent).
bool CanReplace(const struct stat& st, const std::string& folder) {
    if (st.st_nlink != 1) return false;
    if (st.st_uid != ::geteuid() && ::geteuid() != 0) return false;
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A file's extended attributes by name, or nothing when they cannot all be
// read. They hold its ACL (system.posix_acl_access), security labels
// (security.*) and the user's own (user.*).
using Attributes = std::map<std::string, std::string>;

std::optional<Attributes> ReadAttributes(int fd) {
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return std::nullopt;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t n = size == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<std::size_t>(n));
            break;
        }
        if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew meanwhile
    }
    Attributes out;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        std::string value;
        for (;;) {
            const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
            if (size < 0) return std::nullopt;
            value.resize(static_cast<std::size_t>(size));
            const ssize_t n =
                size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (n >= 0) {
                value.resize(static_cast<std::size_t>(n));
                break;
            }
            if (errno != ERANGE) return std::nullopt;
        }
        out.emplace(name, std::move(value));
    }
    return out;
}

// Gives the new file `to` everything the old file `from` (`st`) has but its
// content: owner, group, mode, ACL and every other extended attribute, and
// drops what the new file got by itself (a folder's default ACL, a label of
// its own). False when any of it cannot be read or set, or does not come out
// exactly the same: the old file is then written in place.
bool KeepAllButContent(int from, const struct stat& st, int to) {
    const std::optional<Attributes> want = ReadAttributes(from);
    if (!want) return false;
    struct stat now {};
    if (::fstat(to, &now) != 0) return false;
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
        ::fchown(to, st.st_uid, st.st_gid) != 0)
        return false;
    // Before the ACL: setting the mode of a file with an ACL sets its mask,
    // and setting the ACL sets the mode's permission bits from it.
    if (::fchmod(to, st.st_mode & 07777) != 0) return false;
    const std::optional<Attributes> got = ReadAttributes(to);
    if (!got) return false;
    for (const auto& [name, value] : *got) {
        if (want->count(name) == 0 && ::fremovexattr(to, name.c_str()) != 0) return false;
    }
    for (const auto& [name, value] : *want) {
        const auto it = got->find(name);
        if (it != got->end() && it->second == value) continue;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    // Read back, not assumed: the system may refuse part of a change quietly
    // (a set-group-ID bit for a group the user is not in).
    if (::fstat(to, &now) != 0 || now.st_uid != st.st_uid || now.st_gid != st.st_gid ||
        (now.st_mode & 07777) != (st.st_mode & 07777))
        return false;
    return ReadAttributes(to) == want;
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
        if (stop && stop()) throw Interrupted();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) return fd;
        if (errno != EINTR) throw InOutError::fromErrno(errno);
    }
}

// Takes a lock on a file without waiting, or says that another holds one in
// its way. The lock belongs to the open file (every descriptor duplicated from
// it), not to the process, so two writers in one program exclude each other
// too.
bool TryLock(int fd, int how) {
    for (;;) {
        if (::flock(fd, how | LOCK_NB) == 0) return true;
        if (errno == EWOULDBLOCK) return false;
        // A file system without locks: nothing can be held there, so nothing
        // is refused.
        if (errno != EINTR) return true;
    }
}

// Locks a file for its one writer: exclusively, so that neither another
// writer nor a reader that holds a shared lock (flock -s, which asks that the
// file not change while it reads) is written over.
bool LockForWriting(int fd) {
    return TryLock(fd, LOCK_EX);
}

// The refusal when a file `fd` is open on is locked: a writer holds it (an
// exclusive lock), or only readers do (shared locks, which let another shared
// one in).
FileInUseError InUse(const std::string& path, int fd) {
    const bool readers = TryLock(fd, LOCK_SH);
    if (readers) ::flock(fd, LOCK_UN);
    return FileInUseError(path, EWOULDBLOCK, !readers);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new descriptor for reading the file `fd` is open on, at its start: a
// file description of its own, so the reader's offset and the writer's lock
// stay apart. Through the process's own entry for the descriptor, which
// follows the file whatever its name has become, or else by `name`, checked
// to be the same file. -1 when neither can be read.
int OpenForReading(int fd, const std::string& name) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    for (const std::string& path : {"/proc/self/fd/" + std::to_string(fd), name}) {
        const int r = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (r < 0) continue;
        struct stat got {};
        if (::fstat(r, &got) == 0 && SameFile(st, got)) {
            ::fcntl(r, F_SETFL, 0);
            return r;
        }
        ::close(r);
    }
    return -1;
}

bool IsTemporaryName(const char* name) {
    const std::size_t n = std::strlen(name);
    return n >= 7 && std::strncmp(name, ".qv", 3) == 0 && std::strcmp(name + n - 4, ".tmp") == 0;
}

}  // namespace

namespace {

// A killed run's temporary file `name` in `dirFd`, opened to be locked: only
// a regular file of the user's own, looked at before it is opened (a device
// or another user's file is never opened), and opened for reading or, for a
// file that had taken the mode of a list the user may only write, for
// writing. -1 when it is no such file.
int OpenOwnTemporary(int dirFd, const char* name, struct stat& st) {
    int fd = -1;
#ifdef O_PATH
    const int at = ::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0) return -1;
    if (::fstat(at, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        // Through the entry of the very file looked at, whatever its name
        // has become since; without /proc, by its name, checked below.
        const std::string self = "/proc/self/fd/" + std::to_string(at);
        for (const int mode : {O_RDONLY, O_WRONLY}) {
            fd = ::open(self.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd < 0 && errno == ENOENT)
                fd = ::openat(dirFd, name, mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
            if (fd >= 0) break;
        }
    }
    ::close(at);
#else
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return -1;
    for (const int mode : {O_RDONLY, O_WRONLY}) {
        fd = ::openat(dirFd, name, mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (fd >= 0) break;
    }
#endif
    struct stat now {};
    if (fd >= 0 && (::fstat(fd, &now) != 0 || !SameFile(st, now))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folder, bool inBackground) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (!IsTemporaryName(e->d_name)) continue;
        struct stat st {};
        const int fd = OpenOwnTemporary(dirFd, e->d_name, st);
        if (fd < 0) continue;
        struct stat now {};
        // Only while no writer holds it: taken here, the lock keeps a new
        // writer from starting on it until the name is gone. The name is
        // checked to be still this file.
        const bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                           ::fstatat(dirFd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                           SameFile(st, now) && ::unlinkat(dirFd, e->d_name, 0) == 0;
        // The space of an unlinked file is freed when its last descriptor
        // closes, which for some gigabytes takes a while.
        if (stale && inBackground)
            RunInBackground([fd] { ::close(fd); });
        else
            ::close(fd);
    }
    ::closedir(dir);
}

OutputFile::OutputFile(const std::string& path, const OutputOptions& options)
    : removeInBackground_(options.removeInBackground), stop_(options.stop) {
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
    // What killed runs left in the folder goes first.
    if (!r.exists || S_ISREG(r.st.st_mode))
        RemoveStaleTemporaries(FolderOf(target_), removeInBackground_);
    if (!r.exists) {
        const long nameMax = ::pathconf(FolderOf(target_).c_str(), _PC_NAME_MAX);
        if (nameMax > 0 && BaseOf(target_).size() > static_cast<std::size_t>(nameMax))
            throw InOutError::fromErrno(ENAMETOOLONG);
        createTemporary(false);
        return;
    }
    if (S_ISDIR(r.st.st_mode)) throw InOutError::fromErrno(EISDIR);
    MayWriteExisting(target_, r.st);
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
    // Again for the file opened, which may not be the one looked at.
    try {
        MayWriteExisting(path, st);
    } catch (const InOutError&) {
        ::close(fd);
        throw;
    }
    if (CanReplace(st, FolderOf(path))) {
        // A file a writer holds in place is not replaced under it: refused
        // now, and asked again before the rename.
        if (!TryLock(fd, LOCK_SH)) {
            const FileInUseError e = InUse(path, fd);
            ::close(fd);
            throw e;
        }
        ::flock(fd, LOCK_UN);
        try {
            createTemporary(true);
        } catch (const InOutError&) {
            ::close(fd);
            throw;
        }
        if (KeepAllButContent(fd, st, fd_)) {
            replaced_ = fd;
            return;
        }
        // Something of the file could not be kept: written in place instead.
        discard();
    }
    ::fcntl(fd, F_SETFL, 0);
    // One writer at a time: locked before it is emptied, until it is closed.
    if (!LockForWriting(fd)) {
        const FileInUseError e = InUse(path, fd);
        ::close(fd);
        throw e;
    }
    // Still the file under the name: a writer that replaced it in the moment
    // before has put its own there, which this one is not to empty.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || !SameFile(st, now)) {
        ::close(fd);
        throw FileInUseError(path, EWOULDBLOCK);
    }
    if (::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        throw InOutError::fromErrno(err);
    }
    fd_ = fd;
    syncOnCommit_ = true;
    keepsName_ = true;
}

void OutputFile::createTemporary(bool replacing) {
    // A short hidden name beside the target: it fits wherever the target does.
    const std::string folder = FolderOf(target_);
    int fd = -1;
    std::string temp;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = folder + "/.qv" + RandomLetters(6) + ".tmp";
        // A new file gets 0666 less the umask (or the folder's default ACL); a
        // replacing one starts private and takes the old file's all.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100)) throw InOutError::fromErrno(errno);
        if (fd < 0) continue;
        // Held from here on, so that no other run takes it for a killed
        // run's. One that did so in the moment before holds it now, or has
        // removed it: another name then.
        struct stat st {};
        if (!LockForWriting(fd) || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            fd = -1;
            if (attempt == 100) throw InOutError::fromErrno(EEXIST);
        }
    }
    fd_ = fd;
    temp_ = temp;
    syncOnCommit_ = true;
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (replaced_ >= 0) {
        ::close(replaced_);
        replaced_ = -1;
    }
    if (!temp_.empty()) {
        // Unlinked while still held, so the name can be no other run's; the
        // space is freed when the descriptor closes, in the background if so
        // asked.
        ::unlink(temp_.c_str());
        temp_.clear();
        if (fd_ >= 0 && removeInBackground_) {
            RunInBackground([fd = fd_] { ::close(fd); });
            fd_ = -1;
        }
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

namespace {

// A lock on the file now under `target` that keeps an in-place writer off
// it while a replacing writer renames its own file there: a shared one, which
// readers do not stand in the way of (they keep the file they have open).
// `replaced` is the file the writer began with; the descriptor to close after
// the rename (-1: nothing there to lock), or FileInUseError.
int HoldForRename(const std::string& target, int replaced) {
    struct stat name {};
    if (::lstat(target.c_str(), &name) != 0 || !S_ISREG(name.st_mode)) return -1;
    struct stat st {};
    int fd = -1;
    if (replaced >= 0 && ::fstat(replaced, &st) == 0 && SameFile(st, name)) {
        fd = ::fcntl(replaced, F_DUPFD_CLOEXEC, 3);
    } else {
        // Another file has taken the name meanwhile.
        for (const int mode : {O_RDONLY, O_WRONLY}) {
            fd = ::open(target.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
            if (fd >= 0) break;
        }
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !SameFile(st, name))) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0 && !TryLock(fd, LOCK_SH)) {
        ::close(fd);
        throw FileInUseError(target, EWOULDBLOCK);
    }
    return fd;
}

}  // namespace

void OutputFile::commit(FileHandle* readBack) {
    if (fd_ < 0) return;
    int err = 0;
    if (syncOnCommit_ && ::fsync(fd_) != 0 && errno != EINVAL) err = errno;
    // A stop asked while the list was synced is still in time: until the
    // rename the old file stays as it was.
    if (err == 0 && stop_ && stop_()) {
        discard();
        throw Interrupted();
    }
    // Written in place: the list counts only if it is still the file under
    // the name (another program, one that takes no lock, may have put its own
    // there).
    struct stat mine {};
    struct stat name {};
    if (err == 0 && keepsName_ &&
        (::fstat(fd_, &mine) != 0 || ::lstat(target_.c_str(), &name) != 0 ||
         !SameFile(mine, name))) {
        discard();
        throw FileInUseError(target_, EWOULDBLOCK);
    }
    int held = -1;
    if (err == 0 && !temp_.empty()) {
        try {
            held = HoldForRename(target_, replaced_);
        } catch (const InOutError&) {
            discard();
            throw;
        }
    }
    int reader = err == 0 && readBack ? OpenForReading(fd_, temp_.empty() ? target_ : temp_) : -1;
    // The temporary file stays locked until it has its name: a copy of the
    // descriptor shares the lock.
    const int hold = temp_.empty() ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    // The file replaced is freed when its last holder lets it go, which for
    // some gigabytes takes the system a second or more, and holds up the
    // folder's sync meanwhile: it is held here across the rename and the
    // sync, then let go on the background thread when the caller asked for
    // that.
    struct LetGo {
        int fd = -1;
        ~LetGo() {
            if (fd < 0) return;
            const int f = fd;
            RunInBackground([f] { ::close(f); });
        }
    } replaced;
    bool renamed = false;
    if (err == 0 && !temp_.empty()) {
#ifdef O_PATH
        if (removeInBackground_)
            replaced.fd = ::open(target_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#endif
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            err = errno;
        } else {
            temp_.clear();
            renamed = true;
        }
        // The lock kept an in-place writer off until here; closed before the
        // background holder lets go, so that it is the last.
        if (held >= 0) ::close(held);
        held = -1;
        if (replaced_ >= 0) ::close(replaced_);
        replaced_ = -1;
    }
    if (hold >= 0) ::close(hold);
    if (held >= 0) ::close(held);
    if (replaced_ >= 0) {
        ::close(replaced_);
        replaced_ = -1;
    }
    if (renamed) {
        try {
            SyncFolder(FolderOf(target_));
        } catch (...) {
            if (reader >= 0) ::close(reader);
            throw;
        }
    }
    if (err != 0) {
        if (reader >= 0) ::close(reader);
        discard();
        throw InOutError::fromErrno(err);
    }
    if (readBack) *readBack = reader;
}

}  // namespace qv
