#include "quorvant/glob.h"
#include "quorvant/list_model.h"

#include <gtest/gtest.h>

#include <random>

#include "glob_odometer.h"
#include "glob_reference.h"
#include "reference.h"
#include "test_util.h"

namespace {

using qvtest::Capture;

// Expands with the fast writers (or the plain odometer), stopping at the
// first report past the pattern's count: a writer that never ends fails
// within a MiB instead of filling the disk.
std::string ExpandBy(bool plain, const qv::GlobPattern& g, std::size_t buffer,
                     const std::string& eol) {
    return Capture(
        [&](qv::Writer& w) {
            const auto bounded = [&](uint64_t done, uint64_t total) {
                EXPECT_LE(done, total);
                return done <= total;
            };
            EXPECT_TRUE(plain ? qv::ExpandGlobPlain(g, eol, w, bounded)
                              : qv::ExpandGlob(g, eol, w, bounded));
        },
        buffer);
}

std::string Expand(const std::string& pattern, std::size_t buffer = qv::Writer::kBufferSize,
                   const std::string& eol = "\n") {
    return ExpandBy(false, qv::GlobPattern(pattern), buffer, eol);
}

// The fast writers' sizes for a test's duration: with small tables, short
// patterns take the paths only long ones take with the defaults.
class Tuned {
public:
    explicit Tuned(qv::detail::GlobTuning t) : was_(qv::detail::GlobTuningNow()) {
        qv::detail::GlobTuningNow() = t;
    }
    ~Tuned() { qv::detail::GlobTuningNow() = was_; }

private:
    qv::detail::GlobTuning was_;
};
// The defaults; tables of a few lines; no tables of more than one line.
const qv::detail::GlobTuning kTunings[] = {{}, {6, 96}, {1, 1}};

// The lines, each ended with "\n".
std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(Glob, ExpandsTheExtensions) {
    const struct {
        const char* pattern;
        std::string want;
    } cases[] = {
        {"[10-1:3]", Lines({"10", "7", "4", "1"})},
        {"[e-a]", Lines({"e", "d", "c", "b", "a"})},
        {"[E-A:2]", Lines({"E", "C", "A"})},
        {"[1-5:10]", Lines({"1"})},
        {"[7-7:3]", Lines({"7"})},
        {"[c-c:9]", Lines({"c"})},
        {"[5-1:10]", Lines({"5"})},
        {"[8-12:1:3]", Lines({"008", "009", "010", "011", "012"})},
        {"[098-101:1:2]", Lines({"98", "99", "100", "101"})},  // the explicit width wins
        {"[3-1:1:0]", Lines({"3", "2", "1"})},
        {"[-3..2]", Lines({"-3", "-2", "-1", "0", "1", "2"})},
        {"[2..-4:3]", Lines({"2", "-1", "-4"})},
        {"[-2..2:2:3]", Lines({"-002", "000", "002"})},
        {"[-01..1]", Lines({"-01", "00", "01"})},
        {"[5..7]", Lines({"5", "6", "7"})},
        {"[-18446744073709551615..-18446744073709551614]",
         Lines({"-18446744073709551615", "-18446744073709551614"})},
        {"[y-ab]", Lines({"y", "z", "aa", "ab"})},
        {"[ZY-ZZ]", Lines({"ZY", "ZZ"})},
        {"[ab-b:25]", Lines({"ab", "c"})},
        {"[zz-zy]", Lines({"zz", "zy"})},
        {"p[1-2]{a,b}/[=1]-[=2]", Lines({"p1a/1-a", "p1b/1-b", "p2a/2-a", "p2b/2-b"})},
        {"[=2][1-2]{x,yy}", Lines({"x1x", "yy1yy", "x2x", "yy2yy"})},
        {"[9-11][=1][=1]", Lines({"999", "101010", "111111"})},
        // Lists of ranges and values, each its own step and width, in order,
        // overlapping ones too.
        {"[2,5-7,12-16:2]", Lines({"2", "5", "6", "7", "12", "14", "16"})},
        {"[3-1,2,02-3]", Lines({"3", "2", "1", "2", "02", "03"})},
        {"[1-10:4:2,100]", Lines({"01", "05", "09", "100"})},
        // Radixes in the case typed, the width of the first end's digits.
        {"[0x00-0x0b:5]", Lines({"00", "05", "0a"})},
        {"[0x0000FE-0x101]", Lines({"0000FE", "0000FF", "000100", "000101"})},
        {"[0x1-0x0]", Lines({"1", "0"})},
        {"[0o7-0o10][0b01-0b10]", Lines({"701", "710", "1001", "1010"})},
        // Linked values: a number times a factor plus an offset, at the
        // group's width unless given, past the others' numbers too.
        {"[1-2]/[=1+50]/[=1*2-1]", Lines({"1/51/1", "2/52/3"})},
        {"p[51-100:49]-[=1+49].zip", Lines({"p51-100.zip", "p100-149.zip"})},
        {"[01-02]_[=1*10]_[=1-3:0]_[=1:4]", Lines({"01_10_-2_0001", "02_20_-1_0002"})},
        {"[=1*3][2,4]", Lines({"62", "124"})},
        {"[-2..-1][=1*9223372036854775807+18446744073709551615]",
         Lines({"-21", "-19223372036854775808"})},
        // Dates and times: leap days (and 1900 and 2100 without them, 2000
        // with one), month ends, a year's last day, descending, by a week,
        // in steps of months and years, hours across midnight, formats.
        {"[2024-02-27..2024-03-01]", Lines({"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01"})},
        {"[1900-02-28..1900-03-01]{,}", Lines({"1900-02-28", "1900-02-28", "1900-03-01", "1900-03-01"})},
        {"[2000-02-28..2000-03-01:1d:%d.%m.%Y %j]",
         Lines({"28.02.2000 059", "29.02.2000 060", "01.03.2000 061"})},
        {"[2100-02-28..2100-03-01:1d:%y%m%d]", Lines({"000228", "000301"})},
        {"[2023-12-30..2024-01-02:1d:%Y/%j]",
         Lines({"2023/364", "2023/365", "2024/001", "2024/002"})},
        {"[2024-04-30..2024-05-01][=1]", Lines({"2024-04-302024-04-30", "2024-05-012024-05-01"})},
        {"[2024-03-15..2024-02-20:1w]", Lines({"2024-03-15", "2024-03-08", "2024-03-01", "2024-02-23"})},
        {"x_[2023-11..2024-02:1:%Y%m].zip", Lines({"x_202311.zip", "x_202312.zip", "x_202401.zip", "x_202402.zip"})},
        {"[2020-01..2024-12:2y:%Y]", Lines({"2020", "2022", "2024"})},
        {"[2024-12-31T22:00..2025-01-01T01:00:1h:%Y%m%d_%H]",
         Lines({"20241231_22", "20241231_23", "20250101_00", "20250101_01"})},
        {"[2024-02-28T23:30..2024-02-29T00:15:15min:%d %H:%M]",
         Lines({"28 23:30", "28 23:45", "29 00:00", "29 00:15"})},
        {"[2024-01-31T12:00..2024-03-01T00:00:2w:%m%d]", Lines({"0131", "0214", "0228"})},
        {"[9999-12-31..9999-12-30][0001-01-01..0001-01-01:18446744073709551615d]",
         Lines({"9999-12-310001-01-01", "9999-12-300001-01-01"})},
        {"[2020-2024]", Lines({"2020", "2021", "2022", "2023", "2024"})},  // numbers, as ever
        {"[0-18446744073709551615:18446744073709551615][18446744073709551615-18446744073709551614]",
         Lines({"018446744073709551615", "018446744073709551614",
                "1844674407370955161518446744073709551615",
                "1844674407370955161518446744073709551614"})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, Expand(c.pattern)) << c.pattern;
}

TEST(Glob, ExpandsTheClassicForms) {
    const struct {
        const char* pattern;
        std::string want;
    } cases[] = {
        {"", Lines({""})},
        {"plain", Lines({"plain"})},
        {"[08-11]", Lines({"08", "09", "10", "11"})},
        {"[1-010]x", Lines({"1x", "2x", "3x", "4x", "5x", "6x", "7x", "8x", "9x", "10x"})},
        {"[a-e:2]{,\\,}", Lines({"a", "a,", "c", "c,", "e", "e,"})},
        {"[Y-b]", Lines({"Y", "Z", "[", "\\", "]", "^", "_", "`", "a", "b"})},
        {"\\[x\\]\\{\\}\\a\\", Lines({"[x]{}\\a\\"})},
        {"{\\a\\\\}", Lines({"a\\"})},
        {"h://[::1]/[]{a}[fe80::1%25eth0]", Lines({"h://[::1]/[]a[fe80::1%25eth0]"})},
        {"[1-2: +1][1- 2]", Lines({"11", "12", "21", "22"})},
        {"[0-18446744073709551615:-1]", Lines({"0", "18446744073709551615"})},
        // (curl goes on past "y" to bytes above 127 before "2a".)
        {"[1-2][a-z:8]", Lines({"1a", "1i", "1q", "1y", "2a", "2i", "2q", "2y"})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, Expand(c.pattern)) << c.pattern;
}

TEST(Glob, RefusesMalformedPatternsNamingWhatAndWhere) {
    const struct {
        const char* pattern;
        std::size_t offset;
        const char* what;
    } cases[] = {
        {"a[1-2", 1, "не закрыта скобка «[»"},
        {"a{b,c", 1, "не закрыта скобка «{»"},
        {"{a\\", 0, "не закрыта скобка «{»"},
        {"a]", 1, "«]» без открывающей скобки"},
        {"[1-2]}", 5, "«}» без открывающей скобки"},
        {"{a,{b}}", 3, "скобка «{» внутри набора «{…}»"},
        {"{a,[1-2]}", 3, "скобка «[» внутри набора «{…}»"},
        {"{a]}", 2, "скобка «]» внутри набора «{…}»"},
        {"[1{a}-2]", 2, "скобка «{» внутри диапазона «[…]»"},
        {"x{}", 1, "пустой набор «{}»"},
        {"[1-5:0]", 5, "шаг равен 0"},
        {"[a-c:-0]", 5, "шаг равен 0"},
        {"[1-5:]", 5, "в шаге нет числа"},
        {"[1-5:-1]", 5, "шаг не может быть отрицательным: порядок задают концы диапазона"},
        {"[5..1:-1]", 6, "шаг не может быть отрицательным: порядок задают концы диапазона"},
        {"[1-c]", 3, "один конец диапазона число, другой буква"},
        {"[a-1]", 3, "один конец диапазона буква, другой число"},
        {"[a1-3]", 2, "один конец диапазона буква, другой число"},
        {"[a-Z]", 3, "буквы концов диапазона разного регистра"},
        {"[A-z]", 3, "буквы концов диапазона разного регистра"},
        {"[ab-cD]", 5, "буквы концов диапазона разного регистра"},
        {"[18446744073709551616-1]", 1, "число больше 18446744073709551615"},
        {"[1-2:18446744073709551616]", 5, "число больше 18446744073709551615"},
        {"[a-zzzzzzzzzzzzzz]", 3, "буквенное число больше 18446744073709551615"},
        {"[1-2][=3]", 7, "нет диапазона или набора номер 3 (всего их 1)"},
        {"[=0]{a}", 2, "нет диапазона или набора номер 0 (всего их 1)"},
        {"[=]", 2, "после «[=» нужен номер диапазона"},
        {"[=1x]", 3, "лишнее после номера диапазона"},
        {"[1-100:1:101]", 9, "ширина больше 100"},
        {"[a-c:1:2]", 7, "ширина бывает только у чисел"},
        {"[1-3:1:]", 7, "в ширине нет числа"},
        {"[1-2x]", 4, "лишнее в диапазоне"},
        {"[1-2 ]", 4, "лишнее в диапазоне"},
        {"[1x-2]", 2, "после числа нужно «-» или «..»"},
        {"[-1-2]", 3, "между отрицательными концами нужно «..»"},
        {"[1- +2]", 4, "после «-» нужно число (отрицательные числа: «[-5..5]»)"},
        {"[1..]", 4, "после «..» нужно число"},
        {"[a-]", 3, "после «-» нужна буква"},
        {"[a]", 2, "после буквы нужно «-»"},
        {"[ 1-2]", 1, "диапазон начинается не с числа и не с буквы"},
        {"[::1", 0, "не закрыта скобка «[»"},
        {"[0-18446744073709551615]", 0, "строк получится больше 18446744073709551615"},
        {"[1,]", 3, "элемент списка начинается не с числа"},
        {"[1,a-c]", 3, "элемент списка начинается не с числа"},
        {"[1,2x]", 4, "после числа нужно «-», «:» или «,»"},
        {"[1-3,5-:2]", 7, "после «-» нужно число"},
        {"[1,5-9:-1]", 7, "шаг не может быть отрицательным: порядок задают концы диапазона"},
        {"[0-1,0-18446744073709551615]", 5, "строк получится больше 18446744073709551615"},
        {"[0x0f-0xF0]", 8, "цифры разного регистра"},
        {"[0x1-9]", 5, "нужно число с «0x»"},
        {"[0x-0x1]", 3, "после «0x» нужны цифры"},
        {"[0b1-0b2]", 7, "после «0b» нужны цифры"},
        {"[0x10000000000000000-0x1]", 1, "число больше 18446744073709551615"},
        {"[0x1:2]", 4, "после числа нужно «-»"},
        {"{a,b}[=1+1]", 7, "считать можно только от чисел: диапазон или набор номер 1 — не числа"},
        {"[a-c][=1*2]", 7, "считать можно только от чисел: диапазон или набор номер 1 — не числа"},
        {"[0x1-0x2][=1+1]", 11, "считать можно только от десятичных чисел"},
        {"[=1+][1-2]", 4, "после «+» нужно число"},
        {"[=1*0][1-2]", 4, "множитель равен 0"},
        {"[=1/2][1-2]", 3, "лишнее после номера диапазона"},
        {"[=1:101][1-2]", 4, "ширина больше 100"},
        {"[2023-02-29..2023-03-01]", 1, "нет такой даты"},
        {"[2024-04-31..2024-05-01]", 1, "нет такой даты"},
        {"[2024-13..2025-01]", 1, "нет такой даты"},
        {"[0000-01-01..0001-01-01]", 1, "нет такой даты"},
        {"[2024-01-01..2024-00-01]", 13, "нет такой даты"},
        {"[2024-01-01T24:00..2024-01-02T00:00]", 12, "нет такого времени"},
        {"[2024-01-01T00:60..2024-01-02T00:00]", 12, "нет такого времени"},
        {"[2024-01..2024-03-01]", 10, "после «..» нужна дата того же вида"},
        {"[2024-01-01..x]", 13, "после «..» нужна дата того же вида"},
        {"[2024-01-01..2024-03-01:1m]", 25, "шаг дней: d или w"},
        {"[2024-01..2024-03:1d]", 19, "шаг месяцев: m или y"},
        {"[2024-01-01T00:00..2024-01-01T05:00:1m]", 37, "шаг времени: min, h, d или w"},
        {"[2024-01..2024-03:0]", 18, "шаг равен 0"},
        {"[2024-01..2024-03:]", 18, "в шаге нет числа"},
        {"[2024-01..2024-03:1:%d]", 20, "в формате «%d», а у концов диапазона его нет"},
        {"[2024-01-01..2024-01-02:1:%H]", 26, "в формате «%H», а у концов диапазона его нет"},
        {"[2024-01-01..2024-01-02:1:%s]", 26, "в формате даты неизвестно «%s»"},
        {"[2024-01-01..2024-01-02:1d x]", 26, "лишнее в диапазоне"},
        // A linked value past 64 bits at either end of its group's numbers.
        {"[1-18446744073709551615][=1+1]", 26, "значение получится за пределами ±18446744073709551615"},
        {"[0,9223372036854775808][=1*2]", 25, "значение получится за пределами ±18446744073709551615"},
        {"[-5..5][=1-18446744073709551611]", 9, "значение получится за пределами ±18446744073709551615"},
        {"[-2..-1][=1*18446744073709551615+18446744073709551615]", 10,
         "значение получится за пределами ±18446744073709551615"},
        {"x[1-4294967296][1-4294967296]", 15, "строк получится больше 18446744073709551615"},
    };
    for (const auto& c : cases) {
        try {
            qv::GlobPattern g(c.pattern);
            ADD_FAILURE() << c.pattern << " was taken";
        } catch (const qv::GlobError& e) {
            EXPECT_EQ(c.what, std::string(e.what())) << c.pattern;
            EXPECT_EQ(c.offset, e.offset()) << c.pattern;
        }
    }
}

TEST(Glob, ErrorTextPutsTheCaretUnderTheCharacter) {
    // Columns count characters, not bytes; a tab stays a tab above the caret.
    const std::string pattern = "ссылка\t{a,}]";
    try {
        qv::GlobPattern g(pattern);
        FAIL() << "taken";
    } catch (const qv::GlobError& e) {
        EXPECT_EQ("Шаблон не принят: «]» без открывающей скобки (позиция 12).\n"
                  "ссылка\t{a,}]\n"
                  "      \t    ^",
                  qv::GlobErrorText(pattern, e));
    }
    // The caret counts columns: two for a wide character, none for a
    // combining mark (the position still counts characters).
    for (const auto& [wide, want] : {
             std::pair<std::string, std::string>{"漢字]", "漢字]\n    ^"},
             {"e\u0301x]", "e\u0301x]\n  ^"},
             {"\U0001F600]", "\U0001F600]\n  ^"},
         }) {
        try {
            qv::GlobPattern g(wide);
            FAIL() << "taken";
        } catch (const qv::GlobError& e) {
            const std::string text = qv::GlobErrorText(wide, e);
            EXPECT_EQ(want, text.substr(text.find('\n') + 1)) << wide;
        }
    }
    try {
        qv::GlobPattern g("ab{c");
        FAIL() << "taken";
    } catch (const qv::GlobError& e) {
        EXPECT_EQ("Шаблон не принят: не закрыта скобка «{» (позиция 3).\nab{c\n  ^",
                  qv::GlobErrorText("ab{c", e));
    }
}

TEST(Glob, CountsExactlyIn64Bits) {
    EXPECT_EQ(1u, qv::GlobPattern("no groups").lines());
    EXPECT_EQ(18446744073709551615u, qv::GlobPattern("[1-18446744073709551615]").lines());
    EXPECT_EQ(18446744069414584320u, qv::GlobPattern("[1-4294967296][1-4294967295]").lines());
    EXPECT_EQ(9223372036854775808u, qv::GlobPattern("[0-18446744073709551615:2]").lines());
    EXPECT_EQ((26u + 26 * 26) * 2, qv::GlobPattern("[a-zz]{x,y}[=1]").lines());
    // More than a hundred groups, which the classic syntax caps.
    std::string many;
    for (int k = 0; k < 150; ++k) many += "{a}[1-1]";
    EXPECT_EQ(1u, qv::GlobPattern(many).lines());
    EXPECT_EQ(many.size() / 4 + 1, Expand(many).size());
}

// Random patterns from pieces that make every kind of group and fault.
std::string RandomPattern(std::mt19937& random) {
    static const char* const kPieces[] = {
        "[", "]", "{", "}", "-", "..", ":", "\\", ",", "0", "1", "9", "10", "01", "99", "100",
        "a", "z", "Y", "b", "=1", "=2", "::1", "%25x", "x", "/", " ", "-3", "18446744073709551615",
        "[1-3]", "[9-11]", "[0-2:1:2]", "[98-102]", "[a-c]", "{a,,bb}", "[=1]", "[3-1]", "[-2..1]",
        "[y-ab]", "[x-z:2]", "[95-105:3]", "[120-99:7]",
        // letter ranges to punctuation, and users with hosts
        "~", "`", "@", "#", "?", "u@h/", ":80", "[T-]]", "[z-~:2]", "[B-[]", "[u@h:80/x]", "[u@[::1]",
        // lists, radixes, linked values, and their pieces
        "[2,5-7,12-16:2]", "[3,1-2,2]", "[09-11,7:1:3]", "[0x0e-0x11]", "[0XA-0X0]", "[0b0-0b11]",
        "[0o6-0o11:2]", "[=1+50]", "[=1*2-1]", "[=2-100:4]", "[=1*18446744073709551615]", "0x", "0b",
        "*2", "+7", ",", "F",
        "[2024-02-27..2024-03-02]", "[2023-12..2024-02:1m:%Y%m]", "[2024-12-31T22:00..2025-01-01T01:00:1h]",
        "[2000-03-01..1999-12-25:1w:%y%j]", "[1900-02-28..1900-03-01:1d:%d]", "2024-01-31", "..",
        "T23:59", ":1d", ":%j", "[0001-01..0001-02]",
    };
    std::string p;
    const int n = static_cast<int>(random() % 7) + 1;
    for (int k = 0; k < n; ++k) p += kPieces[random() % (sizeof kPieces / sizeof *kPieces)];
    return p;
}

TEST(Glob, MatchesTheReferenceOnRandomPatterns) {
    std::mt19937 random(20);
    int expanded = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string pattern = RandomPattern(random);
        const std::string eol = round % 2 ? "\r\n" : "\n";
        const qv::GlobReferenceResult want = qv::ExpandGlobReference(pattern, eol, 3000);
        bool taken = true;
        try {
            const qv::GlobPattern g(pattern);
            ASSERT_NE(qv::GlobReferenceResult::Refused, want.status) << pattern;
            EXPECT_EQ(want.lines, g.lines()) << pattern;
            if (want.status == qv::GlobReferenceResult::Expanded) {
                const std::size_t buffer = 1 + random() % 80;
                EXPECT_EQ(want.text, ExpandBy(true, g, buffer, eol)) << pattern << " plainly";
                for (const auto& tuning : kTunings) {
                    Tuned tuned(tuning);
                    EXPECT_EQ(want.text, ExpandBy(false, g, buffer, eol))
                        << pattern << " buffer " << buffer << " tables " << tuning.tableLines;
                }
            }
        } catch (const qv::GlobError&) {
            taken = false;
            EXPECT_EQ(qv::GlobReferenceResult::Refused, want.status) << pattern;
        }
        (taken ? expanded : refused)++;
    }
    // Both kinds came up often enough to mean something.
    EXPECT_GT(expanded, 1000);
    EXPECT_GT(refused, 1000);
}

// A set of `n` elements of 0 to 3 bytes: "", "a", "bb", "ccc", "", ...
std::string SetOf(int n) {
    std::string set = "{";
    for (int k = 0; k < n; ++k)
        set += (k ? "," : "") + std::string(k % 4, static_cast<char>('a' + k % 4));
    return set + "}";
}

TEST(Glob, RunsOfLinesMatchTheReferenceAtEveryBufferEdge) {
    // The last group counts in runs that share all but their last digits (or
    // letters); a long last set is written once and then changed where the
    // rest of the line changes, across a number that gains a digit, with a
    // back-reference on either side of the set and to the set itself.
    const std::string sets[] = {
        "[8-11]" + SetOf(300) + "[=1]",
        "x[=1]/[98-102]/" + SetOf(257) + "/[=2][=1]",
        "[-1..1]{a,bc}" + SetOf(256),
        // A cycle of more than 64 KiB.
        "[9-10]" + SetOf(300) + std::string(300, 'z'),
        // A short table after heads made of a set's elements, one of them
        // too long for a table's line.
        "[8-9]/" + SetOf(5) + "/[a-c]",
        "{a," + std::string(70000, 'y') + ",bb}/[1-3]",
    };
    // A short last group after a number goes in blocks of the number's
    // values that share all but their last digits (1000 to 1999), each block
    // the one before with the higher digits changed: where the number gains
    // a digit, with a step, with zeros before it, with back-references to it
    // and to the last group on either side, and when the groups before it
    // move on (to a text as long, or longer).
    const std::string blocks[] = {
        "h/[1-1200]/[a-c].jpg",
        "[95-1010:5]{a,bb,}",
        "[7-2000:8][x-z]",
        "[0-3000:25]/[1-3]",
        "[1-500:3][a-b]",
        "[0001-1200][X-Z]",
        "[000-999][y-ab]",
        "x[=2]/[1-2]/[98-1002:2]/{a,bb,}[=3]/[=2]",
        "{ab,c,}/[98-102]/[x-z]",
        "[9-10]/[0-150]/{q,}",
        "[8-11]/[0-199]/[a-b]",
        "[-3..1200][a-c]",
        "[0-18446744073709551615:5000000000000000000][b-a:1]",
        "[18446744073709551000-18446744073709551615]{a,}",
        // A long last number the same way, by its own low digits.
        "h/[990-3100]/x",
        "[1000-3998:2]",
        "[-3100..-990]",
        "[-1100..1100:2:4]",
        "[1000-2999]-[=1]",
        "{a,bb}/[1000-2299]",
        "[0-4000000:1000]",
        "[18446744073709550000-18446744073709551615]",
        // And letter numerals by their last letters, before a short group
        // and alone.
        "[aa-dz][1-3]",
        "x[ab-zz:2]{p,}",
        "[zy-czz]",
        "[aaa-dzz:2]",
        "[AAA-BZZ]/[=1]",
        // Lists, radixes and linked values before and after other groups.
        "[1-3,98-1002:7,5]/[a-b]",
        "x[0990-1010:1:4,7-1,2000-900:3]y[=1]",
        "[95-105,9999-10002,5]",
        // Linked values counted in place beside their number, by their own
        // steps, across lengths and signs.
        "[95-1005:3]/[=1*7-700]/[=1+5:5]",
        "[1100-900:7][=1*2+1]_[=1-1000]",
        "x[=2]/[1-2]/[990-1010,5-1][=2*3]",
        "[0x0fe0-0x1010][0x0-0xF:5]",
        "{a,bb}[8-12][=2*3-20]{x,y}",
        "[1-300]/[=1+999]/{a,}",
        // Their low digits from a table, with the number's, or moved on line
        // by line: a linked step past the table's digits, a value with fewer
        // digits than the table's.
        "[0-30000:7]/[=1*2000]",
        "[1-1500][=1*3+7]",
        "[3100-1:3]/[=1]/[=1*2]",
        "[0o0-0o777:13]/[=1]",
        "[2023-12-01..2024-03-31]/[1-3]",
        "[2024-02-28T22:00..2024-03-01T02:00:7min:%H%M]",
        // Times of a day stamped in place, day by day: at two places, down,
        // minutes before hours, hours or minutes alone, steps of an hour and
        // past it, the default format.
        "[2024-12-31T23:58..2025-01-01T01:03:1min:%Y%m%d %H:%M]/[=1]",
        "[2024-03-01T00:10..2024-02-28T22:50:13min:%M.%H]",
        "x[2024-02-28T20:00..2024-03-01T04:00:1h:%d%H]",
        "[2024-02-28T20:00..2024-03-01T04:00:77min:%M]",
        "[2024-01-01T00:00..2024-01-03T00:00:10min]",
    };
    std::vector<std::string> patterns = {
        "h/[1-250]/i.jpg", "[0-3][0-299:7]",   "[300-0:3][=1]",     "{a,bb}[08-120:1:3]z",
        "[9-10000:97]",    "[-5..105]",        "[-250..-1:3]/[=1]", "[5..-250:7:3]",
        "a[y-cdb]z",       "[zz-a:2][=1]",     "[1-3][T-]]",        "{a,bb,}[=1]{,c,dd}",
        "[b-{:2]x",        "[Y-b][1-150:200]", "[a-c]{x,yy}[=2]",   "[YX-BAC:5]",
        "[zzz-a:30]/[=1]", "[a-zzz:677]",      "[8-12][a-z]",
    };
    patterns.insert(patterns.end(), std::begin(sets), std::end(sets));
    patterns.insert(patterns.end(), std::begin(blocks), std::end(blocks));
    for (const std::string& pattern : patterns) {
        const qv::GlobReferenceResult want = qv::ExpandGlobReference(pattern, "\r\n", 100000);
        ASSERT_EQ(qv::GlobReferenceResult::Expanded, want.status) << pattern;
        const qv::GlobPattern g(pattern);
        ASSERT_EQ(want.text, ExpandBy(true, g, 7, "\r\n")) << pattern << " plainly";
        for (const auto& tuning : kTunings) {
            Tuned tuned(tuning);
            for (std::size_t buffer = 1; buffer <= 70; ++buffer) {
                ASSERT_EQ(want.text, ExpandBy(false, g, buffer, "\r\n"))
                    << pattern << " buffer " << buffer << " tables " << tuning.tableLines;
            }
            ASSERT_EQ(want.text, ExpandBy(false, g, qv::Writer::kBufferSize, "\r\n")) << pattern;
        }
    }
}

// The lines after which the progress is reported, for `n` lines of `bytes`
// bytes each: every 65,536th line and the line that completes a MiB since the
// last report, then the end.
std::vector<uint64_t> ReportsFor(uint64_t n, std::size_t bytes) {
    std::vector<uint64_t> at;
    uint64_t lines = 0;
    std::size_t sum = 0;
    for (uint64_t k = 1; k <= n; ++k) {
        ++lines;
        sum += bytes;
        if (lines == 65536 || sum >= (std::size_t{1} << 20)) {
            at.push_back(k);
            lines = 0;
            sum = 0;
        }
    }
    at.push_back(n);
    return at;
}

// "000,001,...": `n` elements of three digits.
std::string ThreeDigits(int n) {
    std::string list;
    for (int k = 0; k < n; ++k) list += (k ? "," : "") + std::to_string(1000 + k).substr(1);
    return list;
}

TEST(Glob, ReportsProgressAsTheCounterListsDo) {
    const struct {
        std::string pattern;
        uint64_t lines;
        std::size_t bytes;
    } cases[] = {
        {"x[100001-300000]", 200000, 8},
        {"x[100001-300000]/[=1*2]", 200000, 15},
        {"x[2024-01-01T00:00..2024-05-18T21:19:1min:%H%M]", 200000, 6},
        {std::string(993, 'y') + "[1000-3999]", 3000, 998},
        {"[1-3]" + std::string(1500000, 'z'), 3, 1500002},
        // A long last set, its cycles cut where a report is due: by lines,
        // then by bytes.
        {"[100-499]/{" + ThreeDigits(300) + "}", 120000, 8},
        {std::string(40, 'y') + "[100-499]/{" + ThreeDigits(300) + "}", 120000, 48},
        // A short last group after a number, its blocks cut by lines and by
        // bytes.
        {"[10000-59999]/[a-c]", 150000, 8},
        // A short last group after a set, the same way.
        {"{" + ThreeDigits(1000) + "}/[100-199]", 100000, 8},
        {std::string(40, 'y') + "{" + ThreeDigits(1000) + "}/[100-199]", 100000, 48},
        {std::string(40, 'y') + "[10000-59999]/{a,b,c}", 150000, 48},
    };
    for (const auto& c : cases) {
        const qv::GlobPattern g(c.pattern);
        std::vector<uint64_t> seen;
        Capture([&](qv::Writer& w) {
            EXPECT_TRUE(qv::ExpandGlob(g, "\n", w, [&](uint64_t done, uint64_t total) {
                EXPECT_EQ(c.lines, total);
                seen.push_back(done);
                return true;
            }));
        });
        // A line longer than a MiB is reported after each MiB of it, so a
        // stop is seen within one: here in the middle of every line.
        std::vector<uint64_t> want = ReportsFor(c.lines, c.bytes);
        if (c.bytes > (std::size_t{1} << 20)) want = {0, 1, 2, 3};
        EXPECT_EQ(want, seen) << c.pattern.substr(0, 20);
    }
}

TEST(Glob, StopsWhenTheProgressSaysSo) {
    // The second report stops it: after line 131,072, also within a block of
    // a short last group's lines; on the other shortcuts too.
    const std::string patterns[] = {"h/[1-1000000]", "h/[1-100000]/[a-z]", "h/[1-1000000]/[=1*2+7]",
                                    "[2024-01-01T00:00..2024-12-31T23:59:1min:%H%M]",
                                    "h/{" + ThreeDigits(1000) + "}/[100-299]"};
    for (const std::string& pattern : patterns) {
        const qv::GlobPattern g(pattern);
        uint64_t calls = 0;
        const std::string out = Capture([&](qv::Writer& w) {
            EXPECT_FALSE(
                qv::ExpandGlob(g, "\n", w, [&](uint64_t, uint64_t) { return ++calls < 2; }));
        });
        EXPECT_EQ(2u, calls);
        std::string want = Expand(pattern);
        std::size_t end = 0;
        for (int k = 0; k < 131072; ++k) end = want.find('\n', end) + 1;
        want.resize(end);
        EXPECT_EQ(want, out) << pattern;
    }
}

TEST(Glob, WritesAFileByTheOutputRule) {
    qvtest::TempDir dir;
    const std::string path = dir / "list.txt";
    qvtest::WriteText(path, "previous\r\n");
    const qv::GlobPattern g("http://h/[1-3]{a,b}");
    EXPECT_FALSE(qv::WriteGlobFile(g, "\r\n", path, [](uint64_t, uint64_t) { return false; }));
    EXPECT_EQ("previous\r\n", qvtest::ReadFile(path));
    EXPECT_EQ(std::vector<std::string>{"list.txt"}, dir.names());
    EXPECT_TRUE(qv::WriteGlobFile(g, "\r\n", path));
    EXPECT_EQ("http://h/1a\r\nhttp://h/1b\r\nhttp://h/2a\r\nhttp://h/2b\r\nhttp://h/3a\r\nhttp://h/3b\r\n",
              qvtest::ReadFile(path));
}

TEST(Glob, TakesTheLinesOfAFileAsValues) {
    qvtest::TempDir dir;
    // CR LF and LF, empty lines (also of a lone CR), no line end at the end.
    qvtest::WriteText(dir / "names.txt", "alpha\r\n\r\nbeta\n\n\ngamma");
    std::string many;
    for (int k = 0; k < 300; ++k) many += std::string(static_cast<std::size_t>(k % 5), 'a' + k % 26) + "\n";
    qvtest::WriteText(dir / "many.txt", many);
    const std::string names = "[<" + dir / "names.txt" + "]", lots = "[<" + dir / "many.txt" + "]";
    EXPECT_EQ(Lines({"h/alpha/1", "h/alpha/2", "h/beta/1", "h/beta/2", "h/gamma/1", "h/gamma/2"}),
              Expand("h/" + names + "/[1-2]"));
    // Before, after and between other groups, read again for every value of
    // the groups before it, with back-references, at every buffer edge and
    // table size.
    for (const std::string& pattern :
         {"[1-3]" + names + "[=2]", "{x,yy}/" + lots + "/[a-c]", names + "/[98-102]/" + lots,
          lots + "[=1]", "[1-2]/" + lots}) {
        const qv::GlobReferenceResult want = qv::ExpandGlobReference(pattern, "\n", 100000);
        ASSERT_EQ(qv::GlobReferenceResult::Expanded, want.status) << pattern;
        const qv::GlobPattern g(pattern);
        EXPECT_EQ(want.lines, g.lines());
        ASSERT_EQ(want.text, ExpandBy(true, g, 7, "\n")) << pattern;
        for (const auto& tuning : kTunings) {
            Tuned tuned(tuning);
            for (std::size_t buffer : {1, 5, 33, 64}) {
                ASSERT_EQ(want.text, ExpandBy(false, g, buffer, "\n")) << pattern << " buffer " << buffer;
            }
        }
    }
}

// A file's lines across its blocks of 64 KiB in every way: a CR ending one
// block and its LF the next, a LF ending a block, an empty line at a block's
// start, the longest line taken over two blocks, no line end at the end.
TEST(Glob, ReadsAFilesLinesAcrossItsBlocks) {
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    std::string text;
    const auto lineTo = [&](std::size_t end, const char* tail) {
        text += std::string(end - text.size(), 'a' + static_cast<char>(text.size() % 26));
        text += tail;
    };
    lineTo(kBlock - 1, "\r\n");      // CR last in the first block
    lineTo(2 * kBlock - 1, "\n\n");  // LF last, then an empty line first
    lineTo(3 * kBlock - 3, "\n\r\n\r\n");
    text += std::string(65536, 'L') + "\r\n";  // the longest, over two blocks
    std::mt19937 random(8);
    while (text.size() < 7 * kBlock) {
        const std::size_t n = random() % 7 == 0 ? 0 : random() % 3000;
        text += std::string(n, 'a' + static_cast<char>(random() % 26));
        text += random() % 3 == 0 ? "\r\n" : "\n";
    }
    text += "last, with no line end";
    std::vector<std::string> want;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) want.push_back("x/" + line);
        at = end + 1;
    }
    qvtest::TempDir dir;
    qvtest::WriteText(dir / "names.txt", text);
    const std::string pattern = "x/[<" + dir / "names.txt" + "]";
    EXPECT_EQ(want.size(), qv::GlobPattern(pattern).lines());
    std::string lines;
    for (const std::string& l : want) lines += l + "\n";
    EXPECT_TRUE(lines == Expand(pattern));
    // Read anywhere, as the list window reads them.
    const qv::ListModel model = qv::ListModel::OfPattern(pattern, "\n");
    for (uint64_t i = want.size(); i-- > 0;) ASSERT_EQ(model.line(i), want[i]) << i;
}

