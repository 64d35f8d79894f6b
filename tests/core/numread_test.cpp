/*
 * Pins down how text is read as a 32-bit signed integer and how failures are reported to the user.
 * Tables of inputs drive each test, and the checks don't stop at the first mismatch, so one run
 * shows every bad row. A refused text must arrive as a ConvertError carrying both the message and
 * the text itself; system errors are checked through the code, message and errno of an InOutError.
 */
#include "quorvant/numread.h"

#include <gtest/gtest.h>

#include "quorvant/errors.h"

namespace {

// Decimal must fit the signed range, but hex may fill all 32 bits and is read as two's complement,
// so "$FFFFFFFF" gives -1. Leading zeros don't count towards the width: "$00000000FFFFFFFF" is
// also -1.
TEST(StrToInt, AcceptsDecimalAndHexForms) {
    struct Case {
        const char* text;
        int32_t want;
    } cases[] = {
        {"0", 0},
        {"12", 12},
        {" 12", 12},
        {"    7", 7},
        {"+5", 5},
        {"-1", -1},
        {"-0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"000000000000002147483647", 2147483647},
        {"$1F", 31},
        {"$1f", 31},
        {"x1F", 31},
        {"X1F", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {" $10", 16},
        {"$FFFFF", 1048575},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"$7FFFFFFF", 2147483647},
        {"$00000000FFFFFFFF", -1},
        {"$0", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(qv::StrToInt(c.text), c.want) << "'" << c.text << "'";
}

TEST(StrToInt, RefusesAnythingElseWithTheFieldsText) {
    // Only leading spaces are skipped, not a tab or trailing spaces, and a sign can't precede a
    // hex prefix.
    const char* bad[] = {
        "",           " ",           "12 ",         "1 2", "abc", "+",   "-",     "--1", "+-1",
        "2147483648", "-2147483649", "99999999999", "$",   "0x",  "x",   "$G",    "-$1", "+$1",
        "-0x1",       "$100000000",  "$1 ",         "\t1", "1.0", "1e3", "0x0x1", "１",
    };
    for (const char* text : bad) {
        try {
            qv::StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const qv::ConvertError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
            EXPECT_EQ(e.text(), text);
        }
    }
}

// The last byte decides: "/" (47) is above "." (46) and gains a dot, while a space (32) doesn't.
// The Cyrillic row ends in a UTF-8 byte above 127, which must compare as unsigned.
TEST(ErrorDisplay, AddsAFinalDotOnlyAfterCharactersAboveIt) {
    struct Case {
        const char* message;
        const char* want;
    } cases[] = {
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"File access denied", "File access denied."},
        {"Done.", "Done."},
        {"trailing space ", "trailing space "},
        {"dash-", "dash-"},  // "-" is 45, below "."
        {"slash/", "slash/."},
        {"digit 0", "digit 0."},
        {"", ""},
        {"Ошибка", "Ошибка."},
    };
    for (const Case& c : cases) EXPECT_EQ(qv::ErrorDisplayText(c.message), c.want);
}

// Unmapped errors keep their errno as the code, so EIO yields 5 just as EACCES does; only the
// message and sysErrno() tell them apart.
TEST(InOutError, MapsSystemCodesByMeaning) {
    struct Case {
        int err;
        int code;
        const char* message;
    } cases[] = {
        {ENOENT, 2, "File not found"},      {ENAMETOOLONG, 3, "Invalid filename"},
        {ENOTDIR, 3, "Invalid filename"},   {EINVAL, 3, "Invalid filename"},
        {EILSEQ, 3, "Invalid filename"},    {EISDIR, 5, "File access denied"},
        {ETXTBSY, 5, "File access denied"}, {EMFILE, 4, "Too many open files"},
        {ENFILE, 4, "Too many open files"}, {EACCES, 5, "File access denied"},
        {EPERM, 5, "File access denied"},   {EROFS, 5, "File access denied"},
        {ENOSPC, ENOSPC, "I/O error 28"},   {EIO, EIO, "I/O error 5"},
        {EPIPE, EPIPE, "I/O error 32"},
    };
    for (const Case& c : cases) {
        const qv::InOutError e = qv::InOutError::fromErrno(c.err);
        EXPECT_EQ(e.code(), c.code) << c.err;
        EXPECT_STREQ(e.what(), c.message) << c.err;
        EXPECT_EQ(e.sysErrno(), c.err);
    }
}

}  // namespace
