// Writers that meet: two programs writing one file, a run killed halfway, the
// list read back by the program that wrote it, and what a cancelled run
// leaves in the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quorvant/errors.h"
#include "quorvant/output.h"
#include "test_util.h"

namespace {

using qvtest::ReadFile;
using qvtest::TempDir;

// `lines` lines of `stem` and a number, CR LF each: a list no other mixes into
// unseen.
std::string List(const std::string& stem, int lines) {
    std::string s;
    for (int i = 0; i < lines; ++i) s += stem + std::to_string(i) + "\r\n";
    return s;
}

// Writes `text` by the output rule in pieces of 4 KiB, flushed each.
bool WriteInPieces(const std::string& path, const std::string& text,
                   const qv::OutputOptions& options = {}) {
    return qv::WriteOutput(
        path,
        [&](qv::Writer& w) {
            for (std::size_t at = 0; at < text.size(); at += 4096) {
                w.write(text.data() + at, std::min<std::size_t>(4096, text.size() - at));
                w.flush();
            }
            return true;
        },
        options);
}

// A file with a second name: the rule writes it in place.
void MakeLinkedFile(const TempDir& dir) {
    qvtest::WriteText(dir / "list.txt", "old\r\n");
    ASSERT_EQ(::link((dir / "list.txt").c_str(), (dir / "other.txt").c_str()), 0);
}

// How a child ended: 0 written, 3 refused as in use with the file named, 1
// anything else.
int Status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A second writer of a file written in place is refused at once, with the
// error of its own, while the first goes on; the file is the first one's
// whole list.
TEST(TwoWriters, TheSecondIsRefusedWhileTheFirstWritesInPlace) {
    TempDir dir;
    MakeLinkedFile(dir);
    const std::string path = dir / "list.txt";
    const std::string first = List("http://a/", 20000);
    bool refused = false;
    const bool done = qv::WriteOutput(path, [&](qv::Writer& w) {
        w.write(first.substr(0, 1000));
        w.flush();
        try {
            WriteInPieces(path, List("http://bbbbbbbb/", 500));
            ADD_FAILURE() << "the second writer was let in";
        } catch (const qv::FileInUseError& e) {
            refused = true;
            EXPECT_EQ(e.code(), 32);
            EXPECT_EQ(e.path(), path);
            EXPECT_EQ(std::string(e.what()), "Файл «" + path +
                                                 "» сейчас записывает другая программа. "
                                                 "Список в него не записан");
            EXPECT_EQ(qv::ErrorDisplayText(e.what()).back(), '.');
        }
        w.write(first.substr(1000));
        return true;
    });
    EXPECT_TRUE(done);
    EXPECT_TRUE(refused);
    EXPECT_EQ(ReadFile(path), first);
    EXPECT_EQ(ReadFile(dir / "other.txt"), first);
    // Released at the end: the next writer is let in.
    EXPECT_TRUE(WriteInPieces(path, "next\r\n"));
    EXPECT_EQ(ReadFile(dir / "other.txt"), "next\r\n");
}

// Two processes started together on a file written in place, many rounds:
// the file is always one whole list, and a writer that lost is refused as in
// use, never failed otherwise.
TEST(TwoWriters, TwoProcessesNeverMixOneList) {
    const std::string lists[2] = {List("http://a/", 150000), List("http://bbbbbbbb/", 150000)};
    int refusals = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        MakeLinkedFile(dir);
        const std::string path = dir / "list.txt";
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t pids[2];
        for (int i = 0; i < 2; ++i) {
            pids[i] = ::fork();
            if (pids[i] == 0) {
                ::close(go[1]);
                char c;
                if (::read(go[0], &c, 1) != 0) _exit(1);  // both start when it closes
                try {
                    _exit(WriteInPieces(path, lists[i]) ? 0 : 1);
                } catch (const qv::FileInUseError& e) {
                    _exit(e.path() == path ? 3 : 1);
                } catch (...) {
                    _exit(1);
                }
            }
        }
        ::close(go[0]);
        ::close(go[1]);
        const int status[2] = {Status(pids[0]), Status(pids[1])};
        const std::string got = ReadFile(path);
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(status[i] == 0 || status[i] == 3) << status[i];
        if (status[0] == 3) {
            EXPECT_EQ(got, lists[1]);
        }
        if (status[1] == 3) {
            EXPECT_EQ(got, lists[0]);
        }
        EXPECT_TRUE(got == lists[0] || got == lists[1]) << "a mixed file of " << got.size();
        EXPECT_EQ(ReadFile(dir / "other.txt"), got);
        refusals += (status[0] == 3) + (status[1] == 3);
    }
    std::cout << "refused writers: " << refusals << " of 20 rounds\n";
}