TEST(Glob, RefusesAFileItCannotTake) {
    qvtest::TempDir dir;
    qvtest::WriteText(dir / "empty.txt", "\r\n\n");
    qvtest::WriteText(dir / "long.txt", "a\n" + std::string(65537, 'x') + "\n");
    qvtest::WriteText(dir / "edge.txt", std::string(65536, 'x') + "\r\n");
    EXPECT_EQ(1u, qv::GlobPattern("[<" + dir / "edge.txt" + "]").lines());
    // Unreadable: named, with the system's error, where the name stands.
    const std::string missing = dir / "missing.txt";
    try {
        qv::GlobPattern g("x[<" + missing + "]");
        FAIL() << "taken";
    } catch (const qv::GlobFileError& e) {
        EXPECT_EQ(missing, e.path());
        EXPECT_EQ(3u, e.offset());
        EXPECT_EQ(2, e.cause().code());  // file not found
    }
    const struct {
        std::string pattern, what;
    } cases[] = {
        {"[<" + dir / "empty.txt" + "]", "в файле «" + dir / "empty.txt" + "» нет ни одной строки"},
        {"[<" + dir / "long.txt" + "]", "в файле «" + dir / "long.txt" + "» строка 2 длиннее 65536 байт"},
        {"[<]", "после «[<» нужно имя файла"},
    };
    for (const auto& c : cases) {
        try {
            qv::GlobPattern g(c.pattern);
            ADD_FAILURE() << c.pattern << " was taken";
        } catch (const qv::GlobError& e) {
            EXPECT_EQ(c.what, e.what());
            EXPECT_EQ(2u, e.offset());
        }
        EXPECT_EQ(qv::GlobReferenceResult::Refused, qv::ExpandGlobReference(c.pattern, "\n", 10).status);
    }
}

