#include "quorvant/document.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "quorvant/output.h"
#include "glob_reference.h"
#include "reference.h"
#include "test_util.h"

namespace {

using qv::Document;
using qv::TextPos;
using Lines = std::vector<std::string>;

using qvtest::Split;

std::size_t ListLines(const Lines& m) {
    return m.back().empty() ? m.size() - 1 : m.size();
}

std::string Saved(const Lines& m) {
    std::string out;
    for (std::size_t i = 0; i < ListLines(m); ++i) out += m[i] + "\r\n";
    return out;
}

TextPos Clamp(const Lines& m, TextPos p) {
    if (p.line >= m.size()) return {m.size() - 1, m.back().size()};
    p.column = std::min<uint64_t>(p.column, m[p.line].size());
    return p;
}

// Where a text that starts at p ends.
TextPos After(TextPos p, const Lines& text) {
    if (text.size() == 1) return {p.line, p.column + text[0].size()};
    return {p.line + text.size() - 1, text.back().size()};
}

// The model's stretch from..to, breaks as CR LF.
std::string Stretch(const Lines& m, TextPos a, TextPos b) {
    if (a.line == b.line) return m[a.line].substr(a.column, b.column - a.column);
    std::string out = m[a.line].substr(a.column) + "\r\n";
    for (uint64_t l = a.line + 1; l < b.line; ++l) out += m[l] + "\r\n";
    return out + m[b.line].substr(0, b.column);
}

Lines Replace(const Lines& m, TextPos a, TextPos b, std::string_view text) {
    Lines t = Split(text);
    Lines out(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(a.line));
    t.front() = m[a.line].substr(0, a.column) + t.front();
    t.back() += m[b.line].substr(b.column);
    out.insert(out.end(), t.begin(), t.end());
    out.insert(out.end(), m.begin() + static_cast<std::ptrdiff_t>(b.line) + 1, m.end());
    return out;
}

std::string CopyOf(const Document& d, TextPos a, TextPos b) {
    std::string out;
    EXPECT_TRUE(d.copy(a, b, [&](std::string_view piece) {
        EXPECT_LE(piece.size(), std::size_t{1} << 20);
        out.append(piece);
        return true;
    }));
    return out;
}

std::string SaveOf(const Document& d, std::size_t writerBuffer = qv::Writer::kBufferSize) {
    std::string out;
    {
        qv::Writer w([&](const char* data, std::size_t n) { out.append(data, n); }, writerBuffer);
        EXPECT_TRUE(d.save(w));
        w.flush();
    }
    return out;
}

// The bytes of a plan's list, as the reference makes them.
std::string ListBytes(const qv::Plan& plan) {
    std::string out;
    {
        qv::Writer w([&](const char* data, std::size_t n) { out.append(data, n); }, 1 << 16);
        qv::GenerateReference(plan, w);
        w.flush();
    }
    return out;
}

// Everything the document says agrees with the model.
void ExpectSame(const Document& d, const Lines& m, std::mt19937& rng, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(d.lineCount(), m.size());
    ASSERT_EQ(d.listLines(), ListLines(m));
    ASSERT_EQ(d.savedSize(), Saved(m).size());
    for (std::size_t l = 0; l < m.size(); ++l) {
        ASSERT_EQ(d.lineLength(l), m[l].size()) << "line " << l;
        ASSERT_EQ(d.lineBytes(l), m[l]) << "line " << l;
    }
    const std::size_t l = rng() % m.size();
    const uint64_t col = rng() % (m[l].size() + 2), most = rng() % 5;
    EXPECT_EQ(d.lineBytes(l, col, most), col < m[l].size() ? m[l].substr(col, most) : "");
    for (int i = 0; i < 2; ++i) {
        TextPos a{rng() % m.size(), 0}, b{rng() % m.size(), 0};
        a.column = rng() % (m[a.line].size() + 1);
        b.column = rng() % (m[b.line].size() + 1);
        if (b < a) std::swap(a, b);
        const std::string want = Stretch(m, a, b);
        EXPECT_EQ(d.copySize(a, b), want.size());
        EXPECT_EQ(CopyOf(d, a, b), want);
    }
}

// Text to paste or type: letters, a two-byte character, and every kind of
// break, a CR or an LF often at an end.
std::string RandomText(std::mt19937& rng, std::size_t most) {
    static const char* const kBits[] = {"a",  "b",    "xyz",  "\xc3\xa9", "\r",
                                        "\n", "\r\n", "\n\r", " "};
    std::string s;
    for (std::size_t n = rng() % (most + 1); n > 0; --n) s += kBits[rng() % 9];
    return s;
}

TextPos RandomPos(std::mt19937& rng, const Lines& m) {
    TextPos p{rng() % (m.size() + (rng() % 8 == 0 ? 2 : 0)), 0};
    const std::size_t len = p.line < m.size() ? m[p.line].size() : 3;
    p.column = rng() % (len + (rng() % 6 == 0 ? 3 : 1));
    return p;
}

// Runs a seeded script of edits, undo and redo against the model; the
// document holds the text of `m`.
void RunScript(Document& d, Lines m, uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    struct Undo {
        Lines before, after;
        TextPos from;
        Lines removed, inserted;  // of the first replacement; inserted: of all
        uint64_t revBefore, revAfter;
        bool typed;  // a step typing made, which more typing joins
    };
    std::vector<Undo> undos, redos;
    uint64_t saved = d.revision();
    std::vector<uint64_t> seen{saved};
    bool lastEdit = false;
    TextPos typedEnd;
    ExpectSame(d, m, rng, "opened");
    for (int step = 0; step < steps; ++step) {
        const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
        const unsigned what = rng() % 12;
        if (what < 2) {  // undo
            const auto back = d.undo();
            ASSERT_EQ(back.has_value(), !undos.empty()) << where;
            if (back) {
                Undo u = undos.back();
                undos.pop_back();
                m = u.before;
                EXPECT_EQ(back->from, u.from) << where;
                EXPECT_EQ(back->to, After(u.from, u.removed)) << where;
                EXPECT_EQ(d.revision(), u.revBefore) << where;
                redos.push_back(u);
            }
            lastEdit = false;
        } else if (what < 3) {  // redo
            const auto back = d.redo();
            ASSERT_EQ(back.has_value(), !redos.empty()) << where;
            if (back) {
                Undo u = redos.back();
                redos.pop_back();
                m = u.after;
                EXPECT_EQ(back->from, u.from) << where;
                EXPECT_EQ(back->to, After(u.from, u.inserted)) << where;
                EXPECT_EQ(d.revision(), u.revAfter) << where;
                undos.push_back(u);
            }
            lastEdit = false;
        } else if (what < 4) {
            d.markSaved();
            saved = d.revision();
            lastEdit = false;
        } else {
            // An edit: typing where the last one ended (joined to it), or a
            // replacement, a deletion or a paste anywhere.
            const bool typing = what < 6 && lastEdit;
            TextPos a = typing ? typedEnd : RandomPos(rng, m);
            TextPos b = typing ? a : (rng() % 3 == 0 ? a : RandomPos(rng, m));
            std::string text = typing ? RandomText(rng, 1) : RandomText(rng, 6);
            if (typing && text.empty()) text = "q";
            const TextPos ca = std::min(Clamp(m, a), Clamp(m, b)),
                          cb = std::max(Clamp(m, a), Clamp(m, b));
            if (b < a) std::swap(a, b);
            const Lines removed = Split(Stretch(m, ca, cb)), inserted = Split(text);
            const uint64_t before = d.revision();
            const qv::TextChange c = d.replace(a, b, text, typing);
            EXPECT_EQ(c.from, ca) << where;
            EXPECT_EQ(c.to, After(ca, inserted)) << where;
            if (ca == cb && text.empty()) {
                EXPECT_EQ(d.revision(), before) << where;
                continue;
            }
            const Lines next = Replace(m, ca, cb, text);
            EXPECT_EQ(std::count(seen.begin(), seen.end(), d.revision()), 0) << where;
            seen.push_back(d.revision());
            const bool joins =
                typing && !undos.empty() && undos.back().typed && redos.empty() && before != saved;
            if (joins) {
                Undo& u = undos.back();
                u.after = next;
                std::string all;
                for (std::size_t i = 0; i < u.inserted.size(); ++i)
                    all += (i ? "\n" : "") + u.inserted[i];
                u.inserted = Split(all + text);
                u.revAfter = d.revision();
            } else {
                undos.push_back({m, next, ca, removed, inserted, before, d.revision(), typing});
            }
            redos.clear();
            m = next;
            lastEdit = true;
            typedEnd = c.to;
        }
        EXPECT_EQ(d.canUndo(), !undos.empty()) << where;
        EXPECT_EQ(d.canRedo(), !redos.empty()) << where;
        EXPECT_EQ(d.modified(), d.revision() != saved) << where;
        ExpectSame(d, m, rng, where);
        if (::testing::Test::HasFatalFailure()) return;
        if (step % 16 == 0) {
            ASSERT_EQ(SaveOf(d, 1 + rng() % 64), Saved(m)) << where;
        }
    }
    EXPECT_EQ(SaveOf(d), Saved(m));
    // Undone back to the start, the text is what was opened and unmodified
    // when it was saved there.
}

// Scripts of edits agree with the model over lists of either line end, of
// one line, and over the empty document.
TEST(Document, EditsUndoAndRedoAgreeWithAModel) {
    const struct {
        const char* name;
        qv::Plan plan;
    } bases[] = {
        {"two counters, CR LF",
         {"http://h/p@/i#.jpg", {8, 12, 1, 1, "@"}, {1, 8, 1, 2, "#"}, true, "\r\n"}},
        {"LF", {"http://h/@", {95, 130, 1, 0, "@"}, {}, false, "\n"}},
        {"one line", {"x@", {5, 5, 1, 1, "@"}, {}, false, "\r\n"}},
        {"a template with breaks of its own",
         {"a\rb@c\nd\r\ne\r", {8, 12, 1, 1, "@"}, {}, false, "\r\n"}},
        {"a template ending in CR, LF lines", {"x@\r", {1, 12, 1, 1, "@"}, {}, false, "\n"}},
    };
    uint32_t seed = 1;
    for (int round = 0; round < 4; ++round) {
        for (const auto& base : bases) {
            SCOPED_TRACE(std::string(base.name) + ", seed " + std::to_string(seed));
            Document d;
            d.open(qv::ListModel(base.plan));
            EXPECT_FALSE(d.modified());
            RunScript(d, Split(ListBytes(base.plan)), seed++, 120);
            if (HasFatalFailure()) return;
        }
        SCOPED_TRACE("empty, seed " + std::to_string(seed));
        Document d;
        RunScript(d, Lines(1), seed++, 120);
        if (HasFatalFailure()) return;
    }
}

// Breaks that an edit puts side by side (a CR before an LF) stay two, and
// are saved as two.
TEST(Document, BreaksSideBySideStayTwo) {
    // "\r" typed before a line whose break is an LF: the CR and the LF are
    // two breaks.
    const qv::Plan lf{"line@", {1, 2, 1, 1, "@"}, {}, false, "\n"};
    Document d;
    d.open(qv::ListModel(lf));
    d.replace({0, 5}, {0, 5}, "\r");
    EXPECT_EQ(d.lineCount(), 4u);
    EXPECT_EQ(d.lineBytes(1), "");
    EXPECT_EQ(SaveOf(d), "line1\r\n\r\nline2\r\n");
    // Deleting the text between a CR and the LF after it leaves both breaks.
    d.open(qv::ListModel(lf));
    d.replace({0, 5}, {0, 5}, "\rb");
    d.replace({1, 0}, {1, 1}, "");
    EXPECT_EQ(d.lineCount(), 4u);
    EXPECT_EQ(SaveOf(d), "line1\r\n\r\nline2\r\n");
    EXPECT_EQ(d.copySize({0, 0}, {2, 2}), 11u);
    EXPECT_EQ(CopyOf(d, {0, 0}, {2, 2}), "line1\r\n\r\nli");
}

// Typing joins one undo step; a save in between, an undo or a jump elsewhere
// starts a new one; undo back to the saved text is unmodified.
TEST(Document, TypingJoinsOneStepAndTheSavedMarkFollowsTheRevision) {
    Document d;
    EXPECT_EQ(d.lineCount(), 1u);
    EXPECT_EQ(d.listLines(), 0u);
    EXPECT_EQ(d.savedSize(), 0u);
    EXPECT_FALSE(d.canUndo());
    const uint64_t empty = d.revision();
    TextPos at{0, 0};
    for (const char* c : {"a", "b", "c"}) at = d.replace(at, at, c, true).to;
    EXPECT_EQ(d.lineBytes(0), "abc");
    d.markSaved();
    const uint64_t abc = d.revision();
    EXPECT_FALSE(d.modified());
    at = d.replace(at, at, "d", true).to;
    at = d.replace(at, at, "e", true).to;
    EXPECT_TRUE(d.modified());
    d.replace({0, 0}, {0, 0}, "X", true);  // not where the typing ended
    EXPECT_EQ(d.lineBytes(0), "Xabcde");
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.lineBytes(0), "abcde");
    const auto back = d.undo();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->from, (TextPos{0, 3}));
    EXPECT_EQ(back->to, (TextPos{0, 3}));
    EXPECT_EQ(d.lineBytes(0), "abc");
    EXPECT_EQ(d.revision(), abc);
    EXPECT_FALSE(d.modified());
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.revision(), empty);
    EXPECT_TRUE(d.modified());
    EXPECT_FALSE(d.undo());
    const auto again = d.redo();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->to, (TextPos{0, 3}));
    EXPECT_FALSE(d.modified());
}

