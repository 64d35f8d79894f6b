#include "quorvant/output.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "quorvant/errors.h"
#include "test_util.h"

namespace {

std::string Pattern(std::size_t n, std::size_t seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return s;
}

// Pieces of every size around the buffer's edge arrive whole and in order,
// whether written by copy or through reserve/commit.
TEST(Writer, KeepsBytesAcrossBufferBoundaries) {
    constexpr std::size_t kBuf = 16;
    for (std::size_t first = 0; first <= 2 * kBuf + 1; ++first) {
        for (std::size_t second :
             {std::size_t{0}, std::size_t{1}, kBuf - 1, kBuf, kBuf + 1, 3 * kBuf + 5}) {
            const std::string a = Pattern(first, 1), b = Pattern(second, 2);
            const std::string got = qvtest::Capture(
                [&](qv::Writer& w) {
                    w.write(a);
                    if (char* p = w.reserve(b.size())) {
                        std::memcpy(p, b.data(), b.size());
                        w.commit(b.size());
                    } else {
                        EXPECT_GT(b.size(), w.capacity());
                        w.write(b);
                    }
                    w.write(a);
                },
                kBuf);
            EXPECT_EQ(got, a + b + a) << first << " " << second;
        }
    }
}

TEST(Writer, ReportsAFailedWriteOnceAndDropsTheBuffer) {
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    {
        qv::Writer w(fd, 8);
        w.write("1234567", 7);  // fits: nothing written yet
        try {
            w.write("89", 2);
            ADD_FAILURE() << "no error";
        } catch (const qv::InOutError& e) {
            EXPECT_EQ(e.sysErrno(), ENOSPC);
            EXPECT_STREQ(e.what(), "I/O error 28");
        }
        EXPECT_NO_THROW(w.flush());  // the failed bytes are not written again
    }
    ::close(fd);
}

// A file's bytes copied in between what is buffered arrive whole and in
// order, and fewer than asked only where the file ends, whatever the output:
// a file in the same folder, one on another file system, a file opened for
// appending, a pipe, a sink; with a buffer smaller than a copy and larger.
TEST(Writer, CopiesStretchesOfAFileInOrder) {
    qvtest::TempDir dir;
    const std::string bytes = Pattern((3 << 20) + 17, 5);
    qvtest::WriteText(dir / "from.txt", bytes);
    const int from = ::open((dir / "from.txt").c_str(), O_RDONLY);
    ASSERT_GE(from, 0);
    std::string memory;
    if (std::filesystem::is_directory("/dev/shm")) {
        char tmpl[] = "/dev/shm/qvtest.XXXXXX";
        if (::mkdtemp(tmpl) != nullptr) memory = tmpl;
    }
    const std::string want = "head" + bytes.substr(5, 2 << 20) + "middle" +
                             bytes.substr(bytes.size() - 100) + "tail";
    const auto body = [&](qv::Writer& w) {
        w.write("head", 4);
        EXPECT_EQ(w.copyFrom(from, 5, 2 << 20), uint64_t{2} << 20);
        w.write("middle", 6);
        EXPECT_EQ(w.copyFrom(from, bytes.size() - 100, 1000), 100u);
        EXPECT_EQ(w.copyFrom(from, bytes.size() + 5, 10), 0u);
        EXPECT_EQ(w.copyFrom(from, 0, 0), 0u);
        w.write("tail", 4);
        w.flush();
    };
    for (const std::size_t buffer : {std::size_t{4096}, qv::Writer::kBufferSize}) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        const auto toFile = [&](const std::string& path, int flags) {
            SCOPED_TRACE(path);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | flags, 0600);
            ASSERT_GE(fd, 0);
            {
                qv::Writer w(fd, buffer);
                body(w);
            }
            ::close(fd);
            EXPECT_TRUE(qvtest::ReadFile(path) == want);
            ::unlink(path.c_str());
        };
        toFile(dir / "to.txt", 0);
        toFile(dir / "appended.txt", O_APPEND);
        if (!memory.empty()) toFile(memory + "/to.txt", 0);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::string piped;
        std::thread reader([&] {
            char chunk[65536];
            ssize_t n;
            while ((n = ::read(ends[0], chunk, sizeof chunk)) > 0) piped.append(chunk, static_cast<std::size_t>(n));
        });
        {
            qv::Writer w(ends[1], buffer);
            body(w);
        }
        ::close(ends[1]);
        reader.join();
        ::close(ends[0]);
        EXPECT_TRUE(piped == want) << "a pipe";
        std::string sunk;
        {
            qv::Writer w([&](const char* data, std::size_t n) { sunk.append(data, n); }, buffer);
            body(w);
        }
        EXPECT_TRUE(sunk == want) << "a sink";
    }
    ::close(from);
    if (!memory.empty()) std::filesystem::remove_all(memory);
}