TEST(Glob, AFileThatLosesLinesFailsTheWrite) {
    qvtest::TempDir dir;
    const std::string path = dir / "names.txt";
    qvtest::WriteText(path, "a\nb\nc\n");
    const qv::GlobPattern g("[1-2][<" + path + "]");
    qvtest::WriteText(path, "a\n");
    EXPECT_THROW(Capture([&](qv::Writer& w) { qv::ExpandGlob(g, "\n", w); }), qv::InOutError);
}

}  // namespace

namespace {

std::string ListOf(const std::string& pattern, qv::ListFormat format, const std::string* name,
                   const std::string& eol = "\n", std::size_t buffer = qv::Writer::kBufferSize) {
    const qv::GlobPattern g(pattern);
    const qv::GlobList list(g, format, name, eol);
    return Capture([&](qv::Writer& w) { EXPECT_TRUE(list.write(eol, w)); }, buffer);
}

TEST(GlobList, WritesTheDownloadersFormats) {
    const std::string name = "p#1_#2.jpg";
    EXPECT_EQ("http://h/1/a\n  out=p1_a.jpg\nhttp://h/1/b\n  out=p1_b.jpg\n",
              ListOf("http://h/[1-1]/{a,b}", qv::ListFormat::Aria2, &name));
    const std::string twice = "p#1_#1.jpg";
    EXPECT_EQ("http://h/1\r\n  out=p1_1.jpg\r\n", ListOf("http://h/[1-1]", qv::ListFormat::Aria2, &twice, "\r\n"));
    // curl's quoting: a backslash before \ and ", escapes for tab, CR, LF, VT.
    const std::string quoted = "#2 \"q\".txt";
    EXPECT_EQ("url = \"h/a\\\"b\\\\c\\td/x\\\"y\\rz\"\noutput = \"x\\\"y\\rz \\\"q\\\".txt\"\n",
              ListOf("h/{a\"b\\\\c\td}/{x\"y\rz}", qv::ListFormat::Curl, &quoted));
    EXPECT_EQ("url = \"h/1\"\nurl = \"h/2\"\n", ListOf("h/[1-2]", qv::ListFormat::Curl, nullptr));
    EXPECT_EQ("h/1\nh/2\n", ListOf("h/[1-2]", qv::ListFormat::Plain, nullptr));
    // Every buffer edge and table size, the numbers' fast path too.
    const std::string numbered = "n#2-#1";
    std::string want;
    for (int a = 1; a <= 3; ++a)
        for (int b = 98; b <= 102; ++b)
            want += "u" + std::to_string(a) + "/" + std::to_string(b) + "\n  out=n" + std::to_string(b) + "-" +
                    std::to_string(a) + "\n";
    for (const auto& tuning : kTunings) {
        Tuned tuned(tuning);
        for (std::size_t buffer = 1; buffer <= 40; ++buffer)
            ASSERT_EQ(want, ListOf("u[1-3]/[98-102]", qv::ListFormat::Aria2, &numbered, "\n", buffer));
    }
}

TEST(GlobList, RefusesNamesOutsideTheFolder) {
    const struct {
        std::string pattern, name;
        qv::ListFormat format;
        std::size_t offset;
        std::string what;
    } cases[] = {
        {"h/[1-2]", "a/#1", qv::ListFormat::Aria2, 1, "в имени «/»: файл лёг бы вне папки загрузки"},
        {"h/[1-2]", "#1\\x", qv::ListFormat::Curl, 2, "в имени «\\»: файл лёг бы вне папки загрузки"},
        {"h/[1-2]", "..", qv::ListFormat::Aria2, 0, "«..» — не имя файла"},
        {"h/[1-2]", "", qv::ListFormat::Curl, 0, "«» — не имя файла"},
        {"h/[1-2]", "#2", qv::ListFormat::Aria2, 0, "нет диапазона или набора номер 2 (всего их 1)"},
        {"h/[1-2]", "#0", qv::ListFormat::Aria2, 0, "нет диапазона или набора номер 0 (всего их 1)"},
        {"h/{a,b/c}", "x#1", qv::ListFormat::Curl, 1,
         "в значении «b/c» диапазона номер 1 «/»: файл лёг бы вне папки загрузки"},
        {"h/[Y-b]", "#1", qv::ListFormat::Aria2, 0,
         "в значении «\\» диапазона номер 1 «\\»: файл лёг бы вне папки загрузки"},
        {"h/[2024-01..2024-02:1:%Y/%m]", "#1", qv::ListFormat::Aria2, 0,
         "в значении «%Y/%m» диапазона номер 1 «/»: файл лёг бы вне папки загрузки"},
        {"h/{a,..}", "#1", qv::ListFormat::Aria2, 0, "значение «..» диапазона номер 1 дало бы имя «..» — не имя файла"},
        {"h/{a,\nb}", "x", qv::ListFormat::Aria2, std::string::npos,
         "в значении диапазона номер 1 перевод строки: в файл aria2 ссылку не записать"},
        {"h/[1-2]", "x", qv::ListFormat::Plain, 0, "имена пишутся только в файл загрузчика (aria2 или curl)"},
    };
    for (const auto& c : cases) {
        try {
            const qv::GlobPattern g(c.pattern);
            qv::GlobList list(g, c.format, &c.name, "\n");
            ADD_FAILURE() << c.pattern << " " << c.name << " was taken";
        } catch (const qv::NameError& e) {
            EXPECT_EQ(c.what, e.what()) << c.name;
            EXPECT_EQ(c.offset, e.offset()) << c.name;
        }
    }
    // Known only when written: a file's values, two values between dots.
    qvtest::TempDir dir;
    qvtest::WriteText(dir / "names.txt", "a\nb/c\n");
    for (const auto& [pattern, name, what] :
         {std::tuple<std::string, std::string, std::string>{"[<" + dir / "names.txt" + "]", "#1",
                                                            "ссылка 2 получила бы имя «b/c»: «/»"},
          {"{a,.}{b,.}", "#1#2", "ссылка 4 получила бы имя «..»: не имя файла"}}) {
        const qv::GlobPattern g(pattern);
        const qv::GlobList list(g, qv::ListFormat::Curl, &name, "\n");
        try {
            Capture([&](qv::Writer& w) { list.write("\n", w); });
            ADD_FAILURE() << pattern << " was written";
        } catch (const qv::NameError& e) {
            EXPECT_EQ(what, e.what());
        }
    }
}

}  // namespace

