/*
 * Checks the list generator from settings to bytes on disk. Most tests fill a SettingsValues with
 * text fields, run it through RunGen and compare the result, the messages shown, the file and the
 * folder's contents. A fixture puts an earlier file in place and checks that a refused, failed or
 * cancelled run leaves it alone. The last tests skip settings and files: they hand ready plans to
 * Generate and to a line-by-line reference, and demand the same bytes, reports and stopping points
 * at many writer buffer sizes.
 */
#include "quorvant/generator.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <csignal>
#include <random>

#include "quorvant/errors.h"
#include "reference.h"
#include "test_util.h"

namespace {

using qvtest::Capture;
using qvtest::ReadFile;
using qvtest::TempDir;

// Ends each line with CR LF, the line end the expected files have, so these tests pin the bytes
// and not just the text.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) out += std::string(l) + "\r\n";
    return out;
}

struct GenRun {
    qv::GenResult result;
    std::vector<std::string> shown;
};

// Gathers the messages Gen passes to its callback, so a test can check both that a refusal was
// explained and that a success said nothing.
GenRun RunGen(const qv::GenSettings& s, const std::string& path,
              const qv::Progress& progress = {}) {
    GenRun r;
    r.result = qv::Gen(
        s, path, [&](const std::string& m) { r.shown.push_back(m); }, {}, progress);
    return r;
}

TEST(Gen, WritesEveryLineInOrderWithCrLf) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the edits capture nothing; each one changes
        // only the fields its case is about, and the rest keep their defaults.
        void (*edit)(qv::SettingsValues&);
        std::string want;
    } cases[] = {
        {"defaults: 20 lines, the # stays",
         [](qv::SettingsValues& s) { s.url_ = "http://h/page@/image#.jpg"; },
         [] {
             // Built on the spot by calling the lambda. The defaults count 1 to 20 with the second
             // counter off, which is why the # is expected to stay as typed.
             std::string w;
             for (int i = 1; i <= 20; ++i) {
                 w += "http://h/page" + std::to_string(i) + "/image#.jpg\r\n";
             }
             return w;
         }()},
        {"two counters, the second fastest",
         [](qv::SettingsValues& s) {
             s.url_ = "http://h/page@/image#.jpg";
             // Four values, 08 to 11, times three of the second counter gives 12 lines. The second
             // counter starts over for each value of the first.
             s.start1_ = "8", s.end1_ = "11", s.digits1_ = "2";
             s.second_on_ = true, s.end2_ = "3", s.digits2_ = "3";
         },
         Lines({"http://h/page08/image001.jpg", "http://h/page08/image002.jpg",
                "http://h/page08/image003.jpg", "http://h/page09/image001.jpg",
                "http://h/page09/image002.jpg", "http://h/page09/image003.jpg",
                "http://h/page10/image001.jpg", "http://h/page10/image002.jpg",
                "http://h/page10/image003.jpg", "http://h/page11/image001.jpg",
                "http://h/page11/image002.jpg", "http://h/page11/image003.jpg"})},
        {"step 4 stops before passing the end",
         [](qv::SettingsValues& s) {
             // 0, 4 and 8 are written; the next value, 12, would pass 10, so the end itself never
             // appears.
             s.url_ = "ftp://h/f@.dat", s.start1_ = "0", s.end1_ = "10", s.step1_ = "4";
             s.digits1_ = "3";
         },
         Lines({"ftp://h/f000.dat", "ftp://h/f004.dat", "ftp://h/f008.dat"})},
        {"a step larger than the span writes the start",
         [](qv::SettingsValues& s) { s.url_ = "http://h/@", s.end1_ = "2", s.step1_ = "5"; },
         Lines({"http://h/1"})},
        {"digit count 0 or negative, or shorter than the value",
         [](qv::SettingsValues& s) {
             // The digit count is a minimum width: -4 pads nothing, and 99 simply grows to 100.
             s.url_ = "http://h/@", s.start1_ = "99", s.end1_ = "101", s.digits1_ = "-4";
         },
         Lines({"http://h/99", "http://h/100", "http://h/101"})},
        {"growing length moves the second symbol",
         [](qv::SettingsValues& s) {
             // The # stands right after the @, so going from 9 to 10 shifts its place by one byte.
             // An offset worked out for the first line would be wrong from the third line on.
             s.url_ = "http://h/@#", s.start1_ = "9", s.end1_ = "10", s.second_on_ = true;
             s.end2_ = "2";
         },
         Lines({"http://h/91", "http://h/92", "http://h/101", "http://h/102"})},
        {"the same symbol for both: lines repeated unchanged",
         [](qv::SettingsValues& s) {
             // The first counter takes the only @, leaving the second no place in the line. It
             // still counts, so 2 times 3 lines come out, each first value three times.
             s.url_ = "http://h/@", s.end1_ = "2", s.second_on_ = true, s.symbol2_ = "@";
             s.end2_ = "3";
         },
         Lines(
             {"http://h/1", "http://h/1", "http://h/1", "http://h/2", "http://h/2", "http://h/2"})},
        {"a symbol of several characters is replaced whole",
         [](qv::SettingsValues& s) {
             s.url_ = "http://h/img@@.jpg", s.symbol1_ = "@@", s.start1_ = "7", s.end1_ = "8";
         },
         Lines({"http://h/img7.jpg", "http://h/img8.jpg"})},
        {"the first counter's digits are never taken for the second symbol",
         [](qv::SettingsValues& s) {
             // Both places must be found in the template before any number is put in. Replacing
             // one symbol after the other would also hit the 1 inside the value 10 and spoil it.
             s.url_ = "http://h/@-1", s.start1_ = "10", s.end1_ = "11", s.second_on_ = true;
             s.symbol2_ = "1", s.start2_ = "5", s.end2_ = "6";
         },
         Lines({"http://h/10-5", "http://h/10-6", "http://h/11-5", "http://h/11-6"})},
        {"non-ASCII template and symbols",
         [](qv::SettingsValues& s) {
             // These symbols take several bytes each in UTF-8, so the whole sequence has to be
             // replaced and the text around it copied byte for byte.
             s.url_ = "http://сайт/№/стр-Ж", s.symbol1_ = "№", s.second_on_ = true;
             s.symbol2_ = "Ж", s.end1_ = "2", s.end2_ = "2";
         },
         Lines({"http://сайт/1/стр-1", "http://сайт/1/стр-2", "http://сайт/2/стр-1",
                "http://сайт/2/стр-2"})},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the check of its names sees only what this run left
        // behind.
        TempDir dir;
        qv::SettingsValues s;
        c.edit(s);
        const GenRun r = RunGen(s, dir / "list.txt");
        EXPECT_EQ(r.result, qv::GenResult::Written) << c.name;
        EXPECT_TRUE(r.shown.empty()) << c.name;
        EXPECT_EQ(ReadFile(dir / "list.txt"), c.want) << c.name;
        // Nothing but the list may remain, so a temporary file left after a successful run fails
        // here.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"list.txt"}) << c.name;
    }
}