TEST(OutputFile, DiscardsTheTemporaryFileUnlessCommitted) {
    qvtest::TempDir dir;
    qvtest::WriteText(dir / "list.txt", "old");
    {
        qv::OutputFile f(dir / "list.txt");
        EXPECT_FALSE(f.inPlace());
        ASSERT_EQ(::write(f.fd(), "new", 3), 3);
        EXPECT_EQ(dir.names().size(), 2u);
        EXPECT_EQ(qvtest::ReadFile(dir / "list.txt"), "old");
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"list.txt"});
    EXPECT_EQ(qvtest::ReadFile(dir / "list.txt"), "old");
    {
        qv::OutputFile f(dir / "list.txt");
        ASSERT_EQ(::write(f.fd(), "new", 3), 3);
        f.commit();
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"list.txt"});
    EXPECT_EQ(qvtest::ReadFile(dir / "list.txt"), "new");
}

}  // namespace

namespace {

// Writes "new\n" to `path` by the output rule, as the given user: the current
// one, or user 65534 in a child process when the tests run as root.
int WriteAs(bool unprivileged, const std::string& path) {
    auto body = [&]() -> int {
        try {
            qv::WriteOutput(path, [](qv::Writer& w) {
                w.write("new\n", 4);
                return true;
            });
            return 0;
        } catch (const qv::InOutError& e) {
            return e.code();
        }
    };
    if (!unprivileged) return body();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(100);
        _exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every extended attribute of a file (a symbolic link followed), by name: its
// access ACL among them, as system.posix_acl_access.
std::map<std::string, std::string> Attributes(const std::string& path) {
    std::map<std::string, std::string> out;
    std::string names(65536, '\0');
    const ssize_t n = ::listxattr(path.c_str(), names.data(), names.size());
    for (std::size_t at = 0; n > 0 && at < static_cast<std::size_t>(n);) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        std::string value(65536, '\0');
        const ssize_t v = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(v < 0 ? 0 : static_cast<std::size_t>(v));
        out[name] = value;
    }
    return out;
}

// A POSIX ACL as the kernel stores it in system.posix_acl_access and
// system.posix_acl_default: a version, then (tag, permissions, id) for each
// entry, ordered by tag and id, little-endian.
enum AclTag : uint16_t { UserObj = 1, User = 2, GroupObj = 4, Mask = 0x10, Other = 0x20 };
struct AclEntry {
    AclTag tag;
    uint16_t perm;
    uint32_t id = 0xFFFFFFFF;
};
std::string Acl(std::initializer_list<AclEntry> entries) {
    std::string blob;
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) blob.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return blob;
}

void SetAttribute(const std::string& path, const char* name, const std::string& value) {
    EXPECT_EQ(::setxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
        << name << ": " << std::strerror(errno);
}

struct FileFacts {
    bool exists = false;
    bool link = false;
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::map<std::string, std::string> attributes;
};

FileFacts Facts(const std::string& path) {
    FileFacts f;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return f;
    f.exists = true;
    f.link = S_ISLNK(st.st_mode);
    if (f.link && ::stat(path.c_str(), &st) != 0) return f;
    f.inode = st.st_ino;
    f.owner = st.st_uid;
    f.group = st.st_gid;
    f.mode = st.st_mode & 07777;
    f.attributes = Attributes(path);
    return f;
}

}  // namespace

