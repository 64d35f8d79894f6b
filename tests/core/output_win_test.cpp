// The output rule on Windows: the system's own file calls, error codes, read
// sharing, the replace, and UTF-8 names.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "quorvant/errors.h"
#include "quorvant/generator.h"
#include "quorvant/output.h"
#include "quorvant/platform_win.h"
#include "test_util.h"

namespace {

using qvtest::ReadFile;
using qvtest::TempDir;

// Writes `text` to `path` by the output rule; 0 or the error's code, and its
// message in `message`.
int Write(const std::string& path, const std::string& text, std::string* message = nullptr,
          const qv::OutputOptions& options = {}) {
    try {
        qv::WriteOutput(
            path,
            [&](qv::Writer& w) {
                w.write(text);
                return true;
            },
            options);
        return 0;
    } catch (const qv::InOutError& e) {
        if (message) *message = e.what();
        return e.code();
    }
}

// Opens `path` as another program would; the handle, or INVALID_HANDLE_VALUE
// with the system's code in `err`.
HANDLE OpenAs(const std::string& path, DWORD access, DWORD* err) {
    const HANDLE h = ::CreateFileW(qv::Widen(path).c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    *err = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    return h;
}

std::string ReadHandle(HANDLE h) {
    std::string out;
    char buf[256];
    DWORD n = 0;
    while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    return out;
}

// The error codes are the system's: its 2, 3, 4 and 5 are the four named
// messages, any other keeps its number. A failed write leaves what was there.
TEST(OutputWin, FailuresGiveTheSystemsCodes) {
    TempDir dir;
    qvtest::WriteText(dir / "read-only.txt", "old");
    ASSERT_TRUE(
        ::SetFileAttributesW(qv::Widen(dir / "read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::CreateDirectoryW(qv::Widen(dir / "folder").c_str(), nullptr));
    qvtest::WriteText(dir / "held.txt", "old");
    HANDLE writer = ::CreateFileW(qv::Widen(dir / "held.txt").c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const std::string held = dir / "held.txt";
    const std::string inUse =
        "Файл «" + held + "» сейчас записывает другая программа. Список в него не записан";
    struct Case {
        std::string name;
        int code;
        std::string message;
    } cases[] = {
        {dir / "no such folder/list.txt", ERROR_PATH_NOT_FOUND, "Invalid filename"},
        {"", ERROR_PATH_NOT_FOUND, "Invalid filename"},
        {dir / "list?.txt", ERROR_INVALID_NAME, "I/O error 123"},
        {dir / "folder", ERROR_ACCESS_DENIED, "File access denied"},
        {dir / "read-only.txt", ERROR_ACCESS_DENIED, "File access denied"},
        // Held open for writing by another program: its code, in words.
        {held, ERROR_SHARING_VIOLATION, inUse},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(Write(c.name, "new", &message), c.code) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    ::CloseHandle(writer);
    EXPECT_EQ(ReadFile(dir / "read-only.txt"), "old");
    EXPECT_EQ(ReadFile(dir / "held.txt"), "old");
    std::vector<std::string> names = dir.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "held.txt", "read-only.txt"}));
    ::SetFileAttributesW(qv::Widen(dir / "read-only.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The message of the default error display for each named code and for a
// full disk.
TEST(OutputWin, MessagesOfTheSystemsCodes) {
    const std::pair<int, const char*> cases[] = {
        {ERROR_FILE_NOT_FOUND, "File not found."},
        {ERROR_PATH_NOT_FOUND, "Invalid filename."},
        {ERROR_TOO_MANY_OPEN_FILES, "Too many open files."},
        {ERROR_ACCESS_DENIED, "File access denied."},
        {ERROR_DISK_FULL, "I/O error 112."},
    };
    for (const auto& [code, text] : cases) {
        const qv::InOutError e = qv::SystemError(code);
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(qv::ErrorDisplayText(e.what()), text);
    }
}

// A write the system refuses for want of room: under Wine a full device of
// the host gives the system's own code for a full disk.
TEST(OutputWin, AFullDiskIsIoError112) {
    const std::string full = "Z:\\dev\\full";
    const HANDLE probe = ::CreateFileW(qv::Widen(full).c_str(), GENERIC_WRITE, FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no full device to write to (not under Wine)";
    ::CloseHandle(probe);
    std::string message;
    EXPECT_EQ(Write(full, std::string(100000, 'x'), &message), ERROR_DISK_FULL);
    EXPECT_EQ(message, "I/O error 112");
}

// The list goes to a temporary file beside the name, which replaces it only
// on commit; without a commit the old file stays and nothing is left behind.
TEST(OutputWin, ReplacesOnlyOnCommit) {
    TempDir dir;
    qvtest::WriteText(dir / "list.txt", "old");
    for (const bool commit : {false, true}) {
        qv::OutputFile f(dir / "list.txt");
        EXPECT_FALSE(f.inPlace());
        qv::WriteAll(f.fd(), "new", 3, {});
        EXPECT_EQ(dir.names().size(), 2u);
        EXPECT_EQ(ReadFile(dir / "list.txt"), "old");
        if (commit) f.commit();
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"list.txt"});
    EXPECT_EQ(ReadFile(dir / "list.txt"), "new");
}

// A write to a pipe nobody reads, on a thread of its own.
struct PipeWrite {
    HANDLE pipe;
    std::atomic<bool> stop;
    std::atomic<bool> interrupted{false};

    static DWORD WINAPI Run(void* self) {
        auto* run = static_cast<PipeWrite*>(self);
        const std::string data(1 << 20, 'x');
        try {
            qv::WriteAll(run->pipe, data.data(), data.size(), [run] { return run->stop.load(); });
        } catch (const qv::Interrupted&) {
            run->interrupted = true;
        }
        return 0;
    }
};

// A write to a full pipe ends once a stop is asked for: one asked before the
// write does not begin it (it would wait for good), one asked while it waits
// is cancelled by the stop handler.
TEST(OutputWin, WriteToAFullPipeEndsWhenAStopIsAsked) {
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "asked before" : "asked while it waits");
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
        PipeWrite run{writeEnd, before};
        const HANDLE thread = ::CreateThread(nullptr, 0, PipeWrite::Run, &run, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        if (!before) {
            ASSERT_EQ(::WaitForSingleObject(thread, 200), WAIT_TIMEOUT) << "the pipe took it all";
            run.stop = true;
            ::CancelSynchronousIo(thread);
        }
        const bool ended = ::WaitForSingleObject(thread, 2000) == WAIT_OBJECT_0;
        EXPECT_TRUE(ended);
        // A write left waiting is ended all the same, so the test goes on.
        run.stop = true;
        while (::WaitForSingleObject(thread, 5) == WAIT_TIMEOUT) ::CancelSynchronousIo(thread);
        EXPECT_TRUE(run.interrupted);
        for (HANDLE h : {thread, readEnd, writeEnd}) ::CloseHandle(h);
    }
}

// While the list is written, others may read the file, and the file being
// written, but not open either for writing. Then they see the whole list.
TEST(OutputWin, OthersMayReadButNotWriteWhileTheListIsWritten) {
    for (const qvtest::OutputCase& c : qvtest::kOutputCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "list.txt";
        ASSERT_TRUE(qvtest::MakeOutputCase(c, path, dir / "other.txt", "old"));
        int checked = 0;
        const bool done = qv::WriteOutput(path, [&](qv::Writer& w) {
            w.write("new\r\n");
            w.flush();
            for (const std::string& n : dir.names()) {
                if (n == "other.txt") continue;
                SCOPED_TRACE(n);
                DWORD err = 0;
                const HANDLE writer = OpenAs(dir / n, GENERIC_WRITE, &err);
                EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
                if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
                EXPECT_EQ(err, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
                const HANDLE reader = OpenAs(dir / n, GENERIC_READ, &err);
                EXPECT_NE(reader, INVALID_HANDLE_VALUE) << err;
                if (reader != INVALID_HANDLE_VALUE) {
                    const std::string seen = ReadHandle(reader);
                    EXPECT_TRUE(seen == "old" || seen == "new\r\n" || seen.empty()) << seen;
                    ::CloseHandle(reader);
                }
                ++checked;
            }
            return true;
        });
        EXPECT_TRUE(done);
        EXPECT_EQ(checked, c.exists && !c.secondLink ? 2 : 1);
        EXPECT_EQ(ReadFile(path), "new\r\n");
        if (c.secondLink) {
            EXPECT_EQ(ReadFile(dir / "other.txt"), "new\r\n");
        }
        EXPECT_EQ(dir.names().size(), c.secondLink ? 2u : 1u);
    }
}

// What a replace would lose is kept by writing in place: a hidden file stays
// hidden. A device is written where it stands, or refused by the window's
// rule.
TEST(OutputWin, HiddenFilesAndDevices) {
    TempDir dir;
    const std::string hidden = dir / "hidden.txt";
    qvtest::WriteText(hidden, "old");
    ASSERT_TRUE(::SetFileAttributesW(qv::Widen(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(Write(hidden, "new"), 0);
    EXPECT_EQ(ReadFile(hidden), "new");
    EXPECT_TRUE(::GetFileAttributesW(qv::Widen(hidden).c_str()) & FILE_ATTRIBUTE_HIDDEN);

    EXPECT_EQ(Write("NUL", "new"), 0);
    qv::OutputOptions regular;
    regular.regularOnly = true;
    std::string message;
    EXPECT_EQ(Write("NUL", "new", &message, regular), ERROR_ACCESS_DENIED);
    EXPECT_NE(message.find("не обычный файл"), std::string::npos) << message;
}

uint64_t CreationTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(qv::Widen(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t(data.ftCreationTime.dwHighDateTime) << 32) | data.ftCreationTime.dwLowDateTime;
}

DWORD Attributes(const std::string& path) {
    return ::GetFileAttributesW(qv::Widen(path).c_str());
}

// Sets a file's creation time and attributes; false when the system does not
// keep them as set (Wine keeps neither a creation time of its own nor these
// attributes on a Unix folder).
bool SetCreationAndAttributes(const std::string& path, uint64_t created, DWORD attributes) {
    const HANDLE h = ::CreateFileW(qv::Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILE_BASIC_INFO basic{};
    basic.CreationTime.QuadPart = static_cast<LONGLONG>(created);
    basic.FileAttributes = attributes;
    const bool set = ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    ::CloseHandle(h);
    return set && CreationTime(path) == created && Attributes(path) == attributes;
}

// The list is written to a hidden temporary file; the file it becomes is not
// hidden. A replaced file keeps its creation time and its attributes (here
// the archive mark cleared and "not content indexed" set), which ReplaceFileW
// keeps and the program sets itself where the system's replace does not.
// What Wine cannot show is not checked under it: the file's ACL and named
// streams (Wine keeps neither on a Unix folder), and, as it says when it
// cannot keep them, the creation time and these attributes.
TEST(OutputWin, TheTemporaryFileIsHiddenTheListKeepsTheOldFilesAttributes) {
    constexpr uint64_t kCreated = 125911584000000000ull;  // 2000-01-01
    constexpr DWORD kAttributes = FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "a file replaced" : "a new name");
        TempDir dir;
        const std::string path = dir / "list.txt";
        bool keeps = false;
        if (exists) {
            qvtest::WriteText(path, "old");
            keeps = SetCreationAndAttributes(path, kCreated, kAttributes);
            if (!keeps) {
                std::cout << "[ SKIPPED  ] this system keeps no creation time or attributes "
                             "as set (Wine): only \"not hidden\" is checked\n";
            }
        }
        const bool done = qv::WriteOutput(path, [&](qv::Writer& w) {
            w.write("new\r\n");
            w.flush();
            int temporary = 0;
            for (const std::string& n : dir.names()) {
                if (n == "list.txt") continue;
                ++temporary;
                EXPECT_TRUE(Attributes(dir / n) & FILE_ATTRIBUTE_HIDDEN) << n;
            }
            EXPECT_EQ(temporary, 1);
            return true;
        });
        EXPECT_TRUE(done);
        EXPECT_EQ(ReadFile(path), "new\r\n");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"list.txt"});
        EXPECT_FALSE(Attributes(path) & FILE_ATTRIBUTE_HIDDEN);
        if (keeps) {
            EXPECT_EQ(CreationTime(path), kCreated);
            EXPECT_EQ(Attributes(path), kAttributes);
        }
    }
}

// Names are UTF-8: a folder with Cyrillic letters, the list byte for byte
// with CR LF after every line.
TEST(OutputWin, CyrillicFolderAndExactBytes) {
    TempDir dir;
    const std::string folder = dir / "Списки ёЖ";
    ASSERT_TRUE(::CreateDirectoryW(qv::Widen(folder).c_str(), nullptr));
    qv::SettingsValues s;
    s.url_ = "http://сайт/@/#.jpg";
    s.end1_ = "2", s.second_on_ = true, s.start2_ = "9", s.end2_ = "10", s.digits2_ = "2";
    const std::string path = folder + "\\list.txt";
    ASSERT_EQ(qv::Gen(s, path, [](const std::string& m) { ADD_FAILURE() << m; }),
              qv::GenResult::Written);
    EXPECT_EQ(ReadFile(path),
              "http://сайт/1/09.jpg\r\nhttp://сайт/1/10.jpg\r\n"
              "http://сайт/2/09.jpg\r\nhttp://сайт/2/10.jpg\r\n");
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileW((qv::Widen(folder) + L"\\*.txt").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::wstring(found.cFileName), L"list.txt");
    ::FindClose(find);
}

}  // namespace

namespace {

// The handle for reading back gives the list just written, from its start,
// whatever another writer has put under the name since, and keeps no one from
// writing, replacing or deleting the file. A second writer of a file being
// written is refused with the error of its own.
TEST(OutputWin, ReadBackGivesTheFileJustWrittenAndSecondWriterIsRefused) {
    for (const qvtest::OutputCase& c : qvtest::kOutputCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "list.txt";
        ASSERT_TRUE(qvtest::MakeOutputCase(c, path, dir / "other.txt", "old\r\n"));
        qv::FileHandle mine = qv::kNoFile;
        qv::OutputOptions options;
        options.readBack = &mine;
        const bool done = qv::WriteOutput(
            path,
            [&](qv::Writer& w) {
                w.write("mine\r\n");
                w.flush();
                if (!c.exists) return true;
                std::string message;
                const int code = Write(path, "second\r\n", &message);
                EXPECT_EQ(code, 32);
                EXPECT_EQ(message, "Файл «" + path +
                                       "» сейчас записывает другая программа. Список в него не "
                                       "записан");
                return true;
            },
            options);
        ASSERT_TRUE(done);
        ASSERT_NE(mine, qv::kNoFile);
        // Another program's list takes the name; the old one's handle does not
        // keep it from that.
        EXPECT_EQ(Write(path, "theirs\r\n"), 0);
        EXPECT_EQ(ReadFile(path), "theirs\r\n");
        if (!c.secondLink) {
            EXPECT_EQ(ReadHandle(mine), "mine\r\n");
        }
        qv::CloseFile(mine);
        EXPECT_EQ(dir.names().size(), c.secondLink ? 2u : 1u);
    }
}

// A killed run's hidden temporary file is removed by the next write into the
// folder; one held open by a live writer stays, and so do other names. (Wine
// shows every name that begins with a dot as hidden, so the file a writer
// has made visible just before it takes its name cannot be shown here.)
TEST(OutputWin, TheNextWriteRemovesStaleTemporaryFilesOnly) {
    TempDir dir;
    qvtest::WriteText(dir / ".qvStale1.tmp", "stale");
    ::SetFileAttributesW(qv::Widen(dir / ".qvStale1.tmp").c_str(), FILE_ATTRIBUTE_HIDDEN);
    qvtest::WriteText(dir / "keep.tmp", "keep");
    const HANDLE live =
        ::CreateFileW(qv::Widen(dir / ".qvLive00.tmp").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(live, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Write(dir / "list.txt", "new\r\n"), 0);
    std::vector<std::string> names = dir.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".qvLive00.tmp", "keep.tmp", "list.txt"}));
    ::CloseHandle(live);
}

// Another user's file of that name stays, unused as it is: here one whose
// owner is set to the Users group, where the system keeps an owner so set.
TEST(OutputWin, TheNextWriteLeavesOtherOwnersTemporaryFiles) {
    TempDir dir;
    const std::string other = dir / ".qvOther1.tmp";
    qvtest::WriteText(other, "stale");
    ::SetFileAttributesW(qv::Widen(other).c_str(), FILE_ATTRIBUTE_HIDDEN);
    unsigned char sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, sid, &size));
    std::wstring wide = qv::Widen(other);
    const DWORD set = ::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                              OWNER_SECURITY_INFORMATION, sid, nullptr, nullptr,
                                              nullptr);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const bool kept = set == ERROR_SUCCESS &&
                      ::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT,
                                              OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                              nullptr, nullptr, &sd) == ERROR_SUCCESS &&
                      ::EqualSid(owner, sid);
    if (sd) ::LocalFree(sd);
    if (!kept) GTEST_SKIP() << "the system does not keep another owner here (" << set << ")";
    EXPECT_EQ(Write(dir / "list.txt", "new\r\n"), 0);
    std::vector<std::string> names = dir.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".qvOther1.tmp", "list.txt"}));
}

}  // namespace

namespace {

// A file written in place (a hidden one) that becomes one a writer would
// replace (no longer hidden) is not replaced under its writer: the second
// writer is refused at once, and the first one's list is under the name.
TEST(OutputWin, AFileWrittenInPlaceIsNotReplacedUnderItsWriter) {
    TempDir dir;
    const std::string path = dir / "list.txt";
    qvtest::WriteText(path, "old");
    ASSERT_TRUE(::SetFileAttributesW(qv::Widen(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    {
        qv::OutputFile first(path);
        ASSERT_TRUE(first.inPlace());
        ASSERT_TRUE(::SetFileAttributesW(qv::Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL));
        std::string message;
        EXPECT_EQ(Write(path, "theirs", &message), qv::FileInUseError::kCode) << message;
        DWORD n = 0;
        ASSERT_TRUE(::WriteFile(first.fd(), "mine", 4, &n, nullptr));
        first.commit();
    }
    EXPECT_EQ(ReadFile(path), "mine");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"list.txt"});
}

}  // namespace
