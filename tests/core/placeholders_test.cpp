#include "quorvant/placeholders.h"

#include <gtest/gtest.h>

#include <string>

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

// The digits that [from, to) points at, written as the link with the run in
// brackets, or "none".
std::string Pointed(const std::string& text, std::size_t from, std::size_t to) {
    const std::optional<qv::DigitRun> run = qv::NumberAt(text, from, to);
    if (!run) return "none";
    return text.substr(0, run->begin) + "[" + text.substr(run->begin, run->end - run->begin) +
           "]" + text.substr(run->end);
}

TEST(NumberAt, TakesTheRunAtTheCaretOrASelectionOfDigits) {
    const std::string gallery = "http://h/gallery/0042/img_0007.jpg";
    const std::size_t n42 = gallery.find("0042");
    const std::size_t n7 = gallery.find("0007");
    struct Case {
        std::string text;
        std::size_t from, to;
        const char* want;
    } cases[] = {
        // The caret at the run's start, in its middle, at its end.
        {gallery, n42, n42, "http://h/gallery/[0042]/img_0007.jpg"},
        {gallery, n42 + 2, n42 + 2, "http://h/gallery/[0042]/img_0007.jpg"},
        {gallery, n42 + 4, n42 + 4, "http://h/gallery/[0042]/img_0007.jpg"},
        {gallery, n7, n7, "http://h/gallery/0042/img_[0007].jpg"},
        {gallery, n7 + 4, n7 + 4, "http://h/gallery/0042/img_[0007].jpg"},
        // Outside any run: one character off either end, the text's ends.
        {gallery, n42 - 1, n42 - 1, "none"},
        {gallery, n7 + 5, n7 + 5, "none"},
        {gallery, 0, 0, "none"},
        {gallery, gallery.size(), gallery.size(), "none"},
        {"", 0, 0, "none"},
        // Runs at the text's ends.
        {"12ab", 0, 0, "[12]ab"},
        {"ab12", 4, 4, "ab[12]"},
        {"7", 1, 1, "[7]"},
        // A selection: exactly its digits, part of a run too; none when it
        // holds anything else.
        {gallery, n42, n42 + 4, "http://h/gallery/[0042]/img_0007.jpg"},
        {gallery, n42 + 2, n42 + 4, "http://h/gallery/00[42]/img_0007.jpg"},
        {"d/20240115/x", 8, 10, "d/202401[15]/x"},
        {gallery, n42 - 1, n42 + 4, "none"},
        {gallery, n42, n7 + 4, "none"},
        {gallery, n42 + 2, n42 + 5, "none"},
        // Only ASCII digits: no other script's digits, in a text with
        // letters of several bytes.
        {"ж/١٢/ж12ж", 11, 11, "ж/١٢/ж[12]ж"},
        {"ж/١٢/ж", 3, 3, "none"},
        // Positions past the text, or backwards, point at nothing.
        {"a12", 4, 4, "none"},
        {"a12", 3, 1, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pointed(c.text, c.from, c.to), c.want) << c.text << " " << c.from << ".." << c.to;
}

TEST(MakeCounter, GivesTheStartAndWidthOrWhyNot) {
    const std::string gallery = "http://h/gallery/0042/img_0007.jpg";
    struct Case {
        std::string text;
        const char* digits;  // the run, found in the text
        int counter;
        const char *symbol1, *symbol2;
        const char* start;
        std::size_t width;
        const char* refusal;
    } cases[] = {
        {gallery, "0042", 1, "@", "#", "42", 4, ""},
        {gallery, "0007", 2, "@", "#", "7", 4, ""},
        // No leading zero: one digit, the values grow as they will.
        {"http://h/p15.jpg", "15", 1, "@", "#", "15", 1, ""},
        {"http://h/p9.jpg", "9", 2, "@", "#", "9", 1, ""},
        // Zeros alone: the value 0, the width of the run.
        {"http://h/p0.jpg", "0", 1, "@", "#", "0", 1, ""},
        {"http://h/p000.jpg", "000", 1, "@", "#", "0", 3, ""},
        // Six characters fit the start field; seven do not, nor do more; the
        // zeros in front are the width, not the value.
        {"http://h/999999", "999999", 1, "@", "#", "999999", 1, ""},
        {"http://h/0000042", "0000042", 1, "@", "#", "42", 7, ""},
        {"http://h/0999999", "0999999", 1, "@", "#", "999999", 7, ""},
        {"http://h/1234567", "1234567", 1, "@", "#", "", 1,
         "Число 1234567 нельзя сделать счетчиком 1: в поле «Начать с» помещается не больше 6 "
         "знаков."},
        {"http://h/01234567", "01234567", 2, "@", "#", "", 1,
         "Число 01234567 нельзя сделать счетчиком 2: в поле «Начать с» помещается не больше 6 "
         "знаков."},
        {"http://h/" + std::string(30, '9'), "999999999999999999999999999999", 1, "@", "#", "", 1,
         "Число 999999999999999999999999… нельзя сделать счетчиком 1: в поле «Начать с» "
         "помещается не больше 6 знаков."},
        // Either counter's symbol right before or right after the digits.
        {"http://h/p@12.jpg", "12", 2, "@", "#", "", 1,
         "Число 12 нельзя сделать счетчиком 2: вплотную к нему стоит символ счетчика 1 «@», и "
         "числа в ссылках слились бы в одно."},
        {"http://h/p12#.jpg", "12", 1, "@", "#", "", 1,
         "Число 12 нельзя сделать счетчиком 1: вплотную к нему стоит символ счетчика 2 «#», и "
         "числа в ссылках слились бы в одно."},
        {"http://h/p12@.jpg", "12", 1, "@", "#", "", 1,
         "Число 12 нельзя сделать счетчиком 1: вплотную к нему стоит символ счетчика 1 «@», и "
         "числа в ссылках слились бы в одно."},
        {"http://h/p#12", "12", 2, "@", "#", "", 1,
         "Число 12 нельзя сделать счетчиком 2: вплотную к нему стоит символ счетчика 2 «#», и "
         "числа в ссылках слились бы в одно."},
        // One character away is no touch; nor is a symbol elsewhere.
        {"http://h/@/12/#", "12", 1, "@", "#", "12", 1, ""},
        {"http://h/@x12x#", "12", 2, "@", "#", "12", 1, ""},
        // The symbols as the fields hold them: several characters, whole.
        {"http://h/{n}12", "12", 2, "{n}", "#", "", 1,
         "Число 12 нельзя сделать счетчиком 2: вплотную к нему стоит символ счетчика 1 «{n}», и "
         "числа в ссылках слились бы в одно."},
        {"http://h/n}12", "12", 2, "{n}", "#", "12", 1, ""},
        {"http://h/12№", "12", 1, "@", "№", "", 1,
         "Число 12 нельзя сделать счетчиком 1: вплотную к нему стоит символ счетчика 2 «№», и "
         "числа в ссылках слились бы в одно."},
        // "\x96" is the last byte of "Ж", not a character of its own.
        {"http://h/Ж12", "12", 1, "@", "\x96", "12", 1, ""},
        // A counter with no symbol would take the digits away.
        {gallery, "0042", 1, "", "#", "", 1,
         "Число 0042 нельзя сделать счетчиком 1: не задан символ счетчика."},
        {gallery, "0042", 2, "@", "", "", 1,
         "Число 0042 нельзя сделать счетчиком 2: не задан символ счетчика."},
    };
    for (const Case& c : cases) {
        const std::size_t at = c.text.find(c.digits);
        ASSERT_NE(at, std::string::npos) << c.text;
        const qv::DigitRun run{at, at + std::string(c.digits).size()};
        const qv::CounterFromNumber made =
            qv::MakeCounter(c.text, run, c.counter, c.symbol1, c.symbol2);
        EXPECT_EQ(made.refusal, c.refusal) << c.text;
        EXPECT_EQ(made.start, c.start) << c.text;
        EXPECT_EQ(made.digits, c.width) << c.text;
    }
}

}  // namespace