// Every kind of name the output rule meets: what it holds afterwards, whether
// it is the same file, whether a link stays a link, whose it is and its mode,
// and that no temporary file is ever left behind. Whichever way a file is
// written, its group, its ACL and its other extended attributes are what they
// were.
TEST(OutputRule, EveryKindOfName) {
    const bool root = ::geteuid() == 0;
    const mode_t oldMask = ::umask(022);
    enum Inode { New, Same };
    struct Case {
        const char* name;
        bool needsRoot;     // the case needs root to set up or to run as 65534
        bool unprivileged;  // written as user 65534
        // Returns the name to write, or nothing when the case cannot be set up
        // here (it says why).
        std::function<std::string(qvtest::TempDir&)> setup;
        int code;             // 0: written
        const char* look;     // the name whose content is checked
        const char* content;  // what it holds afterwards
        Inode inode;          // compared with `look` before the write
        bool link;            // the written name is still a symbolic link
        uid_t owner;          // the owner of `look` afterwards
        mode_t mode;          // and its mode
    };
    auto file = [](qvtest::TempDir& d, const char* name, const char* text, mode_t mode,
                   uid_t owner = 0) {
        qvtest::WriteText(d / name, text);
        EXPECT_EQ(::chmod((d / name).c_str(), mode), 0);
        if (owner != 0) {
            EXPECT_EQ(::chown((d / name).c_str(), owner, owner), 0);
        }
    };
    const uid_t me = ::geteuid();
    const std::string longName(255, 'n');
    // The extra user may read and write; the group's entry may only read, the
    // mask lets both write, so the group bits show rw.
    const std::string aclWithMask =
        Acl({{UserObj, 6}, {User, 6, 65534}, {GroupObj, 4}, {Mask, 6}, {Other, 4}});
    std::vector<std::string> mounts;  // file systems a case mounted, unmounted after it
    const Case cases[] = {
        {"a new name gets 0666 less the umask", false, false,
         [](qvtest::TempDir& d) { return d / "list.txt"; }, 0, "list.txt", "new\n", New, false, me,
         0644},
        {"a file with one link is replaced, its mode kept", false, false,
         [&](qvtest::TempDir& d) {
             file(d, "list.txt", "old\n", 0640);
             return d / "list.txt";
         },
         0, "list.txt", "new\n", New, false, me, 0640},
        {"a file with two links is written in place; the other name sees it", false, false,
         [&](qvtest::TempDir& d) {
             file(d, "list.txt", "old\n", 0644);
             EXPECT_EQ(::link((d / "list.txt").c_str(), (d / "other.txt").c_str()), 0);
             return d / "list.txt";
         },
         0, "other.txt", "new\n", Same, false, me, 0644},
        {"a link to a file writes the file; the link stays", false, false,
         [&](qvtest::TempDir& d) {
             file(d, "real.txt", "old\n", 0600);
             EXPECT_EQ(::symlink("real.txt", (d / "list.txt").c_str()), 0);
             return d / "list.txt";
         },
         0, "real.txt", "new\n", New, true, me, 0600},
        {"a link to no file creates its target beside the link", false, false,
         [&](qvtest::TempDir& d) {
             EXPECT_EQ(::mkdir((d / "sub").c_str(), 0755), 0);
             EXPECT_EQ(::symlink("target.txt", (d / "sub/list.txt").c_str()), 0);
             return d / "sub/list.txt";
         },
         0, "sub/target.txt", "new\n", New, true, me, 0644},
        {"a name of 255 bytes", false, false, [&](qvtest::TempDir& d) { return d / longName; }, 0,
         longName.c_str(), "new\n", New, false, me, 0644},
        {"a name of 256 bytes is refused", false, false,
         [&](qvtest::TempDir& d) { return d / (longName + "x"); }, 3, nullptr, nullptr, New, false,
         0, 0},
        {"a folder is refused", false, false,
         [&](qvtest::TempDir& d) {
             EXPECT_EQ(::mkdir((d / "list.txt").c_str(), 0755), 0);
             return d / "list.txt";
         },
         5, nullptr, nullptr, New, false, 0, 0},
        {"a read-only file is refused, to root too", false, false,
         [&](qvtest::TempDir& d) {
             file(d, "list.txt", "old\n", 0444);
             return d / "list.txt";
         },
         5, "list.txt", "old\n", Same, false, me, 0444},
        {"another owner's file written by root keeps its owner", true, false,
         [&](qvtest::TempDir& d) {
             file(d, "list.txt", "old\n", 0664, 65534);
             return d / "list.txt";
         },
         0, "list.txt", "new\n", New, false, 65534, 0664},
        {"the user's file in a folder the user may not write: in place", true, true,
         [&](qvtest::TempDir& d) {
             file(d, "list.txt", "old\n", 0644, 65534);
             return d / "list.txt";
         },
         0, "list.txt", "new\n", Same, false, 65534, 0644},
        {"another's 0666 file in a sticky folder: in place", true, true,
         [&](qvtest::TempDir& d) {
             EXPECT_EQ(::chmod(d.path().c_str(), 01777), 0);
             file(d, "list.txt", "old\n", 0666);
             return d / "list.txt";
         },
         0, "list.txt", "new\n", Same, false, 0, 0666},
        {"a file the user may not write, in a folder the user may", true, true,
         [&](qvtest::TempDir& d) {
             EXPECT_EQ(::chmod(d.path().c_str(), 0777), 0);
             file(d, "list.txt", "old\n", 0644);
             return d / "list.txt";
         },
         5, "list.txt", "old\n", Same, false, 0, 0644},
        {"a file with an ACL (another user, a mask) is replaced, its ACL kept", false, false,
         [&](qvtest::TempDir& d) {
             file(d, "list.txt", "old\n", 0644);
             SetAttribute(d / "list.txt", "system.posix_acl_access", aclWithMask);
             return d / "list.txt";
         },
         0, "list.txt", "new\n", New, false, me, 0664},
        {"a file with a user attribute is replaced, the attribute kept", false, false,
         [&](qvtest::TempDir& d) {
             file(d, "list.txt", "old\n", 0640);
             SetAttribute(d / "list.txt", "user.note", "keep");
             return d / "list.txt";
         },
         0, "list.txt", "new\n", New, false, me, 0640},
        {"a folder's default ACL does not reach a file that had none", false, false,
         [&](qvtest::TempDir& d) {
             file(d, "list.txt", "old\n", 0640);
             SetAttribute(
                 d.path(), "system.posix_acl_default",
                 Acl({{UserObj, 7}, {User, 7, 65534}, {GroupObj, 5}, {Mask, 7}, {Other, 5}}));
             return d / "list.txt";
         },
         0, "list.txt", "new\n", New, false, me, 0640},
        {"an attribute the user may not read: in place", true, true,
         [&](qvtest::TempDir& d) {
             EXPECT_EQ(::chmod(d.path().c_str(), 0777), 0);
             file(d, "list.txt", "old\n", 0200, 65534);
             SetAttribute(d / "list.txt", "user.note", "keep");
             return d / "list.txt";
         },
         0, "list.txt", "new\n", Same, false, 65534, 0200},
        {"a security attribute the user may not set: in place", true, true,
         [&](qvtest::TempDir& d) {
             EXPECT_EQ(::chmod(d.path().c_str(), 0777), 0);
             file(d, "list.txt", "old\n", 0644, 65534);
             SetAttribute(d / "list.txt", "security.note", "keep");
             return d / "list.txt";
         },
         0, "list.txt", "new\n", Same, false, 65534, 0644},
        {"a file system without extended attributes: replaced, nothing to keep", true, false,
         [&](qvtest::TempDir& d) -> std::string {
             const std::string plain = d / "plain";
             EXPECT_EQ(::mkdir(plain.c_str(), 0755), 0);
             if (::mount("qvtest", plain.c_str(), "ramfs", 0, "mode=0755") != 0) {
                 std::cout << "[ SKIPPED  ] a file system without extended attributes: "
                              "ramfs cannot be mounted here ("
                           << std::strerror(errno) << ")\n";
                 return {};
             }
             mounts.push_back(plain);
             file(d, "plain/list.txt", "old\n", 0640);
             EXPECT_NE(::setxattr((d / "plain/list.txt").c_str(), "user.note", "x", 1, 0), 0)
                 << "ramfs keeps attributes now: the case tests nothing";
             return d / "plain/list.txt";
         },
         0, "plain/list.txt", "new\n", New, false, me, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        qvtest::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string path = c.setup(dir);
        if (path.empty()) continue;
        const FileFacts before = c.look ? Facts(dir / c.look) : FileFacts{};
        const std::vector<std::string> namesBefore = dir.names();
        EXPECT_EQ(WriteAs(c.unprivileged, path), c.code);
        if (c.look) {
            EXPECT_EQ(qvtest::ReadFile(dir / c.look), c.content);
            const FileFacts after = Facts(dir / c.look);
            if (before.exists) {
                EXPECT_EQ(after.inode == before.inode, c.inode == Same);
                EXPECT_EQ(after.group, before.group);
                EXPECT_EQ(after.attributes, before.attributes);
            }
            EXPECT_EQ(after.owner, c.owner);
            EXPECT_EQ(after.mode, c.mode);
        }
        EXPECT_EQ(Facts(path).link, c.link);
        // Nothing but what was there and the written name, no temporary file.
        for (const std::string& n : dir.names()) {
            const bool known =
                std::find(namesBefore.begin(), namesBefore.end(), n) != namesBefore.end();
            EXPECT_TRUE(known ||
                        (c.look && (n == c.look || std::string(c.look).rfind(n + "/", 0) == 0)))
                << n;
        }
        for (const std::string& m : mounts) ::umount2(m.c_str(), MNT_DETACH);
        mounts.clear();
    }
    ::umask(oldMask);
}

// A name that stands for an open descriptor is written through it, where it
// stands: appending to a file opened for appending, never replacing it.
TEST(OutputRule, DescriptorNamesWriteThroughTheDescriptor) {
    qvtest::TempDir dir;
    qvtest::WriteText(dir / "log.txt", "keep\n");
    const FileFacts before = Facts(dir / "log.txt");
    const int fd = ::open((dir / "log.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    for (const char* name : {"/dev/fd/", "/proc/self/fd/"}) {
        EXPECT_EQ(WriteAs(false, name + std::to_string(fd)), 0) << name;
    }
    ::close(fd);
    EXPECT_EQ(qvtest::ReadFile(dir / "log.txt"), "keep\nnew\nnew\n");
    EXPECT_EQ(Facts(dir / "log.txt").inode, before.inode);
    EXPECT_EQ(WriteAs(false, "/dev/fd/999"), EBADF);
}

// The window's rule: anything but a regular file or a new name is refused
// before anything is opened for writing, so nothing can make it wait.
TEST(OutputRule, RegularOnlyRefusesPipesSocketsAndDevices) {
    qvtest::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("fifo", (dir / "to-fifo").c_str()), 0);
    qv::OutputOptions options;
    options.regularOnly = true;
    for (const std::string& name : {dir / "fifo", dir / "to-fifo", std::string("/dev/null")}) {
        try {
            qv::OutputFile f(name, options);
            ADD_FAILURE() << name << " accepted";
        } catch (const qv::InOutError& e) {
            EXPECT_EQ(e.code(), 5) << name;
            EXPECT_NE(std::string(e.what()).find("не обычный файл"), std::string::npos) << e.what();
        }
    }
}

namespace {

// A user who is neither the one writing nor root: the owner of what others
// plant in a shared folder.
constexpr uid_t kOther = 4242;

void Own(const std::string& path, uid_t owner) {
    EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0) << path << ": " << std::strerror(errno);
}

}  // namespace