// Reads everything from a descriptor, from its start.
std::string ReadAll(int fd) {
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// The handle for reading back gives the list just written, whatever another
// writer has put under the name since; none is given for a run that wrote
// nothing, nor for a device.
TEST(ReadBack, GivesTheFileJustWrittenNotTheName) {
    for (const qvtest::OutputCase& c : qvtest::kOutputCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "list.txt";
        ASSERT_TRUE(qvtest::MakeOutputCase(c, path, dir / "other.txt", "old\r\n"));
        qv::FileHandle mine = qv::kNoFile;
        qv::OutputOptions options;
        options.readBack = &mine;
        ASSERT_TRUE(WriteInPieces(path, "mine\r\n", options));
        ASSERT_NE(mine, qv::kNoFile);
        // Another program's list lands under the name before this one reads.
        if (c.secondLink) {
            qvtest::WriteText(dir / "third.txt", "theirs\r\n");
            ::rename((dir / "third.txt").c_str(), path.c_str());
        } else {
            EXPECT_TRUE(WriteInPieces(path, "theirs\r\n"));
        }
        EXPECT_EQ(ReadFile(path), "theirs\r\n");
        EXPECT_EQ(ReadAll(mine), "mine\r\n");
        EXPECT_EQ(::write(mine, "x", 1), -1);  // for reading only
        qv::CloseFile(mine);
        EXPECT_EQ(dir.names().size(), c.secondLink ? 2u : 1u);
    }

    TempDir dir;
    qv::FileHandle none = qv::kNoFile;
    qv::OutputOptions options;
    options.readBack = &none;
    EXPECT_FALSE(qv::WriteOutput(dir / "list.txt", [](qv::Writer&) { return false; }, options));
    EXPECT_EQ(none, qv::kNoFile);
    EXPECT_TRUE(WriteInPieces("/dev/null", "x", options));
    EXPECT_EQ(none, qv::kNoFile);
}

// Names in a folder, hidden ones too.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A run killed while it writes leaves its temporary file; the next write
// into the folder removes it and every other one no writer holds, and leaves
// a live writer's file, folders, links and other names alone.
TEST(StaleTemporaries, TheNextWriteRemovesWhatNoWriterHolds) {
    TempDir dir;
    const std::string path = dir / "list.txt";
    qvtest::WriteText(path, "old\r\n");

    char c;
    // A live writer in the middle of a long run, in another process.
    int live[2], release[2];
    ASSERT_EQ(::pipe(live), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(live[0]);
        ::close(release[1]);
        const bool done = qv::WriteOutput(dir / "long.txt", [&](qv::Writer& w) {
            w.write("long\r\n");
            w.flush();
            ::close(live[1]);
            char x;
            return ::read(release[0], &x, 1) == 0;
        });
        _exit(done && ReadFile(dir / "long.txt") == "long\r\n" ? 0 : 1);
    }
    ::close(live[1]);
    ::close(release[0]);
    EXPECT_EQ(::read(live[0], &c, 1), 0);
    ::close(live[0]);

    // Killed halfway.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t killed = ::fork();
    if (killed == 0) {
        qv::WriteOutput(path, [&](qv::Writer& w) {
            w.write(std::string(1 << 20, 'k'));
            w.flush();
            ::close(ready[1]);
            for (;;) ::pause();
            return true;
        });
        _exit(1);
    }
    ::close(ready[1]);
    EXPECT_EQ(::read(ready[0], &c, 1), 0);
    ::close(ready[0]);
    ::kill(killed, SIGKILL);
    EXPECT_EQ(Status(killed), 100 + SIGKILL);
    ASSERT_EQ(dir.names().size(), 3u);

    // Left by others: a stale one of another form of the name, and things
    // that are not such files.
    qvtest::WriteText(dir / ".qvX.tmp", "stale");
    ASSERT_EQ(::mkdir((dir / ".qvdir.tmp").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("list.txt", (dir / ".qvlink.tmp").c_str()), 0);
    qvtest::WriteText(dir / ".qvkeep.txt", "keep");
    qvtest::WriteText(dir / "a.qv.tmp", "keep");
    std::vector<std::string> before = dir.names();
    ASSERT_EQ(before.size(), 8u);  // list.txt, the killed and the live run's, and 5 more

    EXPECT_TRUE(WriteInPieces(dir / "short.txt", "short\r\n"));
    std::vector<std::string> after = dir.names();
    std::vector<std::string> temps;
    for (const std::string& n : after)
        if (n.size() == 13 && n.compare(0, 3, ".qv") == 0) temps.push_back(n);
    // The live writer's alone is left of the two runs' files.
    EXPECT_EQ(temps.size(), 1u);
    EXPECT_EQ(Sorted(after), Sorted([&] {
                  std::vector<std::string> want = {"list.txt",    "short.txt",   ".qvdir.tmp",
                                                   ".qvlink.tmp", ".qvkeep.txt", "a.qv.tmp"};
                  want.insert(want.end(), temps.begin(), temps.end());
                  return want;
              }()));
    EXPECT_EQ(ReadFile(path), "old\r\n");

    ::close(release[1]);
    EXPECT_EQ(Status(writer), 0);  // the live run ended well
    EXPECT_EQ(ReadFile(dir / "long.txt"), "long\r\n");
    EXPECT_EQ(dir.names().size(), 7u);
}

// A file written in place is never replaced under its writer. Its second
// name goes once the writer has begun, so that a later writer of the name
// replaces it: begun while the first writes, that writer is refused as the
// file is in use; begun before and ending while the first writes, it is
// refused at its end. Either way the in-place writer's whole list is under
// the name when it says so, and no temporary file is left.
TEST(TwoWriters, AFileWrittenInPlaceIsNotReplacedUnderItsWriter) {
    const std::string mine = List("http://a/", 2000), theirs = List("http://bbbbbbbb/", 500);
    for (const bool replacingFirst : {false, true}) {
        SCOPED_TRACE(replacingFirst ? "the replacing writer begins first"
                                    : "the in-place writer begins first");
        TempDir dir;
        MakeLinkedFile(dir);
        const std::string path = dir / "list.txt", other = dir / "other.txt";
        std::unique_ptr<qv::OutputFile> inPlace;
        // The in-place writer begins, drops the second name, writes a part.
        const auto beginInPlace = [&] {
            if (::access(other.c_str(), F_OK) != 0) {
                ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
            }
            inPlace = std::make_unique<qv::OutputFile>(path);
            ASSERT_TRUE(inPlace->inPlace());
            ASSERT_EQ(::unlink(other.c_str()), 0);
            ASSERT_EQ(::write(inPlace->fd(), mine.data(), 1000), 1000);
        };
        if (!replacingFirst) beginInPlace();
        if (replacingFirst) {
            ASSERT_EQ(::unlink(other.c_str()), 0);
        }
        try {
            qv::WriteOutput(path, [&](qv::Writer& w) {
                w.write(theirs);
                w.flush();
                if (replacingFirst) beginInPlace();
                return true;
            });
            ADD_FAILURE() << "replaced under the in-place writer";
        } catch (const qv::FileInUseError& e) {
            EXPECT_TRUE(e.writing());
            EXPECT_EQ(e.path(), path);
        }
        ASSERT_TRUE(inPlace);
        ASSERT_EQ(::write(inPlace->fd(), mine.data() + 1000, mine.size() - 1000),
                  static_cast<ssize_t>(mine.size() - 1000));
        EXPECT_NO_THROW(inPlace->commit());
        inPlace.reset();
        const std::string got = ReadFile(path);
        EXPECT_TRUE(got == mine) << "a list of " << got.size() << " bytes, not the in-place writer's "
                                 << mine.size() << (got == theirs ? ": the replacing one's" : "");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"list.txt"});
    }
}

