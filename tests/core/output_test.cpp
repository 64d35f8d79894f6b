#include "quorvant/output.h"

#include <gtest/gtest.h>

#include <string>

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
