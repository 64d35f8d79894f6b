/*
 * Tests qv::Check, which judges settings and either answers "ok" and reports success, or answers
 * "no" and shows one message, or throws when a field is not a number. RunCheck calls it with
 * callbacks that gather what it reported into an Outcome, which the first test compares with a
 * table of edits to default settings. Recording replaces the plain settings where the order of
 * reads matters, and the last test expects the exception to pass through RunCheck.
 */
#include "quorvant/check.h"

#include <gtest/gtest.h>

#include <vector>

#include "quorvant/errors.h"

namespace {

// Settings that remember which fields were read, in order.
struct Recording : qv::SettingsValues {
    // Mutable because the getters are const and still have to add to it.
    mutable std::vector<std::string> reads;
    // Notes the name before handing the value back, so a read counts even if the value then proves
    // unusable.
    std::string log(const char* name, const std::string& v) const {
        reads.push_back(name);
        return v;
    }
    std::string url() const override { return log("url", url_); }
    std::string start1() const override { return log("start1", start1_); }
    std::string end1() const override { return log("end1", end1_); }
    std::string step1() const override { return log("step1", step1_); }
    // The digits getters are logged although no expected list names them, so a read of either
    // would make the comparison fail.
    std::string digits1() const override { return log("digits1", digits1_); }
    std::string symbol1() const override { return log("symbol1", symbol1_); }
    std::string start2() const override { return log("start2", start2_); }
    std::string end2() const override { return log("end2", end2_); }
    std::string step2() const override { return log("step2", step2_); }
    std::string digits2() const override { return log("digits2", digits2_); }
    std::string symbol2() const override { return log("symbol2", symbol2_); }
};

// Counting the successes, rather than setting a flag, lets a test notice a second call.
struct Outcome {
    std::string answer;
    std::vector<std::string> shown;
    int successes = 0;
};

// Both callbacks hold references to the local o, so they are valid only during this call. If Check
// throws, the outcome is lost and the caller gets the exception.
Outcome RunCheck(const qv::GenSettings& s) {
    Outcome o;
    o.answer = qv::Check(
        s, [&](const std::string& m) { o.shown.push_back(m); }, [&] { ++o.successes; });
    return o;
}

using Edit = void (*)(qv::SettingsValues&);

// Several cases break two fields at once to pin down the order of the tests. With step1 "0" and
// start2 "-1" the step message must win, as the first counter is finished before the second
// begins. "junk" marks a field that must not be read, since converting it would throw. In the last
// case " 12" is 12 and "$1F" is 31, so start stays below end.
TEST(Check, AnswersWithTheFirstFailingTestsMessage) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        Edit edit;
        const char* message;  // nullptr: "ok"
    } cases[] = {
        {"defaults", [](qv::SettingsValues&) {}, nullptr},
        {"HTTP prefix", [](qv::SettingsValues& s) { s.url_ = "HTTP://H/@"; }, nullptr},
        {"Ftp prefix", [](qv::SettingsValues& s) { s.url_ = "Ftp://h/@"; }, nullptr},
        {"https", [](qv::SettingsValues& s) { s.url_ = "https://h/@"; }, qv::msg::kPrefix},
        {"ftp:/x", [](qv::SettingsValues& s) { s.url_ = "ftp:/x@"; }, qv::msg::kPrefix},
        {"short", [](qv::SettingsValues& s) { s.url_ = "ftp:"; }, qv::msg::kPrefix},
        {"empty url", [](qv::SettingsValues& s) { s.url_ = ""; }, qv::msg::kPrefix},
        {"prefix first", [](qv::SettingsValues& s) { s.url_ = "x", s.start1_ = "bad"; },
         qv::msg::kPrefix},
        {"5 to 5", [](qv::SettingsValues& s) { s.start1_ = "5", s.end1_ = "5"; }, qv::msg::kEqual},
        {"7 to 3", [](qv::SettingsValues& s) { s.start1_ = "7", s.end1_ = "3"; },
         qv::msg::kGreater},
        {"negative start, end not read",
         [](qv::SettingsValues& s) { s.start1_ = "-1", s.end1_ = "junk"; }, qv::msg::kNegative},
        {"negative end", [](qv::SettingsValues& s) { s.end1_ = "-3"; }, qv::msg::kNegative},
        {"end -1", [](qv::SettingsValues& s) { s.end1_ = "-1"; }, qv::msg::kNegative},
        {"step 0", [](qv::SettingsValues& s) { s.step1_ = "0"; }, qv::msg::kStep},
        {"step -2", [](qv::SettingsValues& s) { s.step1_ = "-2"; }, qv::msg::kStep},
        {"no symbol", [](qv::SettingsValues& s) { s.symbol1_ = "&"; }, qv::msg::kSymbol},
        {"empty symbol", [](qv::SettingsValues& s) { s.symbol1_ = ""; }, qv::msg::kSymbol},
        {"second off: its fields never read",
         [](qv::SettingsValues& s) { s.start2_ = s.end2_ = s.step2_ = s.symbol2_ = "junk"; },
         nullptr},
        {"second on, defaults", [](qv::SettingsValues& s) { s.second_on_ = true; }, nullptr},
        {"second negative", [](qv::SettingsValues& s) { s.second_on_ = true, s.start2_ = "-1"; },
         qv::msg::kNegative},
        {"second equal", [](qv::SettingsValues& s) { s.second_on_ = true, s.end2_ = "1"; },
         qv::msg::kEqual},
        {"second greater", [](qv::SettingsValues& s) { s.second_on_ = true, s.start2_ = "30"; },
         qv::msg::kGreater},
        {"second step", [](qv::SettingsValues& s) { s.second_on_ = true, s.step2_ = "0"; },
         qv::msg::kStep},
        {"second symbol %", [](qv::SettingsValues& s) { s.second_on_ = true, s.symbol2_ = "%"; },
         qv::msg::kSymbol},
        {"first counter fails before the second",
         [](qv::SettingsValues& s) { s.second_on_ = true, s.step1_ = "0", s.start2_ = "-1"; },
         qv::msg::kStep},
        {"hex and spaces", [](qv::SettingsValues& s) { s.start1_ = " 12", s.end1_ = "$1F"; },
         nullptr},
    };
    for (const Case& c : cases) {
        // Fresh defaults for each case, so one edit cannot leak into the next.
        qv::SettingsValues s;
        c.edit(s);
        const Outcome o = RunCheck(s);
        if (c.message) {
            EXPECT_EQ(o.answer, "no") << c.name;
            // Fatal, unlike its neighbours, because the next check indexes shown[0]; a failure
            // here also skips the remaining cases.
            ASSERT_EQ(o.shown.size(), 1u) << c.name;
            EXPECT_EQ(o.shown[0], c.message) << c.name;
            EXPECT_EQ(o.successes, 0) << c.name;
        } else {
            EXPECT_EQ(o.answer, "ok") << c.name;
            EXPECT_TRUE(o.shown.empty()) << c.name;
            EXPECT_EQ(o.successes, 1) << c.name;
        }
    }
}