// A writer in place whose file loses its name meanwhile (another program,
// one that takes no lock, moves a file of its own there) does not report its
// list as written.
TEST(TwoWriters, AnInPlaceWriterWhoseFileLostItsNameSaysSo) {
    TempDir dir;
    MakeLinkedFile(dir);
    const std::string path = dir / "list.txt";
    EXPECT_THROW(qv::WriteOutput(path,
                                 [&](qv::Writer& w) {
                                     w.write("mine\r\n");
                                     w.flush();
                                     qvtest::WriteText(dir / "theirs.txt", "theirs\r\n");
                                     EXPECT_EQ(::rename((dir / "theirs.txt").c_str(), path.c_str()), 0);
                                     return true;
                                 }),
                 qv::FileInUseError);
    EXPECT_EQ(ReadFile(path), "theirs\r\n");
    EXPECT_EQ(ReadFile(dir / "other.txt"), "mine\r\n");
}

// A reader's shared lock (flock -s) says the file must not change while it
// reads: a writer in place is refused, with a message that the file is in
// use, not that another program writes it; a replacing writer goes on, as the
// reader keeps the file it has open.
TEST(TwoWriters, AReadersSharedLockKeepsOutOnlyAWriterInPlace) {
    for (const qvtest::OutputCase& c : qvtest::kOutputCases) {
        if (!c.exists) continue;
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "list.txt";
        ASSERT_TRUE(qvtest::MakeOutputCase(c, path, dir / "other.txt", "old\r\n"));
        const int reader = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(::flock(reader, LOCK_SH), 0);
        if (c.secondLink) {
            try {
                WriteInPieces(path, "new\r\n");
                ADD_FAILURE() << "written under the reader's lock";
            } catch (const qv::FileInUseError& e) {
                EXPECT_FALSE(e.writing());
                EXPECT_EQ(std::string(e.what()), "Файл «" + path +
                                                     "» сейчас занят другой программой. "
                                                     "Список в него не записан");
            }
            EXPECT_EQ(ReadFile(path), "old\r\n");
        } else {
            EXPECT_TRUE(WriteInPieces(path, "new\r\n"));
            EXPECT_EQ(ReadFile(path), "new\r\n");
        }
        EXPECT_EQ(ReadAll(reader), "old\r\n");
        ::close(reader);
    }
}

