// Stops that come late in a run, the same on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorvant/output.h"
#include "test_util.h"

namespace {

std::vector<std::string> SortedNames(const qvtest::TempDir& dir) {
    std::vector<std::string> v = dir.names();
    std::sort(v.begin(), v.end());
    return v;
}

// A stop asked once every byte is written, while the list is synced, still
// stops the run: a replaced file stays as it was and nothing is left beside
// it; a file written in place holds the list, and the run says it was
// stopped all the same.
TEST(StopRequests, AStopAfterTheLastByteIsHonouredUntilTheListTakesItsName) {
    for (const qvtest::OutputCase& c : qvtest::kOutputCases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        const std::string path = dir / "list.txt";
        ASSERT_TRUE(qvtest::MakeOutputCase(c, path, dir / "other.txt", "old\r\n"));
        const std::vector<std::string> before = SortedNames(dir);
        bool written = false;
        qv::OutputOptions options;
        options.stop = [&] { return written; };
        EXPECT_FALSE(qv::WriteOutput(
            path,
            [&](qv::Writer& w) {
                w.write("new\r\n");
                w.flush();
                written = true;
                return true;
            },
            options));
        qv::WaitForRemovals();
        EXPECT_EQ(SortedNames(dir), before);
        if (c.exists) {
            EXPECT_EQ(qvtest::ReadFile(path), c.secondLink ? "new\r\n" : "old\r\n");
        }
    }
}

}  // namespace