TEST(Check, ReadsEachFieldOnlyWhenItsTestIsReached) {
    Recording s;
    s.second_on_ = true;
    RunCheck(s);
    // The whole list is compared, so each field must be read exactly once, even start1 and end1,
    // which serve the sign, equality and order tests.
    EXPECT_EQ(s.reads, (std::vector<std::string>{"url", "start1", "end1", "step1", "symbol1",
                                                 "start2", "end2", "step2", "symbol2"}));

    Recording neg;
    neg.start1_ = "-1";
    RunCheck(neg);
    // A negative start is refused before end1 is fetched.
    EXPECT_EQ(neg.reads, (std::vector<std::string>{"url", "start1"}));
}

// The text in the error shows which field stopped the check: with end1 "abc" and step1 "zzz" it
// must name "abc". A space after the number is refused, though the table above accepts one before
// it.
TEST(Check, ANonNumberEndsTheCheckAtTheFirstTestThatReadsIt) {
    struct Case {
        Edit edit;
        const char* text;
    } cases[] = {
        {[](qv::SettingsValues& s) { s.start1_ = ""; }, ""},
        {[](qv::SettingsValues& s) { s.start1_ = "12 "; }, "12 "},
        {[](qv::SettingsValues& s) { s.end1_ = "abc", s.step1_ = "zzz"; }, "abc"},
        {[](qv::SettingsValues& s) { s.second_on_ = true, s.step2_ = "1.5"; }, "1.5"},
    };
    for (const Case& c : cases) {
        qv::SettingsValues s;
        c.edit(s);
        try {
            RunCheck(s);
            // Reached only when nothing was thrown; it records a failure and lets the loop go on.
            ADD_FAILURE() << "no error for '" << c.text << "'";
        } catch (const qv::ConvertError& e) {
            EXPECT_EQ(qv::ErrorDisplayText(e.what()),
                      "'" + std::string(c.text) + "' is not a valid integer value.");
        }
    }
}

}  // namespace