TEST(Gen, ValuesNearTheTopOf32BitsEndTheLoop) {
    qv::SettingsValues s;
    s.url_ = "http://h/@";
    // The values are 2147483000, 2147483300 and 2147483600. One more step gives 2147483900, past
    // the 32-bit maximum of 2147483647, so a 32-bit sum would overflow before the comparison with
    // the end could stop the loop.
    s.start1_ = "2147483000", s.end1_ = "2147483647", s.step1_ = "300";
    TempDir dir;
    ASSERT_EQ(RunGen(s, dir / "l").result, qv::GenResult::Written);
    EXPECT_EQ(ReadFile(dir / "l"),
              Lines({"http://h/2147483000", "http://h/2147483300", "http://h/2147483600"}));
}

TEST(Gen, CountsLinesIn64Bits) {
    qv::SettingsValues s;
    // $ marks a hexadecimal number: 0 to $FFFFF is 1,048,576 values, and two such counters make
    // 2^40 lines, too many for 32 bits. Only the plan is made here; nothing is written.
    s.start1_ = "0", s.end1_ = "$FFFFF", s.second_on_ = true, s.start2_ = "0";
    s.end2_ = "$FFFFF";
    const auto plan = qv::Prepare(s, [](const std::string&) {});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->lines(), 1048576ull * 1048576ull);
    // 0 to 2147483647 is 2^31 values for each counter, as the second still starts at 0, so the
    // product is 2^62.
    s.start1_ = "0", s.end1_ = "2147483647", s.end2_ = "2147483647";
    EXPECT_EQ(qv::Prepare(s, [](const std::string&) {})->lines(), (1ull << 31) * (1ull << 31));
}