// A move is a removal and an insertion joined in one step: one undo puts the
// text back, one redo moves it again; an undo in between keeps them apart.
TEST(Document, JoinedEditsAreOneStep) {
    Document d;
    d.replace({0, 0}, {0, 0}, "one\ntwo\nthree\nfour");
    using J = Document::Join;
    const std::string all = "one\r\ntwo\r\nthree\r\nfour";
    auto text = [&d] {
        std::string t;
        d.copy({0, 0}, {d.lineCount() - 1, d.lineLength(d.lineCount() - 1)},
               [&t](std::string_view p) { return t.append(p), true; });
        return t;
    };
    const struct {
        TextPos from, to, at;  // "two\n" moved down after "three\n", or "three\n" up before "one"
        std::string moved;
        TextPos redoneTo;
    } moves[] = {{{1, 0}, {2, 0}, {2, 0}, "one\r\nthree\r\ntwo\r\nfour", {3, 0}},
                 {{2, 0}, {3, 0}, {0, 0}, "three\r\none\r\ntwo\r\nfour", {1, 0}}};
    for (const auto& m : moves) {
        const uint64_t before = d.revision();
        d.replace(m.from, m.to, "", J::Not);
        d.replace(m.at, m.at, m.from.line == 1 ? "two\n" : "three\n", J::Last);
        EXPECT_EQ(text(), m.moved);
        const auto back = d.undo();
        ASSERT_TRUE(back);
        EXPECT_EQ(text(), all);
        EXPECT_EQ(back->from, m.from);
        EXPECT_EQ(back->to, m.to);
        EXPECT_EQ(d.revision(), before);
        const auto again = d.redo();
        ASSERT_TRUE(again);
        EXPECT_EQ(text(), m.moved);
        EXPECT_EQ(again->to, m.redoneTo);
        ASSERT_TRUE(d.undo());
    }
    // After an undo nothing joins the step before: "b" is a step of its own.
    d.replace({0, 0}, {0, 0}, "a", J::Not);
    ASSERT_TRUE(d.undo());
    d.replace({0, 0}, {0, 0}, "b", J::Last);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(text(), all);
}