// What the system says of this process: a line of /proc/self/status.
long StatusValue(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// Cancelled runs removed in the background keep no thread and no memory: one
// thread serves them all.
TEST(Removals, ManyCancelledRunsKeepNothing) {
    TempDir dir;
    qv::OutputOptions options;
    options.removeInBackground = true;
    auto cancelled = [&] {
        EXPECT_FALSE(qv::WriteOutput(
            dir / "list.txt",
            [](qv::Writer& w) {
                w.write(std::string(1 << 16, 'x'));
                w.flush();
                return false;
            },
            options));
        // Not waited for: the removal is seen to be over by the folder alone.
        for (int i = 0; i < 1000 && !dir.names().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(dir.names().empty());
    };
    // The first ones make what is made once: the thread, and its memory
    // arena (64 MiB of address space), made at its first free of a block of
    // the job queue, which holds 16 jobs.
    for (int i = 0; i < 20; ++i) cancelled();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const long threads = StatusValue("Threads"), kib = StatusValue("VmSize");
    for (int i = 0; i < 50; ++i) cancelled();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(StatusValue("Threads"), threads);
    // A thread's stack is 8 MiB: one kept per run would be 400 MiB. The
    // bound leaves room for what an allocator maps for itself (the address
    // sanitizer's took some 50 MiB over these runs).
    EXPECT_LT(StatusValue("VmSize") - kib, 100 * 1024) << kib << " KiB before";
    qv::WaitForRemovals();
}

}  // namespace
