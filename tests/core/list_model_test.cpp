#include "quorvant/list_model.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "glob_reference.h"
#include "quorvant/errors.h"
#include "quorvant/glob.h"
#include "reference.h"
#include "test_util.h"

namespace {

using qvtest::Capture;

// What a function writes through a Writer of the given buffer size, kept in
// memory.
std::string Collect(const std::function<void(qv::Writer&)>& body, std::size_t bufferSize) {
    std::string out;
    {
        qv::Writer w([&](const char* data, std::size_t n) { out.append(data, n); }, bufferSize);
        body(w);
        w.flush();
    }
    return out;
}

std::string Describe(const qv::Plan& p) {
    auto one = [](const qv::Counter& c) {
        return "'" + c.symbol + "' " + std::to_string(c.start) + ".." + std::to_string(c.end) +
               "/" + std::to_string(c.step) + " d" + std::to_string(c.digits);
    };
    return "url " + p.url + " c1 " + one(p.c1) +
           (p.second_on ? " c2 " + one(p.c2) : " (one counter)");
}

// Every answer of the model against the bytes the list is: the count, where
// each line starts and what it holds, the line at every byte, reads and
// streamed stretches from random places and from every line's start and end
// to every other's.
void ExpectModelIs(const qv::ListModel& model, const std::string& bytes, const std::string& eol,
                   std::mt19937& rng, bool everyStretch) {
    std::vector<uint64_t> starts;  // of every line, and the end
    for (std::size_t at = 0; at < bytes.size();) {
        starts.push_back(at);
        at = bytes.find(eol, at) + eol.size();
    }
    starts.push_back(bytes.size());
    ASSERT_EQ(model.size(), bytes.size());
    ASSERT_EQ(model.lines(), starts.size() - 1);
    for (uint64_t i = 0; i + 1 < starts.size(); ++i) {
        ASSERT_EQ(model.lineStart(i), starts[i]) << "line " << i;
        ASSERT_EQ(model.lineSize(i), starts[i + 1] - starts[i]) << "line " << i;
        ASSERT_EQ(model.line(i) + eol, bytes.substr(starts[i], starts[i + 1] - starts[i]))
            << "line " << i;
    }
    EXPECT_EQ(model.lineStart(model.lines()), bytes.size());
    for (uint64_t x = 0, i = 0; x <= bytes.size(); ++x) {
        while (i + 1 < starts.size() && starts[i + 1] <= x) ++i;
        ASSERT_EQ(model.lineAt(x), i) << "byte " << x;
    }
    auto pick = [&](uint64_t hi) { return std::uniform_int_distribution<uint64_t>(0, hi)(rng); };
    auto stretch = [&](uint64_t x, uint64_t y) {
        std::string read;
        model.read(x, y - x, read);
        ASSERT_EQ(read, bytes.substr(x, y - x)) << "read " << x << ".." << y;
        const std::string written =
            Collect([&](qv::Writer& w) { EXPECT_TRUE(model.write(x, y, w)); }, 1 + pick(40));
        ASSERT_EQ(written, bytes.substr(x, y - x)) << "write " << x << ".." << y;
    };
    for (int k = 0; k < 40; ++k) {
        uint64_t x = pick(bytes.size()), y = pick(bytes.size());
        if (x > y) std::swap(x, y);
        stretch(x, y);
    }
    if (everyStretch) {
        // Every stretch between lines' starts and ends, and a byte either side.
        std::vector<uint64_t> at;
        for (uint64_t s : starts) {
            for (int64_t d : {-1, 0, 1})
                if (static_cast<int64_t>(s) + d >= 0 && s + d <= bytes.size()) at.push_back(s + d);
        }
        for (uint64_t x : at)
            for (uint64_t y : at)
                if (x <= y) stretch(x, y);
    }
}

void ExpectModelMatches(const qv::Plan& plan, std::mt19937& rng, bool everyStretch) {
    SCOPED_TRACE(Describe(plan));
    const std::string bytes =
        Collect([&](qv::Writer& w) { qv::GenerateReference(plan, w); }, qv::Writer::kBufferSize);
    ExpectModelIs(qv::ListModel(plan), bytes, plan.eol, rng, everyStretch);
}

TEST(ListModel, MatchesTheListOnATableOfPlans) {
    std::mt19937 rng(7);
    const std::string long54(54, 'x');
    struct Case {
        const char* name;
        qv::Plan plan;
    } cases[] = {
        {"the defaults", {"http://h/page@/image#.jpg", {1, 20, 1, 1, "@"}, {}, false, "\r\n"}},
        {"both counters, widths 9 to 10 and 99 to 100",
         {"http://h/page@/image#.jpg", {8, 11, 1, 1, "@"}, {97, 102, 1, 1, "#"}, true, "\r\n"}},
        {"padding wider than the values",
         {"http://h/@/#", {8, 12, 1, 3, "@"}, {9, 11, 1, 4, "#"}, true, "\r\n"}},
        {"padding narrower than some values",
         {"ftp://h/f@.dat", {0, 1234, 37, 2, "@"}, {}, false, "\r\n"}},
        {"steps above 1 across 9, 99 and 999",
         {"http://h/@-#", {5, 1005, 250, 0, "@"}, {2, 200, 49, 1, "#"}, true, "\r\n"}},
        {"the second counter off: its symbol stays",
         {"http://h/@#", {9, 101, 3, 1, "@"}, {1, 5, 1, 1, "#"}, false, "\r\n"}},
        {"the same symbol for both",
         {"http://h/@/@", {1, 12, 1, 1, "@"}, {1, 3, 1, 1, "@"}, true, "\r\n"}},
        {"symbols of several characters, each twice",
         {"http://h/{n}/{m}{n}.{m}", {95, 104, 3, 1, "{n}"}, {8, 12, 2, 2, "{m}"}, true, "\r\n"}},
        {"a digit as the second symbol, never found in the first's digits",
         {"http://h/@/1", {9, 21, 1, 1, "@"}, {1, 3, 1, 1, "1"}, true, "\r\n"}},
        {"a start given in hexadecimal (0x10), a digit count of 0 and below",
         {"http://h/@/#", {0x10, 0x20, 5, 0, "@"}, {7, 13, 2, -3, "#"}, true, "\r\n"}},
        {"no place of the second counter",
         {"http://h/@", {1, 30, 1, 1, "@"}, {1, 4, 1, 1, "#"}, true, "\r\n"}},
        {"values up to the 32-bit limit",
         {"http://h/@", {2147483600, 2147483647, 7, 1, "@"}, {}, false, "\r\n"}},
        {"lone LF line ends", {"http://" + long54 + "/@", {1, 150, 1, 1, "@"}, {}, false, "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectModelMatches(c.plan, rng, c.plan.lines() <= 60);
    }
}

TEST(ListModel, MatchesTheListOnRandomPlans) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 400; ++round) {
        const qv::Plan plan = qvtest::RandomPlan(rng, 30);
        ExpectModelMatches(plan, rng, plan.lines() <= 40);
    }
}

// Far into a list of a million million lines, the model agrees with itself
// and with the reference's line for the same values.
TEST(ListModel, AnswersAnywhereInAMillionMillionLines) {
    const qv::Plan plan{
        "http://h/page@/image#.jpg", {0, 999999, 1, 3, "@"}, {0, 999999, 1, 0, "#"}, true, "\r\n"};
    const qv::ListModel model(plan);
    ASSERT_EQ(model.lines(), 1000000000000ULL);
    std::mt19937_64 rng(99);
    std::vector<uint64_t> at = {0, 1, 9, 10, 999999, 1000000, 999999999999ULL, 999999999998ULL};
    for (int k = 0; k < 200; ++k) at.push_back(rng() % model.lines());
    for (uint64_t i : at) {
        SCOPED_TRACE(i);
        const uint64_t s = model.lineStart(i);
        EXPECT_EQ(model.lineAt(s), i);
        EXPECT_EQ(model.lineAt(s + model.lineSize(i) - 1), i);
        EXPECT_EQ(model.lineStart(i + 1), s + model.lineSize(i));
        qv::Plan one = plan;
        one.c1.start = one.c1.end = static_cast<int32_t>(i / 1000000);
        one.c2.start = one.c2.end = static_cast<int32_t>(i % 1000000);
        EXPECT_EQ(model.line(i) + "\r\n",
                  Capture([&](qv::Writer& w) { qv::GenerateReference(one, w); }));
        std::string read;
        model.read(s, model.lineSize(i), read);
        EXPECT_EQ(read, model.line(i) + "\r\n");
    }
    EXPECT_EQ(model.lineStart(model.lines()), model.size());
    EXPECT_EQ(model.lineAt(model.size() - 1), model.lines() - 1);
}

TEST(ListModel, RefusesAListPast64BitsAndCancelsAStream) {
    qv::Plan huge{"http://h/" + std::string(1 << 25, 'x') + "@#",
                  {0, 1048575, 1, 100, "@"},
                  {0, 1048575, 1, 100, "#"},
                  true,
                  "\r\n"};
    EXPECT_THROW(qv::ListModel{huge}, std::length_error);

    const qv::ListModel model(qv::Plan{"http://h/@", {1, 300000, 1, 1, "@"}, {}, false, "\r\n"});
    int calls = 0;
    uint64_t lastTotal = 0;
    const std::string got = Collect(
        [&](qv::Writer& w) {
            EXPECT_FALSE(model.write(5, model.size(), w, [&](uint64_t, uint64_t total) {
                lastTotal = total;
                return ++calls < 3;
            }));
        },
        qv::Writer::kBufferSize);
    EXPECT_EQ(lastTotal, model.lines());
    EXPECT_LT(got.size(), model.size() - 5);
}

// A pattern's list, against the independent reference: every kind of group,
// numbers whose length shrinks to zero and grows again, linked values turning
// negative, sets of uneven texts, a file's lines with empty ones and CR LF.
TEST(ListModel, MatchesAPatternsList) {
    qvtest::TempDir dir;
    const std::string names = dir.path() + "/names.txt";
    qvtest::WriteText(names, "alpha\r\n\nb\nccc\r\n\n\ndddddddd\ne");
    std::mt19937 rng(11);
    const std::string cases[] = {
        "http://h/[1-12].jpg",
        "http://h/[-120..130:7]/x",
        "http://h/[98-103]/[=1*3-300]/[=1]",
        "h/[0xfe-0x101][0x0E-0x11]/[0b0-0b1101]",
        "h/[y-ab]{a,,bbbb,cc}[z-~:2]",
        "h/[2,5-7,12-16:2,99-101,8]/[=1*2-9]",
        "h/[2024-02-27..2024-03-02]_[2023-12..2024-02:1m:%Y%m]",
        "h/[2024-12-31T22:00..2025-01-01T01:00:1h]",
        "h/[<" + names + "]/[9-11]{,q}",
        "h/[1-2][1-3]{x,yy}[1-2][8-11]",
        "no groups at all",
    };
    for (const std::string& pattern : cases) {
        SCOPED_TRACE(pattern);
        for (const std::string eol : {"\r\n", "\n"}) {
            const qv::GlobReferenceResult want = qv::ExpandGlobReference(pattern, eol, 100000);
            ASSERT_EQ(want.status, qv::GlobReferenceResult::Expanded);
            const qv::ListModel model = qv::ListModel::OfPattern(pattern, eol);
            ASSERT_NE(model.pattern(), nullptr);
            ExpectModelIs(model, want.text, eol, rng, want.lines <= 40);
        }
    }
}

// Far into a pattern's list of 10^15 lines every answer agrees with the
// others and with the line the same values make alone.
TEST(ListModel, AnswersAnywhereInAPatternOfManyLines) {
    const std::string pattern = "http://h/[1-100000]/{a,bb,}/[-50000..49999:1]/[=1*7-3]/[0x0-0xfffff]";
    const qv::ListModel model = qv::ListModel::OfPattern(pattern, "\r\n");
    const uint64_t lines = 100000ULL * 3 * 100000 * 0x100000;
    ASSERT_EQ(model.lines(), lines);
    std::mt19937_64 rng(5);
    std::vector<uint64_t> at = {0, 1, lines - 1, lines - 2, 3ULL * 100000 * 0x100000};
    for (int k = 0; k < 200; ++k) at.push_back(rng() % lines);
    for (const uint64_t i : at) {
        SCOPED_TRACE(i);
        const uint64_t s = model.lineStart(i);
        EXPECT_EQ(model.lineAt(s), i);
        EXPECT_EQ(model.lineAt(s + model.lineSize(i) - 1), i);
        EXPECT_EQ(model.lineStart(i + 1), s + model.lineSize(i));
        // The same line from a pattern of one value in each group.
        uint64_t r = i;
        const uint64_t hex = r % 0x100000;
        r /= 0x100000;
        const int64_t signedValue = static_cast<int64_t>(r % 100000) - 50000;
        r /= 100000;
        const char* const set[] = {"a", "bb", ""};
        const uint64_t elem = r % 3, first = r / 3 + 1;
        char hexText[16];
        std::snprintf(hexText, sizeof hexText, "%x", static_cast<unsigned>(hex));
        const std::string want = "http://h/" + std::to_string(first) + "/" + set[elem] + "/" +
                                 std::to_string(signedValue) + "/" + std::to_string(first * 7 - 3) +
                                 "/" + hexText;
        EXPECT_EQ(model.line(i), want);
        std::string read;
        model.read(s, model.lineSize(i), read);
        EXPECT_EQ(read, want + "\r\n");
    }
    EXPECT_EQ(model.lineAt(model.size() - 1), lines - 1);
    EXPECT_EQ(model.lineAt(model.size()), lines);
}

TEST(ListModel, RefusesAPatternItCannotShow) {
    // A line break inside a line.
    for (const std::string& pattern : {std::string("h/{a,b\nc}"), std::string("h/x\ry")}) {
        SCOPED_TRACE(pattern);
        try {
            (void)qv::ListModel::OfPattern(pattern, "\r\n");
            ADD_FAILURE() << "taken";
        } catch (const qv::GlobError& e) {
            EXPECT_NE(std::string(e.what()).find("перевод строки"), std::string::npos) << e.what();
        }
    }
    // Past 2^64 - 1 bytes, while its lines are still counted.
    const std::string huge = "h/[1-4294967296][1-4294967295]";
    EXPECT_EQ(qv::GlobPattern(huge).lines(), 18446744069414584320ULL);
    EXPECT_THROW((void)qv::ListModel::OfPattern(huge, "\r\n"), std::length_error);
    // The pattern's own refusals, as they are.
    EXPECT_THROW((void)qv::ListModel::OfPattern("h/[1-", "\r\n"), qv::GlobError);
}

// A stretch of a pattern's list streams in boxes of values, and hears the
// lines of the whole stretch and a cancel.
TEST(ListModel, APatternsStreamReportsAndCancels) {
    const qv::ListModel model = qv::ListModel::OfPattern("http://h/[1-3000]/{a,bb}/[1-100]", "\r\n");
    uint64_t last = 0, lastTotal = 0;
    const uint64_t x = model.lineStart(7) + 3;
    qv::Writer sink([](const char*, std::size_t) {}, 1 << 16);
    EXPECT_TRUE(model.write(x, model.size(), sink, [&](uint64_t done, uint64_t total) {
                                EXPECT_GE(done, last);
                                last = done;
                                lastTotal = total;
                                return true;
                            }));
    EXPECT_EQ(lastTotal, model.lines() - 7);
    EXPECT_EQ(last, lastTotal);
    int calls = 0;
    const std::string got = Collect(
        [&](qv::Writer& w) {
            EXPECT_FALSE(model.write(x, model.size(), w, [&](uint64_t, uint64_t) { return ++calls < 3; }));
        },
        qv::Writer::kBufferSize);
    EXPECT_LT(got.size(), model.size() - x);
}

// A file of values changed in place after the list was made: the list shows
// its values cut or filled to the lengths it was made with, and a stretch
// streamed (a save, a copy) is refused rather than handed out wrong.
TEST(ListModel, APatternsFileChangedSinceIsTold) {
    qvtest::TempDir dir;
    const std::string names = dir.path() + "/names.txt";
    std::string before, after, want;
    for (int i = 0; i < 600; ++i) {
        before += "v" + std::to_string(i) + "\n";
        after += "x\n";
        want += "h/v" + std::to_string(i) + "/1\nh/v" + std::to_string(i) + "/2\n";
    }
    qvtest::WriteText(names, before);
    const qv::ListModel model = qv::ListModel::OfPattern("h/[<" + names + "]/[1-2]", "\n");
    const auto collect = [&] {
        return Collect([&](qv::Writer& w) { EXPECT_TRUE(model.write(0, model.size(), w)); }, 64);
    };
    EXPECT_EQ(collect(), want);
    qvtest::WriteText(names, after);
    // The lines still fill the list's bytes, each where the others say it is,
    // whatever they now show.
    for (uint64_t i = 0; i < model.lines(); ++i) {
        SCOPED_TRACE(i);
        const uint64_t at = model.lineStart(i);
        ASSERT_EQ(model.line(i).size() + 1, model.lineSize(i));
        ASSERT_EQ(model.lineStart(i + 1), at + model.lineSize(i));
        ASSERT_EQ(model.lineAt(at), i);
    }
    EXPECT_EQ(model.lineStart(model.lines()), want.size());
    try {
        collect();
        ADD_FAILURE() << "the changed list was written";
    } catch (const qv::InOutError&) {
    }
}

}  // namespace