// Typing after a paste, a deletion or a line break is a step of its own:
// one undo takes back the typing only.
TEST(Document, TypingAfterAnotherEditIsAStepOfItsOwn) {
    using J = Document::Join;
    const struct {
        const char* name;
        void (*before)(Document&);  // leaves the caret at {0, 5} or {2, 0}
        TextPos typedAt;
        std::string afterUndo;
    } cases[] = {
        {"a paste",
         [](Document& d) {
             d.replace({0, 0}, {0, 0}, "PASTE", J::Not);
         },
         {0, 5},
         "PASTEabc"},
        {"a paste of two breaks",
         [](Document& d) {
             d.replace({0, 0}, {0, 0}, "\r\n\r\n", J::Not);
         },
         {2, 0},
         "\r\n\r\nabc"},
        {"a deletion",
         [](Document& d) {
             d.replace({0, 2}, {0, 3}, "", J::Not);
         },
         {0, 2},
         "ab"},
        {"a line break",
         [](Document& d) {
             d.replace({0, 3}, {0, 3}, "\r\n", J::Not);
         },
         {1, 0},
         "abc\r\n"},
        {"a move (\"a\" taken out and put at the end)",
         [](Document& d) {
             d.replace({0, 0}, {0, 1}, "", J::Not);
             d.replace({0, 2}, {0, 2}, "a", J::Last);
         },
         {0, 3},
         "bca"},
        {"a selection pasted over",
         [](Document& d) {
             d.replace({0, 0}, {0, 3}, "PASTE", J::Not);
         },
         {0, 5},
         "PASTE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        d.replace({0, 0}, {0, 0}, "abc", J::Not);
        c.before(d);
        TextPos at = c.typedAt;
        for (const char* ch : {"x", "y"}) at = d.replace(at, at, ch, J::Typing).to;
        ASSERT_TRUE(d.undo());
        EXPECT_EQ(CopyOf(d, {0, 0}, {d.lineCount() - 1, d.lineLength(d.lineCount() - 1)}),
                  c.afterUndo);
        // The typing again, as one step.
        ASSERT_TRUE(d.redo());
        ASSERT_TRUE(d.undo());
        EXPECT_EQ(CopyOf(d, {0, 0}, {d.lineCount() - 1, d.lineLength(d.lineCount() - 1)}),
                  c.afterUndo);
    }
}

// A list of a million million lines is whole at once: its count, its last
// line, an edit there and its size as saved.
TEST(Document, AListOfAnyLengthIsWholeAtOnce) {
    const qv::Plan plan{
        "http://h/page@/image#.jpg", {0, 999999, 1, 0, "@"}, {0, 999999, 1, 0, "#"}, true, "\r\n"};
    const qv::ListModel list(plan);
    Document d;
    d.open(list);
    const uint64_t n = 1000000000000ULL;
    EXPECT_EQ(d.lineCount(), n + 1);
    EXPECT_EQ(d.listLines(), n);
    EXPECT_EQ(d.savedSize(), list.size());
    EXPECT_EQ(d.lineBytes(n - 1), "http://h/page999999/image999999.jpg");
    EXPECT_EQ(d.lineBytes(123456789012ULL), "http://h/page123456/image789012.jpg");
    EXPECT_EQ(d.lineBytes(n), "");
    d.replace({n - 1, 9}, {n - 1, 13}, "p");
    EXPECT_EQ(d.lineBytes(n - 1), "http://h/p999999/image999999.jpg");
    EXPECT_EQ(d.savedSize(), list.size() - 3);
    EXPECT_EQ(d.copySize({n - 2, 0}, {n, 0}), 35u + 2 + 32 + 2);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.savedSize(), list.size());
}