TEST(Gen, ReportsProgressUpToTheLastLine) {
    qv::SettingsValues s;
    s.end1_ = "200000";
    std::vector<uint64_t> calls;
    TempDir dir;
    const GenRun r = RunGen(s, dir / "l", [&](uint64_t done, uint64_t total) {
        EXPECT_EQ(total, 200000u);
        calls.push_back(done);
        return true;
    });
    EXPECT_EQ(r.result, qv::GenResult::Written);
    // At least one report must come before the end, and the last must equal the total, so that a
    // progress display finishes at 100%.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_LT(calls.front(), 200000u);
    EXPECT_EQ(calls.back(), 200000u);
}

// Progress comes at least every MiB, a line longer than that is written in
// pieces with a report between them, so a cancel is seen in time whatever the
// template's length.
TEST(Generate, ReportsEveryMiBWhateverTheLineLength) {
    struct Case {
        const char* name;
        std::size_t templateLength;
        const char* end1;
        bool second;
    } cases[] = {
        {"100 kB lines, both counters", 100'000, "1000", true},
        {"lines of 5 MiB", 5u << 20, "2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::SettingsValues s;
        // The padding sets the line's length. With the second counter off the # is ordinary text.
        s.url_ = "http://h/@/#/" + std::string(c.templateLength, 'x');
        s.end1_ = c.end1, s.second_on_ = c.second, s.end2_ = "1000";
        const std::optional<qv::Plan> plan = qv::Prepare(s, [](const std::string&) {});
        ASSERT_TRUE(plan);
        // Cancelled at the second report: by then about 2 MiB are written.
        int calls = 0;
        // The callback answers true once and then false, and Generate must return false to tell a
        // cancel from a finished run.
        const std::string written = Capture([&](qv::Writer& w) {
            EXPECT_FALSE(qv::Generate(*plan, w, [&](uint64_t, uint64_t) { return ++calls < 2; }));
        });
        // No further report may come after the one that answered false.
        EXPECT_EQ(calls, 2);
        EXPECT_GE(written.size(), 2u << 20);
        // A report can come up to a line later than its MiB, so two reports allow two lines of
        // excess; the 100 covers the address, the numbers and the line end.
        EXPECT_LE(written.size(), (2u << 20) + 2 * (c.templateLength + 100));
    }
}

class GenKeepsThePreviousFile : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir / "list.txt";
        qvtest::WriteText(path, "previous\r\n");
    }
    // Checks the names as well as the text: an abandoned temporary file beside the list counts as
    // a failure too.
    void ExpectUntouched() {
        EXPECT_EQ(ReadFile(path), "previous\r\n");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"list.txt"});
    }
    TempDir dir;
    std::string path;
};

TEST_F(GenKeepsThePreviousFile, WhenTheCheckFails) {
    qv::SettingsValues s;
    // A step of 0 would never reach the end, so it has to be refused before the output is touched,
    // with exactly one message.
    s.step1_ = "0";
    const GenRun r = RunGen(s, path);
    EXPECT_EQ(r.result, qv::GenResult::Refused);
    EXPECT_EQ(r.shown, std::vector<std::string>{qv::msg::kStep});
    ExpectUntouched();
}

TEST_F(GenKeepsThePreviousFile, WhenADigitFieldIsNoNumber) {
    // The unary plus turns each lambda into a function pointer. Without it the two would have
    // different types and the braced list could not be looped over. The second digit field is
    // spoiled together with switching its counter on.
    for (auto edit : {+[](qv::SettingsValues& s) { s.digits1_ = "x"; },
                      +[](qv::SettingsValues& s) { s.second_on_ = true, s.digits2_ = ""; }}) {
        qv::SettingsValues s;
        edit(s);
        // Text that is no number leaves Gen as an exception, unlike a number out of range, which
        // is a Refused result with a message.
        EXPECT_THROW(RunGen(s, path), qv::ConvertError);
        ExpectUntouched();
    }
}

TEST_F(GenKeepsThePreviousFile, WhenADigitCountIsTooLarge) {
    qv::SettingsValues s;
    s.digits1_ = std::to_string(qv::kMaxDigits + 1);
    EXPECT_EQ(RunGen(s, path).shown, std::vector<std::string>{qv::msg::kDigits});
    ExpectUntouched();
    // $7FFFFFFF is 2147483647, which still fits a signed 32-bit number, so it is the limit and not
    // the conversion that must turn it down.
    s.digits1_ = "1", s.second_on_ = true, s.digits2_ = "$7FFFFFFF";
    EXPECT_EQ(RunGen(s, path).result, qv::GenResult::Refused);
    ExpectUntouched();
    // The bound itself is accepted, for either counter.
    s.digits1_ = s.digits2_ = std::to_string(qv::kMaxDigits);
    // Has to stay last, since this run succeeds and replaces the file that ExpectUntouched
    // compares. The second counter is still on from above, so both widths are put to use.
    EXPECT_EQ(RunGen(s, path).result, qv::GenResult::Written);
}