namespace {

// The counters' list read as a pattern makes the counters' lines, so that
// their names go through the same writers.
TEST(GlobList, ACounterPlanAsAPatternMakesItsLines) {
    std::mt19937 rng(35);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::vector<std::string> symbols = {"@", "#", "@@", "1", "0", "ab", "a", "{n}"};
    const std::vector<std::string> pieces = {"h", "/", "@", "#", "@@", "1", "0", "ab", "a", "{n}", "[", "-"};
    for (int round = 0; round < 1500; ++round) {
        qv::Plan plan;
        plan.url = "http://";
        for (int k = pick(0, 8); k > 0; --k) plan.url += pieces[static_cast<std::size_t>(pick(0, 11))];
        auto counter = [&](qv::Counter& c) {
            static const int starts[] = {-1005, -9, 0, 1, 7, 95, 998, 2147483600};
            c.start = starts[pick(0, 7)];
            c.step = pick(1, 3) == 1 ? pick(1, 3) : pick(1, 1200);
            c.end = static_cast<int32_t>(std::min<int64_t>(int64_t{c.start} + pick(1, 30) * int64_t{c.step}, INT32_MAX));
            c.digits = pick(-1, 6);
            c.symbol = symbols[static_cast<std::size_t>(pick(0, 7))];
        };
        counter(plan.c1);
        plan.second_on = pick(0, 1) == 1;
        if (plan.second_on) counter(plan.c2);
        plan.eol = pick(0, 1) ? "\r\n" : "\n";
        const std::string want = Capture([&](qv::Writer& w) { qv::GenerateReference(plan, w); });
        const qv::GlobPattern g = qv::GlobPattern::OfPlan(plan);
        ASSERT_EQ(plan.lines(), g.lines());
        ASSERT_EQ(want, ExpandBy(false, g, static_cast<std::size_t>(pick(1, 70)), plan.eol))
            << plan.url << " " << plan.c1.symbol << " " << plan.c1.start << " d" << plan.c1.digits;
    }
    // A name made by the same symbols.
    const qv::Plan plan{"h/p@/i#.jpg", {1, 2, 1, 2, "@"}, {9, 10, 1, 1, "#"}, true, "\n"};
    const auto name = qv::GlobList::NameOfPlan(plan, "@-#.jpg");
    const qv::GlobList list(qv::GlobPattern::OfPlan(plan), qv::ListFormat::Aria2, &name, "\n");
    EXPECT_EQ("h/p01/i9.jpg\n  out=01-9.jpg\nh/p01/i10.jpg\n  out=01-10.jpg\n"
              "h/p02/i9.jpg\n  out=02-9.jpg\nh/p02/i10.jpg\n  out=02-10.jpg\n",
              Capture([&](qv::Writer& w) { list.write("\n", w); }));
}

}  // namespace