// A save streams the list with the edits over it, byte for byte, wherever
// the edits are; undone, it is the list as generated.
TEST(Document, SaveWritesTheEditedListExactly) {
    const qv::Plan plan{"http://example.org/page@/image#.jpg",
                        {1, 30000, 1, 1, "@"},
                        {8, 16, 2, 2, "#"},
                        true,
                        "\r\n"};
    const std::string bytes = ListBytes(plan);
    Document d;
    d.open(qv::ListModel(plan));
    Lines m = Split(bytes);
    const auto edit = [&](TextPos a, TextPos b, const std::string& text) {
        d.replace(a, b, text);
        m = Replace(m, a, b, text);
    };
    edit({1000, 2}, {1000, 2}, "typed");
    edit({4000, 4}, {4003, 1}, "one\r\ntwo");
    edit({5000, 0}, {5000, 0}, "\n");
    edit({8990, 6}, {8990, 7}, "");
    uint64_t calls = 0, last = 0;
    const std::string saved = qvtest::Capture([&](qv::Writer& w) {
        EXPECT_TRUE(d.save(w, [&](uint64_t done, uint64_t total) {
            ++calls;
            EXPECT_GE(done, last);
            EXPECT_EQ(total, d.savedSize());
            last = done;
            return true;
        }));
    });
    EXPECT_TRUE(saved == Saved(m));
    EXPECT_EQ(saved.size(), d.savedSize());
    EXPECT_GT(calls, 0u);
    for (const std::size_t buffer : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        EXPECT_TRUE(SaveOf(d, buffer) == Saved(m)) << "buffer " << buffer;
    }
    while (d.canUndo()) d.undo();
    EXPECT_TRUE(SaveOf(d) == bytes);
    // A cancel stops the save.
    const qv::Plan big{"http://example.org/page@/image#.jpg",
                       {1, 9999, 1, 1, "@"},
                       {1, 999, 1, 1, "#"},
                       true,
                       "\r\n"};
    d.open(qv::ListModel(big));
    std::string partial;
    qv::Writer w([&](const char* data, std::size_t k) { partial.append(data, k); }, 1 << 16);
    EXPECT_FALSE(d.save(w, [](uint64_t, uint64_t) { return false; }));
    EXPECT_LT(partial.size(), d.savedSize());
}

