/*
 * Checks text search over large generated lists by running the same query against a deliberately
 * simple model, a vector of line strings searched with std::string::find. Edits go to both the
 * document and the model, and Agree then compares count, next and previous from many starting
 * places. Lists too long to model are checked against counts worked out by arithmetic instead. The
 * remaining tests run searches on a worker and check its progress, stopping and results, polling
 * with a time limit so that a hang shows up as a failure.
 */
#include "quorvant/find.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quorvant/document.h"
#include "quorvant/list_model.h"
#include "quorvant/output.h"
#include "test_util.h"

namespace {

using qv::Document;
using qv::FindHit;
using qv::FindTask;
using qv::TextFind;
using qv::TextPos;
using Lines = std::vector<std::string>;

// ---- the plain model ----

// Code points of UTF-8, the plain way; a byte that starts no character is
// one of its own (kept as a value above U+10FFFF).
std::vector<uint32_t> Decode(const std::string& s) {
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length. Zero marks a byte that cannot start a
        // character: a continuation byte (0x80 to 0xBF) or one from 0xF8 up.
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A character cut off by the end of the string counts as broken, which also keeps the loop
        // below from reading past the end.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = (d & 0xC0) == 0x80;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            // Only this one byte is consumed, so the bytes after it are tried again as starts:
            // 0xD0 followed by 'A' gives 0x1100D0 and then 0x41. Encode turns such values back
            // into the same single byte.
            out.push_back(0x110000u + c);
            ++i;
        } else {
            out.push_back(cp);
            i += static_cast<std::size_t>(len);
        }
    }
    return out;
}

