#include "quorvant/placeholders.h"

#include <gtest/gtest.h>

namespace {

TEST(PadNum, PadsWithZerosButNeverCuts) {
    struct Case {
        int64_t value;
        int digits;
        const char* want;
    } cases[] = {
        {5, 3, "005"},
        {123, 2, "123"},
        {0, 1, "0"},
        {7, 8, "00000007"},
        {42, 0, "42"},
        {42, -3, "42"},
        {-5, 3, "0-5"},
        {1048575, 10, "0001048575"},
        {2147483647, 1, "2147483647"},
    };
    for (const Case& c : cases) EXPECT_EQ(qv::PadNum(c.value, c.digits), c.want) << c.value;
}

TEST(ListPos, GivesCountAndRelativePositions) {
    struct Case {
        const char* text;
        const char* symbol;
        const char* want;
    } cases[] = {
        {"http://h/page@/image#.jpg", "@", "1=14-"},
        {"a@@b", "@", "2=2-1-"},
        {"@x@", "@", "2=1-2-"},
        {"abc", "@", "0="},
        {"", "@", "0="},
        {"abc", "", "0="},
        {"http://a/@x@.jpg", "@", "2=10-2-"},
        {"http://h/page1/image#.jpg", "#", "1=21-"},
        // A symbol of several characters: occurrences never overlap.
        {"a@@@b", "@@", "1=2-"},
        {"a@@@@b", "@@", "2=2-2-"},
        {"x{n}y{n}", "{n}", "2=2-4-"},
        // Positions count characters, not bytes.
        {"http://h/№@/Ж#", "@", "1=11-"},
        {"ЖЖ@Ж@", "@", "2=3-2-"},
        {"a№b№", "№", "2=2-2-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::ListPos(c.text, c.symbol), c.want) << c.text << " / " << c.symbol;
    }
}

TEST(ListPos, NeverMatchesInsideACharacter) {
    // "Ж" is D0 96 and "Ц" is D0 A6: a symbol of a lone lead byte or a lone
    // continuation byte must not cut them.
    EXPECT_EQ(qv::ListPos("Ж", "\xD0"), "0=");
    EXPECT_EQ(qv::ListPos("Ж", "\x96"), "0=");
    EXPECT_EQ(qv::ListPos("ЖЦ", "\x96\xD0"), "0=");
    // Stray continuation bytes at the front belong to the first character.
    EXPECT_EQ(qv::ListPos("\x92\x92@x@", "@"), "2=2-2-");
    EXPECT_EQ(qv::ReplPos("\x92\x92@x@", "2=2-2-", "12"),
              "\x92\x92"
              "12x12");
}

TEST(ReplPos, ReplacesEveryPlaceLeftToRight) {
    struct Case {
        const char* text;
        const char* positions;
        const char* replacement;
        int width;
        const char* want;
    } cases[] = {
        {"http://h/page@/image#.jpg", "1=14-", "1", 1, "http://h/page1/image#.jpg"},
        {"http://a/@x@.jpg", "2=10-2-", "10", 1, "http://a/10x10.jpg"},
        {"a@@b", "2=2-1-", "10", 1, "a1010b"},
        {"abc", "0=", "7", 1, "abc"},
        // The replacement may hold the symbol: it is never searched again.
        {"@-@", "2=1-2-", "@@", 1, "@@-@@"},
        // A symbol of several characters is replaced whole.
        {"http://h/img@@.jpg", "1=13-", "7", 2, "http://h/img7.jpg"},
        {"a@@@@b", "2=2-2-", "7", 2, "a77b"},
        {"a@@@b", "1=2-", "7", 2, "a7@b"},
        {"x{n}y{n}", "2=2-4-", "123", 3, "x123y123"},
        // Characters, not bytes.
        {"ЖЖ@Ж@", "2=3-2-", "99", 1, "ЖЖ99Ж99"},
        {"a№b№", "2=2-2-", "5", 1, "a5b5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::ReplPos(c.text, c.positions, c.replacement, c.width), c.want)
            << c.text << " " << c.positions;
    }
}

TEST(ReplPos, TakesItsOwnListsAcrossChangingLengths) {
    // The list is taken once; replacements of any length land right.
    const std::string text = "http://h/@/@@/x@";
    const std::string pos = qv::ListPos(text, "@");
    EXPECT_EQ(qv::ReplPos(text, pos, "1"), "http://h/1/11/x1");
    EXPECT_EQ(qv::ReplPos(text, pos, "12345"), "http://h/12345/1234512345/x12345");
}

TEST(ReplPos, RejectsMalformedLists) {
    EXPECT_THROW(qv::ReplPos("abc", "x", "1"), std::invalid_argument);
    EXPECT_THROW(qv::ReplPos("abc", "1=", "1"), std::invalid_argument);
    EXPECT_THROW(qv::ReplPos("abc", "1=0-", "1"), std::invalid_argument);
    // A later place inside the previous one is an overlap for a wide symbol.
    EXPECT_THROW(qv::ReplPos("a@@@b", "2=2-1-", "7", 2), std::invalid_argument);
}

}  // namespace