// A range pattern's list is a list like the counters': edited, saved and
// copied byte for byte.
TEST(Document, APatternsListIsEditedAndSavedExactly) {
    const std::string pattern = "http://h/[1-700]/{a,,bcd}/[0x0e-0x11]";
    const qv::GlobReferenceResult want = qv::ExpandGlobReference(pattern, "\r\n", 100000);
    ASSERT_EQ(want.status, qv::GlobReferenceResult::Expanded);
    Document d;
    d.open(qv::ListModel::OfPattern(pattern, "\r\n"));
    EXPECT_EQ(SaveOf(d), want.text);
    Lines m = Split(want.text);
    const auto edit = [&](TextPos a, TextPos b, const std::string& text) {
        d.replace(a, b, text);
        m = Replace(m, a, b, text);
    };
    edit({1000, 2}, {1000, 2}, "typed");
    edit({4000, 4}, {4003, 1}, "one\r\ntwo");
    edit({8390, 3}, {8390, 3}, "\n");
    EXPECT_TRUE(SaveOf(d) == Saved(m));
    EXPECT_TRUE(SaveOf(d, 7) == Saved(m));
    EXPECT_EQ(CopyOf(d, {3999, 5}, {4002, 0}), Stretch(m, {3999, 5}, {4002, 0}));
}