std::string Encode(const std::vector<uint32_t>& cps) {
    std::string out;
    for (uint32_t cp : cps) {
        // Must be tested first, since the marked values would otherwise fall into the four-byte
        // branch and come out as different bytes.
        if (cp >= 0x110000u) {
            out += static_cast<char>(cp - 0x110000u);
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The capitals the find folds, by code point.
uint32_t Lower(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no small form. Upper
    // leaves out 0xF7, the division sign, for the same reason.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    // The lead byte may change while the length does not: U+041F is D0 9F and folds to D0 BF, but
    // U+0420 is D0 A0 and folds to D1 80. Each pair in this table has the same UTF-8 length on
    // both sides, and the columns found in folded text depend on that.
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    return c;
}
uint32_t Upper(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    return c;
}

// A column in the result is also a column in `s`, as long as `s` is UTF-8 in its shortest form or
// holds stray bytes. Hits relies on this to report places in the unfolded line.
std::string Folded(const std::string& s) {
    std::vector<uint32_t> cps = Decode(s);
    for (uint32_t& c : cps) c = Lower(c);
    return Encode(cps);
}

// Some letters made capitals, at random.
std::string Shouted(const std::string& s, std::mt19937& rng) {
    std::vector<uint32_t> cps = Decode(s);
    // One random number is drawn for each code point, letter or not, so a seed replays the same
    // sequence of choices.
    for (uint32_t& c : cps)
        if (rng() % 2) c = Upper(c);
    return Encode(cps);
}

using qvtest::Split;

// Every hit by std::string::find over each line, overlapping ones too.
std::vector<TextPos> Hits(const Lines& m, const std::string& needle, bool matchCase) {
    std::vector<TextPos> out;
    // std::string::find would match an empty needle at each position, and a needle with a break
    // can never lie within one line, so both are defined as having no hits.
    if (needle.empty() || needle.find_first_of("\r\n") != std::string::npos) return out;
    const std::string n = matchCase ? needle : Folded(needle);
    for (std::size_t l = 0; l < m.size(); ++l) {
        const std::string line = matchCase ? m[l] : Folded(m[l]);
        // Advancing by one byte rather than by the needle's length keeps overlapping hits: "aa" in
        // "aaa" is found at 0 and 1. The result is ordered by line and then column, which the
        // binary search in Agree needs.
        for (std::size_t at = line.find(n); at != std::string::npos; at = line.find(n, at + 1))
            out.push_back({l, at});
    }
    return out;
}

// Brings any place into the text: a line past the last becomes the end of the last line, and a
// column past a line's end becomes that end. The model must hold at least one line.
TextPos Clamp(const Lines& m, TextPos p) {
    if (p.line >= m.size()) return {m.size() - 1, m.back().size()};
    p.column = std::min<uint64_t>(p.column, m[p.line].size());
    return p;
}

// Replaces from..to of the model by text (breaks LF).
void Replace(Lines& m, TextPos a, TextPos b, const std::string& text) {
    // Both remainders are copied before the erase, as the lines they come from are about to go.
    // Replacing columns 1 to 3 of "abcd" by "X" gives "aXd"; by "X\nY" it gives "aX" and "Yd".
    // With a single inserted line, front and back are the same string, so head and tail both land
    // on it.
    const std::string head = m[a.line].substr(0, a.column);
    const std::string tail = m[b.line].substr(b.column);
    Lines mid = Split(text);
    mid.front() = head + mid.front();
    mid.back() += tail;
    m.erase(m.begin() + static_cast<std::ptrdiff_t>(a.line),
            m.begin() + static_cast<std::ptrdiff_t>(b.line) + 1);
    m.insert(m.begin() + static_cast<std::ptrdiff_t>(a.line), mid.begin(), mid.end());
}

// Opens the list of one counter from 1 to `end` over `url`.
void OpenList(Document& doc, const char* url, int32_t end) {
    qv::Plan plan;
    plan.url = url;
    plan.c1 = {1, end, 1, 1, "@"};
    doc.open(qv::ListModel(plan));
}

TextFind FindIn(const Document& doc, const std::string& needle, bool matchCase) {
    // The end place lies one line past the last, which stands for the end of the text, so the
    // snapshot covers the whole document.
    return TextFind(doc.snapshot({0, 0}, {doc.lineCount(), 0}), needle, matchCase);
}

uint64_t CountOf(const TextFind& f) {
    std::atomic<uint64_t> counted{0};
    const uint64_t n = f.count(counted);
    // The running counter has to end at the returned total. EXPECT is used because ASSERT cannot
    // return from a function that yields a value.
    EXPECT_EQ(n, counted.load());
    return n;
}

// Checks the count, and next and previous from every hit and from places
// around them and at random, against the model.
void Agree(const Document& doc, const Lines& m, const std::string& needle, bool matchCase,
           std::mt19937& rng) {
    SCOPED_TRACE("needle \"" + needle + "\"" + (matchCase ? " matching case" : ""));
    const TextFind f = FindIn(doc, needle, matchCase);
    const std::vector<TextPos> hits = Hits(m, needle, matchCase);
    ASSERT_EQ(CountOf(f), hits.size());
    std::vector<TextPos> from = {{0, 0}, {m.size(), 0}, {m.size() - 1, m.back().size()}};
    // At most 40 hits are sampled, with repeats allowed. Starting on a hit, one column after it
    // and one before it tests which side of the boundary each direction takes.
    for (std::size_t k = 0; k < hits.size() && k < 40; ++k) {
        const TextPos h = hits[rng() % hits.size()];
        from.push_back(h);
        from.push_back({h.line, h.column + 1});
        if (h.column > 0) from.push_back({h.line, h.column - 1});
    }
    for (int k = 0; k < 20; ++k) {
        const uint64_t l = rng() % m.size();
        // The column runs from 0 to one past the line's end, so some starting places lie outside
        // the text.
        from.push_back({l, rng() % (m[l].size() + 2)});
    }
    for (const TextPos& p0 : from) {
        // The model uses the clamped place while the find gets the raw one, so this also checks
        // that the find treats outside places as Clamp does.
        const TextPos p = Clamp(m, p0);
        SCOPED_TRACE("from " + std::to_string(p0.line) + ":" + std::to_string(p0.column));
        // The first hit at or after `p`. So next includes a hit starting exactly at `p`, while
        // previous takes only hits starting before it: with hits at columns 2 and 5, starting from
        // 5 gives 5 and 2.
        const auto after = std::lower_bound(hits.begin(), hits.end(), p);
        const std::optional<FindHit> next = f.next(p0);
        if (after == hits.end()) {
            EXPECT_FALSE(next.has_value());
        } else {
            ASSERT_TRUE(next.has_value());
            EXPECT_EQ(next->from, *after);
            // The needle's own byte length serves for both modes, because folding leaves lengths
            // unchanged.
            EXPECT_EQ(next->to, (TextPos{after->line, after->column + needle.size()}));
        }
        const std::optional<FindHit> prev = f.previous(p0);
        if (after == hits.begin()) {
            EXPECT_FALSE(prev.has_value());
        } else {
            ASSERT_TRUE(prev.has_value());
            EXPECT_EQ(prev->from, *(after - 1));
        }
    }
}

// A needle from the model: a piece of a line around `at` (a hit across an
// edit's boundary when `at` is one), sometimes the line's start or end.
std::string NeedleAround(const Lines& m, TextPos at, std::mt19937& rng) {
    const std::string& line = m[at.line];
    if (line.empty()) return "zq";
    // Kept on an existing byte even when `at` is the end of the line, so the piece is never empty.
    // The cuts are made by bytes and may split a character, which brings the stray-byte handling
    // of Decode into play.
    const std::size_t c = std::min<std::size_t>(at.column, line.size() - 1);
    const std::size_t before = rng() % 6, after = 1 + rng() % 6;
    // With c = 10, before = 4 and after = 3, the piece is bytes 6 to 12.
    std::size_t a = c >= before ? c - before : 0;
    std::size_t b = std::min(line.size(), c + after);
    switch (rng() % 4) {
        case 0:
            a = 0;  // the line's start
            break;
        case 1:
            b = line.size();  // its end
            // Takes the last one to seven bytes: for a line of 20, `a` falls between 13 and 19. A
            // line of seven bytes or fewer is taken whole.
            a = b > 7 ? b - 1 - rng() % 7 : 0;
            break;
        default:
            break;
    }
    return line.substr(a, b - a);
}

// ---- the tests ----

TEST(Find, CaseFoldingKeepsEveryByteCount) {
    const std::string text = "AZaz ÀÞ×àþ ЀЏЁАПРЯ ёапря №Ж 09";
    EXPECT_EQ(qv::FoldCase(text), Folded(text));
    // The expected text is spelled out as well, so a mistake shared by FoldCase and the model's
    // own table would still show.
    EXPECT_EQ(qv::FoldCase(text), "azaz àþ×àþ ѐџёапря ёапря №ж 09");
    EXPECT_EQ(qv::FoldCase("\xD0"), "\xD0");  // a lead byte alone stays
    // Long runs of ASCII, next to the letters around A-Z.
    const std::string ascii = "THE QUICK BROWN FOX @[`{ JUMPS OVER ZZ AA Жaaaaaaaaaaaaaa";
    EXPECT_EQ(qv::FoldCase(ascii), Folded(ascii));
    EXPECT_EQ(qv::FoldCase(ascii).substr(0, 26), "the quick brown fox @[`{ j");
}

TEST(Find, AgreesWithStringFindOnRandomListsAndEdits) {
    static const std::vector<std::string> inserts = {
        "x", "ПРИВЕТ", "привет", "Ёлка", "ёЛКА", "À la", "h", "/", "1", "09", "\n",
        "a\nb", "http://h/", ".JPG", "ж\nЖ", "@@", "##", ""};
    static const std::vector<std::string> fixed = {".jpg", "http", "0", "9", "@", "Ж", "жж",
                                                   "10",   "001",  "zq", "h/", "ab", "Ё", "P"};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const qv::Plan plan = qvtest::RandomPlan(rng, 30);
        const qv::ListModel list(plan);
        std::string bytes;
        list.read(0, list.size(), bytes);
        Lines m = Split(bytes);
        Document doc;
        doc.open(list);
        // Round 0 searches the untouched list. The later five edits pile up on one another, so the
        // document becomes ever more of a mix of generated and typed text.
        for (int edit = 0; edit <= 5; ++edit) {
            TextPos a{0, 0}, b{0, 0};
            if (edit > 0) {
                // An insertion, a removal or a replacement somewhere.
                a = {rng() % m.size(), 0};
                a.column = rng() % (m[a.line].size() + 1);
                b = a;
                if (rng() % 2) {
                    b.line = std::min<uint64_t>(m.size() - 1, a.line + rng() % 3);
                    b.column = rng() % (m[b.line].size() + 1);
                    // Only possible when both places are on one line, since b's line is never
                    // before a's.
                    if (b < a) std::swap(a, b);
                }
                const std::string text = inserts[rng() % inserts.size()];
                doc.replace(a, b, text);
                Replace(m, a, b, text);
                b = a;
                const Lines t = Split(text);
                b = t.size() == 1 ? TextPos{a.line, a.column + t[0].size()}
                                  : TextPos{a.line + t.size() - 1, t.back().size()};
            }
            ASSERT_EQ(doc.lineCount(), m.size());
            std::vector<std::string> needles = {NeedleAround(m, a, rng), NeedleAround(m, b, rng),
                                                fixed[rng() % fixed.size()]};
            const uint64_t l = rng() % m.size();
            needles.push_back(NeedleAround(m, {l, rng() % (m[l].size() + 1)}, rng));
            for (const std::string& n : needles) {
                const bool matchCase = rng() % 2;
                // Capitals are mixed in only when case is ignored; with case matched, they could
                // turn a needle known to occur into one that does not.
                Agree(doc, m, matchCase ? n : Shouted(n, rng), matchCase, rng);
            }
        }
    }
}

// A range pattern's list is searched as it streams, edits and all.
TEST(Find, FindsInAPatternsList) {
    Document doc;
    doc.open(qv::ListModel::OfPattern("http://h/[98-103]/{ab,,Ж}/[=1*3-300]x[y-ab]", "\r\n"));
    Lines m;
    for (uint64_t i = 0; i < doc.listLines(); ++i) m.push_back(doc.lineBytes(i));
    // The list ends with a break, so the document has one more, empty line after it.
    m.push_back("");
    // Six numbers, three alternatives and four endings (y, z, aa, ab), plus the empty last line.
    // The bracket with the formula adds no factor: it follows the first number, as 98*3-300 = -6
    // in the first line shows.
    ASSERT_EQ(m.size(), 6u * 3 * 4 + 1);
    EXPECT_EQ(m[0], "http://h/98/ab/-6xy");
    const auto edit = [&](TextPos a, TextPos b, const std::string& text) {
        doc.replace(a, b, text);
        Replace(m, a, b, text);
    };
    edit({5, 3}, {5, 3}, "x-1Ab");
    edit({40, 0}, {41, 12}, "ж\n");
    std::mt19937 rng(3);
    // The needle ending in a carriage return must find nothing, although the list's breaks contain
    // one.
    for (const char* needle : {"/-", "ab", "AB", "x-1", "ж", "xz\r", "101/", "9x"}) {
        Agree(doc, m, needle, true, rng);
        Agree(doc, m, needle, false, rng);
    }
}

// The list's shape answers for lines of every length, and for needles that
// take digits of both counters.
TEST(Find, TheListsShapeAnswersForAnyLength) {
    qv::Plan plan;
    plan.url = "http://h/img_@.jpg";
    plan.c1 = {1, 100000000, 1, 1, "@"};
    Document doc;
    doc.open(qv::ListModel(plan));
    struct Case {
        const char* needle;
        uint64_t count;
        TextPos first, last;
    };
    const Case cases[] = {
        {".jpg", 100000000, {0, 14}, {99999999, 22}},
        {"IMG_100000000.JPG", 1, {99999999, 9}, {99999999, 9}},
        // 99999, 999990 to 999999, and so on.
        {"img_99999", 1 + 10 + 100 + 1000, {99998, 9}, {99999998, 9}},
        {"0.j", 10000000, {9, 14}, {99999999, 21}},
        {"1", 0, {0, 0}, {0, 0}},  // counted below
        {"img_0", 0, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        const TextFind f = FindIn(doc, c.needle, false);
        EXPECT_TRUE(f.usesStructure());
        const uint64_t n = CountOf(f);
        if (std::string(c.needle) == "1") {
            // Each value's digits that are 1, over 1 to 10^8.
            uint64_t ones = 0;
            // For each decimal place, `high` counts the full cycles above it, and `cur` and `low`
            // settle the unfinished one. The places from units to ten millions give 10,000,000
            // ones each and the top place gives 1, so the sum is 80,000,001.
            for (uint64_t p = 1; p <= 100000000; p *= 10) {
                const uint64_t high = 100000000 / (p * 10), cur = (100000000 / p) % 10,
                               low = 100000000 % p;
                ones += high * p + (cur > 1 ? p : cur == 1 ? low + 1 : 0);
            }
            EXPECT_EQ(n, ones);
            continue;
        }
        EXPECT_EQ(n, c.count);
        if (c.count == 0) {
            EXPECT_FALSE(f.next({0, 0}).has_value());
            continue;
        }
        EXPECT_EQ(f.next({0, 0})->from, c.first);
        EXPECT_EQ(f.previous({doc.lineCount(), 0})->from, c.last);
    }
    // Two counters, the hit across both places and the fixed text between.
    plan.url = "http://h/@/#.jpg";
    // The first counter goes up in threes, padded to four digits; the second goes up in sevens
    // without padding. A hit therefore needs a first value ending in 0 and a second one starting
    // with 12.
    plan.c1 = {0, 9999, 3, 4, "@"};
    plan.c2 = {5, 20005, 7, -1, "#"};
    plan.second_on = true;
    doc.open(qv::ListModel(plan));
    const qv::ListModel& list = doc.list();
    const TextFind f = FindIn(doc, "0/12", true);
    EXPECT_TRUE(f.usesStructure());
    uint64_t want = 0;
    std::optional<TextPos> first;
    for (int64_t v1 = 0; v1 <= 9999; v1 += 3) {
        if (v1 % 10 != 0) continue;
        for (int64_t v2 = 5, j = 0; v2 <= 20005; v2 += 7, ++j) {
            if (std::to_string(v2).rfind("12", 0) != 0) continue;
            ++want;
            if (!first) first = TextPos{static_cast<uint64_t>(v1 / 3) * list.rowLines() + static_cast<uint64_t>(j), 12};
        }
    }
    EXPECT_EQ(CountOf(f), want);
    EXPECT_EQ(f.next({0, 0})->from, *first);
    // Nearly 10^12 lines: values 1 to 999,999 of each, 111,111 of which start
    // with a 1 (or a 9), 100,000 end in a 9. "/1" is before either.
    plan.url = "http://h/@/#";
    plan.c1 = {1, 999999, 1, 1, "@"};
    plan.c2 = {1, 999999, 1, 1, "#"};
    doc.open(qv::ListModel(plan));
    // Numbers of one to six digits starting with a 1 come to 1 + 10 + 100 + 1000 + 10000 + 100000
    // = 111111. Each such value of either counter meets all 999999 values of the other, hence the
    // factor of two.
    EXPECT_EQ(CountOf(FindIn(doc, "/1", true)), 2 * uint64_t{999999} * 111111);
    const TextFind nines = FindIn(doc, "9/9", true);
    EXPECT_EQ(CountOf(nines), uint64_t{100000} * 111111);
    // The last: 999999/999999, the one before it 999999/999998's 9/9.
    EXPECT_EQ(nines.previous({doc.lineCount(), 0})->from, (TextPos{999999ull * 999999 - 1, 14}));
    // Starting exactly on a hit must give the one before it, not the same hit again.
    EXPECT_EQ(nines.previous({999999ull * 999999 - 1, 14})->from,
              (TextPos{999999ull * 999999 - 2, 14}));
}

TEST(Find, ANeedleWithABreakOrNoneFindsNothing) {
    Document doc;
    OpenList(doc, "http://h/@", 30);
    for (const char* n : {"", "h/1\r\n", "\nh", "\r"}) {
        const TextFind f = FindIn(doc, n, true);
        EXPECT_FALSE(f.valid());
        EXPECT_EQ(CountOf(f), 0u);
        EXPECT_FALSE(f.next({0, 0}).has_value());
        EXPECT_FALSE(f.previous({30, 0}).has_value());
    }
    // A find made without any text or needle must also answer, with no hit.
    const TextFind none;
    EXPECT_FALSE(none.next({0, 0}).has_value());
}

// A snapshot's find keeps the text it was taken of, while the document is
// edited on.
TEST(Find, TheSnapshotStaysWhileTheDocumentChanges) {
    Document doc;
    OpenList(doc, "http://h/@", 30);
    doc.replace({3, 0}, {3, 0}, "Жук ");
    // Has to be taken before the edits below: they add thousands of further matches and then empty
    // the document, and the find must see neither.
    const TextFind f = FindIn(doc, "жук", false);
    for (int k = 0; k < 2000; ++k) doc.replace({0, 0}, {0, 0}, "жук жук жук жук жук жук ");
    doc.replace({0, 0}, {doc.lineCount(), 0}, "");
    EXPECT_EQ(CountOf(f), 1u);
    EXPECT_EQ(f.next({0, 0})->from, (TextPos{3, 0}));
}

// Waits until `ready` holds or `seconds` pass (a hang, not a speed); whether
// it holds.
template <class F>
bool WaitUntil(F ready, int seconds) {
    const auto start = std::chrono::steady_clock::now();
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // time limit.
    while (!ready()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A list of 10^12 lines the shape cannot answer for (the needle takes digits
// of two places of one counter): every byte streamed, for hours were it not
// stopped; the count grows as it goes.
TEST(Find, TheWorkerCountsAsItGoesAndStopsAtOnce) {
    qv::Plan plan;
    plan.url = "http://h/@/@/#";
    plan.c1 = {0, 99999999, 1, 8, "@"};
    plan.c2 = {0, 9999, 1, 1, "#"};
    plan.second_on = true;
    Document doc;
    doc.open(qv::ListModel(plan));
    const TextFind f = FindIn(doc, "1/0", true);
    ASSERT_FALSE(f.usesStructure());
    {
        // Declared before the task, so it is destroyed after it, and the callback that refers to
        // it never outlives it.
        std::atomic<int> done{0};
        FindTask task(f, FindTask::Kind::Count, {}, [&] { ++done; });
        ASSERT_TRUE(WaitUntil([&] { return task.counted() > 0; }, 60));
        const uint64_t early = task.counted();
        EXPECT_FALSE(task.finished());
        // A second, higher reading shows that the count is published repeatedly during the run,
        // not just once.
        ASSERT_TRUE(WaitUntil([&] { return task.counted() > early; }, 60));
        task.stop();
        // Waits for both signals, as the test assumes no order between the finished flag and the
        // callback.
        ASSERT_TRUE(WaitUntil([&] { return task.finished() && done == 1; }, 10));
        EXPECT_TRUE(task.stopped());
    }
    // A task let go while it runs stops in its destructor.
    for (const FindTask::Kind kind : {FindTask::Kind::Count, FindTask::Kind::Previous}) {
        std::atomic<bool> gone{false};
        std::thread letGo([&] {
            {
                FindTask task(f, kind, {doc.lineCount(), 0});
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Set only once the inner scope has closed, so the wait below measures how long the
            // task's destructor takes.
            gone = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return gone.load(); }, 10));
        letGo.join();
    }
}

// A pattern's file of values changed since its list was made ends the
// worker's search as a stop, never the program.
TEST(Find, TheWorkerStopsWhereAPatternsFileChanged) {
    qvtest::TempDir dir;
    const std::string names = dir.path() + "/names.txt";
    qvtest::WriteText(names, "one\ntwo\nthree\n");
    Document doc;
    doc.open(qv::ListModel::OfPattern("h/[<" + names + "]/[1-2]", "\r\n"));
    // Rewritten after the list was made and before the search starts, with values of other
    // lengths. The needle is in neither version, so the search cannot end early on a hit.
    qvtest::WriteText(names, "a\nlonger one\nb\n");
    const TextFind f = FindIn(doc, "zzz", true);
    for (const FindTask::Kind kind : {FindTask::Kind::Count, FindTask::Kind::Next}) {
        std::atomic<int> done{0};
        FindTask task(f, kind, {}, [&] { ++done; });
        ASSERT_TRUE(WaitUntil([&] { return task.finished() && done == 1; }, 10));
        EXPECT_TRUE(task.stopped());
        EXPECT_FALSE(task.hit());
    }
}

TEST(Find, TheWorkerFindsAndCountsWhole) {
    Document doc;
    OpenList(doc, "http://h/@-@", 300);
    doc.replace({10, 5}, {10, 5}, "1-1");
    const TextFind f = FindIn(doc, "1-1", true);
    Lines m;
    for (uint64_t l = 0; l < doc.lineCount(); ++l) m.push_back(doc.lineBytes(l));
    const std::vector<TextPos> hits = Hits(m, "1-1", true);
    ASSERT_GT(hits.size(), 3u);
    std::atomic<int> done{0};
    FindTask count(f, FindTask::Kind::Count, {}, [&] { ++done; });
    // Starts one column past hits[1], so next must give hits[2] on the same line, while the task
    // below starts exactly on hits[1] and must go back to hits[0]. All three tasks share one find
    // and may run at the same time.
    FindTask next(f, FindTask::Kind::Next, {hits[1].line, hits[1].column + 1});
    FindTask prev(f, FindTask::Kind::Previous, hits[1]);
    ASSERT_TRUE(WaitUntil(
        [&] { return count.finished() && next.finished() && prev.finished() && done == 1; }, 60));
    EXPECT_FALSE(count.stopped());
    EXPECT_EQ(count.counted(), hits.size());
    ASSERT_TRUE(next.hit().has_value());
    EXPECT_EQ(next.hit()->from, hits[2]);
    ASSERT_TRUE(prev.hit().has_value());
    EXPECT_EQ(prev.hit()->from, hits[0]);
    EXPECT_EQ(done, 1);
}

}  // namespace