TEST_F(GenKeepsThePreviousFile, WhenCancelled) {
    qv::SettingsValues s;
    s.end1_ = "999999";
    uint64_t seen = 0;
    const GenRun r = RunGen(s, path, [&](uint64_t done, uint64_t total) {
        seen = done;
        EXPECT_EQ(total, 999999u);
        return false;
    });
    EXPECT_EQ(r.result, qv::GenResult::Cancelled);
    // Shows that the cancel came after lines had been produced, and not before the work began.
    EXPECT_GT(seen, 0u);
    ExpectUntouched();
}

#ifndef _WIN32
// These use POSIX calls (limits, processes, permissions, devices, links); their
// Windows counterparts are in output_win_test.cpp.
TEST_F(GenKeepsThePreviousFile, WhenTheDiskFillsUp) {
    // A file size limit makes writing fail as a full disk does, even for root.
    qv::SettingsValues s;
    s.end1_ = "999999";
    // By default SIGXFSZ ends the process when a write passes the limit; ignored, the write fails
    // with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // afterwards without special rights.
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        RunGen(s, path);
        // Records the failure without leaving the test, so the old limit is still restored below.
        ADD_FAILURE() << "no error";
    } catch (const qv::InOutError& e) {
        EXPECT_EQ(e.code(), EFBIG);
        EXPECT_EQ(qv::ErrorDisplayText(e.what()), "I/O error " + std::to_string(EFBIG) + ".");
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ExpectUntouched();
}

// Runs `body` as an unprivileged user (in a child process) when the tests run
// as root, so that permissions are enforced; returns the error code it met.
int CodeAsUnprivileged(const std::function<void()>& body) {
    // The change of user cannot be undone, so it is made in a child process and the test itself
    // keeps its rights.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first: once the user is no longer root, setgid would be refused. Status
        // 100 means the rights could not be dropped.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(100);
        try {
            body();
        } catch (const qv::InOutError& e) {
            // An exit status keeps only the low 8 bits. The codes expected below are small enough
            // to come through whole; 0 stands for no error and 101 for an exception of another
            // type.
            _exit(e.code());
        } catch (...) {
            _exit(101);
        }
        _exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 means the child was ended by a signal, so a crash is not mistaken for an error code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GenErrors, RealFailuresGiveTheirMessages) {
    qv::SettingsValues s;
    auto gen = [&](const std::string& path) {
        // The path is copied because the parameter is gone by the time the returned function runs;
        // the settings outlive it and can be held by reference.
        return [&s, path] { qv::Gen(s, path, [](const std::string&) {}); };
    };
    {
        TempDir dir;
        ::chmod(dir.path().c_str(), 0555);  // no writing in the folder
        // The code is 5, not the system's own EACCES, so Gen's errors are translated for common
        // failures. The folder gets its write permission back afterwards so that it can be
        // emptied.
        EXPECT_EQ(CodeAsUnprivileged(gen(dir / "list.txt")), 5);
        EXPECT_TRUE(dir.names().empty());
        ::chmod(dir.path().c_str(), 0700);
    }
    {
        TempDir dir;  // a read-only file in a writable folder
        qvtest::WriteText(dir / "list.txt", "previous");
        ::chmod((dir / "list.txt").c_str(), 0444);
        ::chmod(dir.path().c_str(), 0777);
        // POSIX lets a file be replaced by rename if its folder is writable, whatever the file's
        // own mode. Gen must therefore respect the file's read-only mode itself.
        EXPECT_EQ(CodeAsUnprivileged(gen(dir / "list.txt")), 5);
        EXPECT_EQ(ReadFile(dir / "list.txt"), "previous");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"list.txt"});
    }
    {
        TempDir dir;
        ::chmod(dir.path().c_str(), 0777);
        EXPECT_EQ(CodeAsUnprivileged(gen(dir / "no/such/folder/list.txt")), 2);
        // 300 bytes is more than the 255 that common file systems allow for one name, and this
        // gets a code of its own, 3, apart from the missing folder's 2.
        EXPECT_EQ(CodeAsUnprivileged(gen(dir / std::string(300, 'x'))), 3);
        EXPECT_EQ(CodeAsUnprivileged(gen(dir.path())), 5);  // a folder
    }
    // /dev/full opens normally and fails each write with ENOSPC, which arrives untranslated.
    EXPECT_EQ(CodeAsUnprivileged(gen("/dev/full")), ENOSPC);
}