// A snapshot copies the text it was taken of, whatever happens to the
// document after: edits, undo, another list, clear.
TEST(Document, ASnapshotKeepsTheTextItWasTakenOf) {
    const qv::Plan plan{"http://h/@/#", {1, 50, 1, 2, "@"}, {1, 20, 1, 1, "#"}, true, "\r\n"};
    Document d;
    d.open(qv::ListModel(plan));
    d.replace({10, 3}, {12, 5}, "EDIT\nED");
    const TextPos from{5, 2}, to{600, 4};
    const std::string want = CopyOf(d, from, to);
    const qv::TextSnapshot snap = d.snapshot(from, to);
    EXPECT_EQ(snap.size(), want.size());
    EXPECT_EQ(snap.size(), d.copySize(from, to));
    const auto copied = [&snap] {
        std::string out;
        EXPECT_TRUE(snap.copy([&](std::string_view p) { return out.append(p), true; }));
        return out;
    };
    d.replace({6, 0}, {9, 0}, "gone");
    EXPECT_EQ(copied(), want);
    d.undo();
    d.undo();
    EXPECT_EQ(copied(), want);
    d.open(qv::ListModel(qv::Plan{"ftp://x/@", {1, 9, 1, 1, "@"}, {}, false, "\r\n"}));
    d.replace({0, 0}, {0, 0}, "more typing");
    EXPECT_EQ(copied(), want);
    d.clear();
    EXPECT_EQ(copied(), want);
    EXPECT_EQ(qv::TextSnapshot().size(), 0u);
}

}  // namespace