// In a sticky folder that others may write (as /tmp), the program keeps the
// rules the system keeps for a shell that follows a link or opens a file
// there: another user's link is not followed, another user's file or named
// pipe is not written, unless it is the folder owner's; the refusal is the
// system's "Permission denied". Without the sticky bit, a link is followed.
TEST(OutputRule, StickyFoldersKeepTheSystemsProtections) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant other users' files";
    struct Case {
        const char* name;
        bool asRoot;     // written by root, else by user 65534
        mode_t folder;   // the shared folder's mode
        uid_t folderOwner;
        // Plants list.txt (and what it needs) in the shared folder `s`; `v` is
        // the writer's own folder, with precious.txt in it.
        std::function<void(const std::string& s, const std::string& v)> plant;
        int code;            // 0: written
        const char* look;    // the file whose content is checked, in TempDir
        const char* content;
    };
    const auto link = [](const std::string& to, const std::string& at, uid_t owner) {
        ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0);
        Own(at, owner);
    };
    const auto file = [](const std::string& at, uid_t owner) {
        qvtest::WriteText(at, "");
        ASSERT_EQ(::chmod(at.c_str(), 0666), 0);
        Own(at, owner);
    };
    const Case cases[] = {
        {"another user's link in a sticky folder is not followed", false, 01777, 0,
         [&](auto s, auto v) { link(v + "/precious.txt", s + "/list.txt", kOther); }, 5,
         "victim/precious.txt", "precious\n"},
        {"nor is it on the way from the user's own link", false, 01777, 0,
         [&](auto s, auto v) {
             link(v + "/precious.txt", s + "/hop", kOther);
             link("hop", s + "/list.txt", 65534);
         },
         5, "victim/precious.txt", "precious\n"},
        {"the same link without the sticky bit is followed", false, 0777, 0,
         [&](auto s, auto v) { link(v + "/precious.txt", s + "/list.txt", kOther); }, 0,
         "victim/precious.txt", "new\n"},
        {"the user's own link in a sticky folder is followed", false, 01777, 0,
         [&](auto s, auto v) { link(v + "/precious.txt", s + "/list.txt", 65534); }, 0,
         "victim/precious.txt", "new\n"},
        {"the folder owner's link is followed", false, 01777, 0,
         [&](auto s, auto v) { link(v + "/precious.txt", s + "/list.txt", 0); }, 0,
         "victim/precious.txt", "new\n"},
        {"another user's 0666 file in a sticky folder is not written", false, 01777, 0,
         [&](auto s, auto) { file(s + "/list.txt", kOther); }, 5, "shared/list.txt", ""},
        {"nor by root", true, 01777, 0, [&](auto s, auto) { file(s + "/list.txt", kOther); }, 5,
         "shared/list.txt", ""},
        {"the folder owner's file in a sticky folder is written", false, 01777, kOther,
         [&](auto s, auto) { file(s + "/list.txt", kOther); }, 0, "shared/list.txt", "new\n"},
        {"another user's file without the sticky bit is written", false, 0777, 0,
         [&](auto s, auto) { file(s + "/list.txt", kOther); }, 0, "shared/list.txt", "new\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string s = dir / "shared", v = dir / "victim";
        ASSERT_EQ(::mkdir(s.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(s.c_str(), c.folder), 0);
        Own(s, c.folderOwner);
        ASSERT_EQ(::mkdir(v.c_str(), 0755), 0);
        qvtest::WriteText(v + "/precious.txt", "precious\n");
        Own(v, 65534);
        Own(v + "/precious.txt", 65534);
        c.plant(s, v);
        EXPECT_EQ(WriteAs(!c.asRoot, s + "/list.txt"), c.code);
        EXPECT_EQ(qvtest::ReadFile(dir / c.look), c.content);
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(s))
            if (e.path().filename().string().rfind(".qv", 0) == 0) left.push_back(e.path());
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// Another user's named pipe in a sticky folder gets no list either: opened by
// the program, it would hand the list to whoever reads it.
TEST(OutputRule, StickyFoldersKeepOthersPipesClosed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant another user's pipe";
    qvtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    const std::string fifo = dir / "list.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(fifo.c_str(), 0666), 0);
    Own(fifo, kOther);
    // The planter's end, open so that a writer would not wait.
    const int reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteAs(true, fifo), 5);
    char buf[16];
    EXPECT_EQ(::read(reader, buf, sizeof buf), -1) << "the list went into the pipe";
    ::close(reader);
}

// The next write into a folder removes what killed runs of the user left
// there, a temporary file the user may only write (it had taken the mode of
// a 0200 list) too; another user's stays, whatever its mode.
TEST(OutputRule, TheNextWriteRemovesTheUsersOwnTemporariesOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to leave another user's files";
    qvtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    Own(dir.path(), 65534);
    struct Left {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool stays;
    };
    const Left left[] = {
        {".qvmine01.tmp", 65534, 0200, false},
        {".qvmine02.tmp", 65534, 0644, false},
        {".qvroot01.tmp", 0, 0644, true},
        {".qvroot02.tmp", 0, 0666, true},
        {".qvroot03.tmp", 0, 0200, true},
    };
    for (const Left& l : left) {
        qvtest::WriteText(dir / l.name, "stale");
        ASSERT_EQ(::chmod((dir / l.name).c_str(), l.mode), 0);
        Own(dir / l.name, l.owner);
    }
    EXPECT_EQ(WriteAs(true, dir / "list.txt"), 0);
    for (const Left& l : left) {
        EXPECT_EQ(std::filesystem::exists(dir / l.name), l.stays) << l.name;
    }
}