TEST(GenOutput, WritesOtherThanRegularFilesInPlace) {
    qv::SettingsValues s;
    ASSERT_EQ(RunGen(s, "/dev/null").result, qv::GenResult::Written);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // Run as root, putting a new file in place by rename would turn /dev/null into a regular file;
    // it must still be a character device.
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until someone opens it for reading, so the reader has to be
    // running before Gen starts. It reads to the end of input, which comes when the writing side
    // is closed.
    const pid_t reader = ::fork();
    if (reader == 0) {
        qvtest::WriteText(dir / "got", ReadFile(fifo));
        _exit(0);
    }
    s.url_ = "http://h/@", s.end1_ = "3";
    EXPECT_EQ(RunGen(s, fifo).result, qv::GenResult::Written);
    int status = 0;
    ::waitpid(reader, &status, 0);
    // Read only after the child has ended, since until then its copy may be incomplete.
    EXPECT_EQ(ReadFile(dir / "got"), Lines({"http://h/1", "http://h/2", "http://h/3"}));
    struct stat fst {};
    ASSERT_EQ(::stat(fifo.c_str(), &fst), 0);
    EXPECT_TRUE(S_ISFIFO(fst.st_mode));
}

TEST(GenOutput, ReplacingKeepsTheFilesPermissionsAndFollowsLinks) {
    TempDir dir;
    qvtest::WriteText(dir / "real.txt", "old");
    ::chmod((dir / "real.txt").c_str(), 0640);
    // The link's target is relative, so it is resolved from the link's own folder and not from the
    // current one.
    ASSERT_EQ(::symlink("real.txt", (dir / "list.txt").c_str()), 0);
    qv::SettingsValues s;
    s.url_ = "http://h/@", s.end1_ = "2";
    ASSERT_EQ(RunGen(s, dir / "list.txt").result, qv::GenResult::Written);
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it: the link must survive and the
    // file behind it get the new text.
    ASSERT_EQ(::lstat((dir / "list.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((dir / "real.txt").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must be the 0640 set
    // before the run.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(dir / "real.txt"), Lines({"http://h/1", "http://h/2"}));
}

#endif  // _WIN32

// The fast path against the line-by-line reference, over many random plans.
TEST(Generate, MatchesTheReferenceOnRandomPlans) {
    // The fixed seed gives the same plans on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 rng(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 3000; ++round) {
        const qv::Plan plan = qvtest::RandomPlan(rng, 40);
        // About half the rounds use a buffer of 1 to 70 bytes, where lines often straddle the
        // edge; the others use the full size.
        const std::size_t buffer = pick(0, 1) ? pick(1, 70) : qv::Writer::kBufferSize;
        const std::string fast = Capture([&](qv::Writer& w) { qv::Generate(plan, w); }, buffer);
        const std::string ref = Capture([&](qv::Writer& w) { qv::GenerateReference(plan, w); });
        ASSERT_EQ(fast, ref) << "url " << plan.url << " sym1 " << plan.c1.symbol << " "
                             << plan.c1.start << ".." << plan.c1.end << "/" << plan.c1.step << " d"
                             << plan.c1.digits << " second " << plan.second_on << " sym2 "
                             << plan.c2.symbol << " " << plan.c2.start << ".." << plan.c2.end << "/"
                             << plan.c2.step << " d" << plan.c2.digits;
    }
}

// Lines go straight into the writer's buffer in runs, and a line that does not
// fit goes on in the next buffer. Every small buffer size, so that lines fill a
// buffer exactly, straddle it or are longer than it, with runs that carry past
// 9, 99 and 999 or end mid-run, short lines held in 16-byte pieces and longer
// ones, one to four low digits, and steps too large for a run.
TEST(Generate, MatchesTheReferenceAtEveryBufferEdge) {
    const std::string x54(54, 'x');
    struct Case {
        const char* name;
        // A counter reads start, end, step, digits, symbol. {990, 1310, 3, 0, "@"} gives 990, 993
        // and so on to 1308, unpadded, and gains a digit at 1002.
        qv::Plan plan;
    } cases[] = {
        {"one place, 1 to 1200", {"http://h/@", {1, 1200, 1, 1, "@"}, {}, false, "\n"}},
        {"step 3, CR LF", {"http://h/page@/image.jpg", {990, 1310, 3, 0, "@"}, {}, false, "\r\n"}},
        {"two places of the inner counter, step 7",
         {"http://h/@/#-#.jpg", {8, 11, 1, 2, "@"}, {95, 230, 7, 1, "#"}, true, "\n"}},
        {"lines of 64, 65 and 66 bytes",
         {"http://" + x54 + "/@", {1, 150, 1, 1, "@"}, {}, false, "\n"}},
        {"step 45 over two digits", {"http://h/@", {10, 900, 45, 0, "@"}, {}, false, "\n"}},
        {"step 137 over three and four low digits",
         {"http://h/@/#", {1, 40, 12, 1, "@"}, {0, 5000, 137, 0, "#"}, true, "\n"}},
        {"step 12 on one digit, then over two",
         {"http://h/@", {1, 300, 12, 1, "@"}, {}, false, "\n"}},
        {"a step too large for a run", {"http://h/@", {3, 400000, 12345, 0, "@"}, {}, false, "\n"}},
        {"no place of the inner counter",
         {"http://h/@", {1, 30, 1, 1, "@"}, {1, 40, 1, 1, "#"}, true, "\n"}},
    };
    std::vector<std::size_t> buffers;
    // A buffer of one byte breaks a line at each of its bytes; the sizes up to 80 also pass the
    // length of the 64 to 66 byte lines.
    for (std::size_t b = 1; b <= 80; ++b) buffers.push_back(b);
    for (std::size_t b : {127, 128, 129, 255, 256, 4096}) buffers.push_back(b);
    buffers.push_back(qv::Writer::kBufferSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made once for each case, as the text must not depend on the buffer size.
        const std::string ref =
            Capture([&](qv::Writer& w) { EXPECT_TRUE(qv::GenerateReference(c.plan, w)); });
        for (std::size_t buffer : buffers) {
            const std::string fast =
                Capture([&](qv::Writer& w) { EXPECT_TRUE(qv::Generate(c.plan, w)); }, buffer);
            ASSERT_EQ(fast, ref) << "buffer " << buffer;
        }
    }
}

// Lines are counted a run at a time, yet progress comes after the very lines
// it comes after line by line (every 65,536 lines, and after the line that
// completes a MiB), and a cancel there leaves the same bytes written.
TEST(Generate, ReportsAndCancelsAtTheLinesTheReferenceDoes) {
    struct Case {
        const char* name;
        // In the 9 kB case a line is a little over 9,000 bytes, so a MiB is completed about every
        // 117 lines, well before 65,536 lines are reached.
        qv::Plan plan;
    } cases[] = {
        {"short lines", {"http://h/page@/image.jpg", {1, 300000, 1, 1, "@"}, {}, false, "\n"}},
        {"lines of 9 kB, two counters",
         {"http://h/@/#/" + std::string(9000, 'x'),
          {1, 20, 1, 1, "@"},
          {5, 400, 3, 1, "#"},
          true,
          "\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes either function. Default arguments are lost when a function is passed this way, so
        // the progress callback is given explicitly.
        auto reports = [&](auto generate) {
            std::vector<uint64_t> done;
            Capture([&](qv::Writer& w) {
                EXPECT_TRUE(generate(c.plan, w, [&](uint64_t d, uint64_t total) {
                    EXPECT_EQ(total, c.plan.lines());
                    done.push_back(d);
                    return true;
                }));
            });
            return done;
        };
        const std::vector<uint64_t> ref = reports(qv::GenerateReference);
        // More than three reports, so that the cancel at the third one below falls before the end
        // and really cuts the output short.
        ASSERT_GT(ref.size(), 3u);
        EXPECT_EQ(reports(qv::Generate), ref);

        auto cancelledAtThird = [&](auto generate) {
            int calls = 0;
            return Capture([&](qv::Writer& w) {
                EXPECT_FALSE(generate(c.plan, w, [&](uint64_t, uint64_t) { return ++calls < 3; }));
            });
        };
        // Compares the bytes, so lines written past the cancelled report, or left out before it,
        // show up as a difference.
        EXPECT_EQ(cancelledAtThird(qv::Generate), cancelledAtThird(qv::GenerateReference));
    }
}

}  // namespace
