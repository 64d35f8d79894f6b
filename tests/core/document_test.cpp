#include "quorvant/document.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document_tuning.h"
#include "quorvant/errors.h"
#include "quorvant/output.h"
#include "test_util.h"

namespace {

using qv::Document;
using qv::TextPos;
using Lines = std::vector<std::string>;

// The lines of some bytes by the rule the document follows, written the plain
// way: CR, LF and CR LF each end a line.
Lines Split(std::string_view s) {
    Lines out(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out.emplace_back();
        } else {
            out.back() += s[i];
        }
    }
    return out;
}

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
    return qvtest::Capture([&](qv::Writer& w) { EXPECT_TRUE(d.save(w)); }, writerBuffer);
}

// Sets the document's sizes for one test.
class Tune {
public:
    explicit Tune(uint64_t block, uint64_t chunkBlocks = 2, std::size_t cacheBlocks = 4,
                  uint64_t firstBytes = 0)
        : saved_(qv::detail::Tuning()) {
        qv::detail::DocumentTuning& t = qv::detail::Tuning();
        t.blockSize = block;
        t.chunkBlocks = chunkBlocks;
        t.cacheBlocks = cacheBlocks;
        t.firstBytes = firstBytes;
        t.copyAtLeast = 1;  // runs of any length copied by the system, as a long list's are
    }
    ~Tune() { qv::detail::Tuning() = saved_; }

private:
    qv::detail::DocumentTuning saved_;
};

void WaitComplete(const Document& d) {
    const auto t0 = std::chrono::steady_clock::now();
    while (!d.complete()) {
        const auto waited = std::chrono::steady_clock::now() - t0;
        ASSERT_LT(waited, std::chrono::seconds(60))
            << "still counting after " << std::chrono::duration<double>(waited).count() << " s";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
    static const char* const kBits[] = {"a", "b", "xyz", "\xc3\xa9", "\r", "\n", "\r\n", "\n\r", " "};
    std::string s;
    for (std::size_t n = rng() % (most + 1); n > 0; --n) s += kBits[rng() % 9];
    return s;
}

// A base file: lines of letters with breaks of the given kinds.
std::string RandomFile(std::mt19937& rng, std::size_t lines, const std::vector<std::string>& breaks,
                       bool finalBreak) {
    std::string s;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t len = rng() % 3 == 0 ? 0 : rng() % 12;
        for (std::size_t k = 0; k < len; ++k) s += static_cast<char>('a' + rng() % 26);
        if (i + 1 < lines || finalBreak) s += breaks[rng() % breaks.size()];
    }
    return s;
}

TextPos RandomPos(std::mt19937& rng, const Lines& m) {
    TextPos p{rng() % (m.size() + (rng() % 8 == 0 ? 2 : 0)), 0};
    const std::size_t len = p.line < m.size() ? m[p.line].size() : 3;
    p.column = rng() % (len + (rng() % 6 == 0 ? 3 : 1));
    return p;
}

// Runs a seeded script of edits, undo and redo against the model; the
// document is open on a file whose lines are `base`.
void RunScript(Document& d, Lines m, uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    struct Undo {
        Lines before, after;
        TextPos from;
        Lines removed, inserted;  // of the first replacement; inserted: of all
        uint64_t revBefore, revAfter;
    };
    std::vector<Undo> undos, redos;
    uint64_t saved = d.revision();
    std::vector<uint64_t> seen{saved};
    bool lastEdit = false, lastTyped = false;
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
            const TextPos ca = std::min(Clamp(m, a), Clamp(m, b)), cb = std::max(Clamp(m, a), Clamp(m, b));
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
            const bool joins = typing && lastTyped && !undos.empty() && redos.empty() && before != saved;
            if (joins) {
                Undo& u = undos.back();
                u.after = next;
                std::string all;
                for (std::size_t i = 0; i < u.inserted.size(); ++i) all += (i ? "\n" : "") + u.inserted[i];
                u.inserted = Split(all + text);
                u.revAfter = d.revision();
            } else {
                undos.push_back({m, next, ca, removed, inserted, before, d.revision()});
            }
            redos.clear();
            m = next;
            lastEdit = true;
            lastTyped = typing;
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

struct BaseCase {
    const char* name;
    std::vector<std::string> breaks;
    bool finalBreak;
    std::size_t lines;
};

const BaseCase kBases[] = {
    {"crlf", {"\r\n"}, true, 40},
    {"lf", {"\n"}, true, 40},
    {"lone cr", {"\r"}, true, 40},
    {"mixed", {"\r\n", "\n", "\r"}, true, 40},
    {"no final break", {"\r\n", "\n"}, false, 30},
    {"one line", {"\n"}, false, 1},
    {"empty", {"\n"}, false, 0},
    {"only breaks", {"\r", "\n", "\r\n"}, true, 25},
};

#ifdef _WIN32
// Every read of a block is a call to Wine's server there: fewer, larger.
constexpr int kRounds = 1;
constexpr uint64_t kBlocks[] = {7, 64 << 10};
#else
constexpr int kRounds = 3;
constexpr uint64_t kBlocks[] = {2, 5, 64 << 10};
#endif

// Scripts of edits agree with the model over files of every kind of break,
// with blocks so small that breaks of every kind cross a block's edge and the
// cache holds a few blocks only; the scripts start once the count is done.
TEST(Document, EditsUndoAndRedoAgreeWithAModel) {
    qvtest::TempDir dir;
    uint32_t seed = 1;
    for (const BaseCase& base : kBases) {
        for (const uint64_t block : kBlocks) {
            for (int round = 0; round < kRounds; ++round, ++seed) {
                SCOPED_TRACE(std::string(base.name) + ", block " + std::to_string(block) + ", seed " +
                             std::to_string(seed));
                std::mt19937 rng(seed);
                const std::string bytes = base.lines == 0 ? "" : RandomFile(rng, base.lines, base.breaks, base.finalBreak);
                const std::string path = dir / "base.txt";
                qvtest::WriteText(path, bytes);
                Tune tune(block, 2, 4, block);
                Document d;
                d.open(path);
                WaitComplete(d);
                EXPECT_FALSE(d.modified());
                RunScript(d, Split(bytes), seed, 120);
                EXPECT_FALSE(d.baseChanged());
                if (HasFatalFailure()) return;
            }
        }
    }
}

// A CR LF is one break wherever the blocks cut it; breaks that an edit puts
// side by side (a CR before an LF) stay two, and are saved as two.
TEST(Document, BreaksAcrossBlocksAndSideBySide) {
    qvtest::TempDir dir;
    const std::string path = dir / "edge.txt";
    struct Case {
        const char* bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"ab\r\ncd\r\n", {"ab", "cd", ""}},
        {"ab\rcd\n\r\n\r", {"ab", "cd", "", "", ""}},
        {"\n\r\r\n", {"", "", "", ""}},
        {"x\r", {"x", ""}},
        {"\r\n", {"", ""}},
    };
    for (const Case& c : cases) {
        for (uint64_t block = 1; block <= 5; ++block) {
            SCOPED_TRACE(std::string("block ") + std::to_string(block));
            qvtest::WriteText(path, c.bytes);
            Tune tune(block, 1, 4, 1);
            Document d;
            d.open(path);
            WaitComplete(d);
            ASSERT_EQ(d.lineCount(), c.lines.size()) << c.bytes;
            for (std::size_t l = 0; l < c.lines.size(); ++l) EXPECT_EQ(d.lineBytes(l), c.lines[l]);
        }
    }
    // "a\r" typed before a line whose break is an LF: the CR and the LF are
    // two breaks.
    qvtest::WriteText(path, "one\ntwo\n");
    Document d;
    d.open(path);
    WaitComplete(d);
    d.replace({0, 3}, {0, 3}, "\r");
    EXPECT_EQ(d.lineCount(), 4u);
    EXPECT_EQ(d.lineBytes(1), "");
    EXPECT_EQ(SaveOf(d), "one\r\n\r\ntwo\r\n");
    // Deleting the line between a lone CR and an LF leaves both breaks.
    qvtest::WriteText(path, "a\rb\nc");
    d.open(path);
    WaitComplete(d);
    d.replace({1, 0}, {1, 1}, "");
    EXPECT_EQ(d.lineCount(), 3u);
    EXPECT_EQ(SaveOf(d), "a\r\n\r\nc\r\n");
    EXPECT_EQ(d.copySize({0, 0}, {2, 1}), 6u);
    EXPECT_EQ(CopyOf(d, {0, 0}, {2, 1}), "a\r\n\r\nc");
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

// Typing is a step of its own after a paste, a deletion, a line break or a
// move, even where the step before it ended: one undo takes back the typing
// alone, the next one the step before.
TEST(Document, TypingAfterAnotherEditIsAStepOfItsOwn) {
    using J = Document::Join;
    const struct {
        const char* name;
        TextPos from, to;  // the edit before the typing, over "one\ntwo"
        const char* text;
        J join;
        const char* before;  // the text after it, as copied
    } cases[] = {
        {"paste", {0, 3}, {0, 3}, "PASTE", J::Not, "onePASTE\r\ntwo"},
        {"paste of breaks", {0, 3}, {0, 3}, "\r\n\r\n", J::Not, "one\r\n\r\n\r\ntwo"},
        {"delete", {0, 1}, {0, 2}, "", J::Not, "oe\r\ntwo"},
        {"backspace over a break", {0, 3}, {1, 0}, "", J::Not, "onetwo"},
        {"enter", {0, 3}, {0, 3}, "\n", J::Not, "one\r\n\r\ntwo"},
        {"replaced selection", {0, 0}, {0, 3}, "1", J::Not, "1\r\ntwo"},
        {"move", {1, 3}, {1, 3}, "ne", J::Last, "o\r\ntwone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        d.replace({0, 0}, {0, 0}, "one\ntwo");
        const auto text = [&d] { return CopyOf(d, {0, 0}, {d.lineCount() - 1, d.lineLength(d.lineCount() - 1)}); };
        if (c.join == J::Last) d.replace({0, 1}, {0, 3}, "");  // "ne" taken out, then put at the end
        TextPos at = d.replace(c.from, c.to, c.text, c.join).to;
        ASSERT_EQ(text(), c.before);
        for (const char* ch : {"x", "y"}) at = d.replace(at, at, ch, J::Typing).to;
        ASSERT_TRUE(d.undo());
        EXPECT_EQ(text(), c.before);
        ASSERT_TRUE(d.undo());
        EXPECT_EQ(text(), "one\r\ntwo");
    }
    // Found shrunk: "\r\n\r\n" pasted into an empty list, "b" typed, one undo.
    Document d;
    const TextPos end = d.replace({0, 0}, {0, 0}, "\r\n\r\n").to;
    d.replace(end, end, "b", true);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.lineCount(), 3u);
    EXPECT_EQ(d.lineBytes(2), "");
    EXPECT_TRUE(d.canUndo());
}

// A gate the worker waits at before each chunk.
class Gate {
public:
    void open(int chunks) {
        const std::lock_guard<std::mutex> hold(lock_);
        allowed_ += chunks;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> hold(lock_);
        cv_.wait(hold, [&] { return allowed_ > 0; });
        --allowed_;
        ++passed_;
    }
    int passed() {
        const std::lock_guard<std::mutex> hold(lock_);
        return passed_;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    int allowed_ = 0;
    int passed_ = 0;
};

std::string NumberedLines(std::size_t n, const char* brk) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "line " + std::to_string(i) + brk;
    return s;
}

// Lines counted so far are read and edited while the worker counts the rest;
// the count goes on after the edits and undo still finds its place.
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

TEST(Document, EditsWhileCounting) {
    qvtest::TempDir dir;
    const std::string path = dir / "long.txt";
    const std::string bytes = NumberedLines(3000, "\r\n");
    qvtest::WriteText(path, bytes);
    auto gate = std::make_shared<Gate>();
    Tune tune(64, 1, 8, 256);
    qv::detail::Tuning().beforeChunk = [gate] { gate->wait(); };
    Lines m = Split(bytes);
    auto told = std::make_shared<std::atomic<int>>(0);  // by the worker, when it has counted
    {
        Document d;
        d.whenCounted([told] { ++*told; });
        d.open(path);
        ASSERT_FALSE(d.complete());
        const uint64_t first = d.lineCount();
        ASSERT_GT(first, 10u);
        ASSERT_LT(first, 100u);
        EXPECT_EQ(d.lineBytes(3), "line 3");
        // The last line so far: the start of a line whose break is not found yet.
        const std::string partial = d.lineBytes(first - 1);
        EXPECT_EQ(partial, m[first - 1].substr(0, partial.size()));
        EXPECT_LT(partial.size(), m[first - 1].size() + 1);
        d.replace({2, 0}, {4, 4}, "two\nfour");
        m = Replace(m, {2, 0}, {4, 4}, "two\nfour");
        EXPECT_EQ(d.lineBytes(2), "two");
        EXPECT_EQ(d.lineBytes(3), "four 4");
        gate->open(20);
        const auto t0 = std::chrono::steady_clock::now();
        while (d.lineCount() < first + 100) {
            ASSERT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(d.complete());
        const uint64_t mid = d.lineCount() - 5;
        const Lines beforeCut = m;
        d.replace({mid, 2}, {mid + 1, 0}, "");
        m = Replace(m, {mid, 2}, {mid + 1, 0}, "");
        EXPECT_EQ(d.lineBytes(mid), m[mid]);
        EXPECT_EQ(d.lineBytes(mid + 1), m[mid + 1]);
        gate->open(20);
        ASSERT_TRUE(d.undo());
        m = beforeCut;
        EXPECT_EQ(*told, 0);
        gate->open(1 << 20);
        WaitComplete(d);
        for (const auto t1 = std::chrono::steady_clock::now(); *told == 0;) {
            ASSERT_LT(std::chrono::steady_clock::now() - t1, std::chrono::seconds(30));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::mt19937 rng(7);
        ExpectSame(d, m, rng, "counted");
        EXPECT_EQ(SaveOf(d), Saved(m));
        ASSERT_TRUE(d.undo());
        EXPECT_EQ(SaveOf(d), bytes);
    }
    // Closed while the worker waits: it stops there and ends with the
    // document, instead of counting the rest.
    auto stopped = std::make_shared<Gate>();
    qv::detail::Tuning().beforeChunk = [stopped] { stopped->wait(); };
    stopped->open(3);
    {
        Document d;
        d.whenCounted([told] { ++*told; });
        d.open(path);
        EXPECT_FALSE(d.complete());
        std::thread later([stopped] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            stopped->open(1 << 20);
        });
        later.detach();
    }
    EXPECT_LE(stopped->passed(), 5);
    EXPECT_EQ(*told, 1);  // once for the first, never for the one stopped
}

// A file larger than the cache reaches the right count, and is saved as it
// was when its breaks are CR LF already.
TEST(Document, LargeFileIsCountedAndSaved) {
#ifdef _WIN32
    qvtest::TempDir dir;
    const std::string path = dir / "large.txt";
#else
    const std::string path = "/var/tmp/qv-document-test-" + std::to_string(::getpid()) + ".txt";
#endif
    struct Remove {
        std::string p;
        ~Remove() { std::remove(p.c_str()); }
    } remove{path};
    const std::size_t lines = 1000000;
    {
        std::ofstream out(path, std::ios::binary);
        std::string chunk;
        for (std::size_t i = 0; i < lines; ++i) {
            chunk += "http://example.org/page" + std::to_string(i) + "/image.jpg\r\n";
            if (chunk.size() > (1 << 20)) {
                out << chunk;
                chunk.clear();
            }
        }
        out << chunk;
    }
    const uint64_t size = std::filesystem::file_size(path);
    Document d;
    d.open(path);
    EXPECT_EQ(d.lineBytes(0), "http://example.org/page0/image.jpg");
    WaitComplete(d);
    EXPECT_EQ(d.lineCount(), lines + 1);
    EXPECT_EQ(d.listLines(), lines);
    EXPECT_EQ(d.savedSize(), size);
    EXPECT_EQ(d.lineBytes(lines - 1), "http://example.org/page" + std::to_string(lines - 1) + "/image.jpg");
    EXPECT_EQ(d.lineBytes(654321), "http://example.org/page654321/image.jpg");
    d.replace({700000, 0}, {700001, 0}, "");
    EXPECT_EQ(d.lineBytes(700000), "http://example.org/page700001/image.jpg");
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
    EXPECT_EQ(saved.size(), d.savedSize());
    EXPECT_GT(calls, 3u);
    const std::string gone = "http://example.org/page700000/image.jpg\r\n";
    const std::string original = qvtest::ReadFile(path);
    const std::size_t cut = original.find(gone);
    EXPECT_TRUE(saved == original.substr(0, cut) + original.substr(cut + gone.size()));
}

// Another program cuts the file or writes other bytes over it: the document
// says so, keeps the lines it had read, shows the others empty and never
// shows a byte of the new content. A file renamed over the name changes
// nothing.
TEST(Document, FileChangedBehind) {
    qvtest::TempDir dir;
    const std::string path = dir / "list.txt";
    const std::string bytes = NumberedLines(400, "\r\n");
    for (const bool truncate : {true, false}) {
        SCOPED_TRACE(truncate ? "truncated" : "rewritten");
        qvtest::WriteText(path, bytes);
        Tune tune(64, 4, 4, 64);
        Document d;
        d.open(path);
        WaitComplete(d);
        ASSERT_EQ(d.lineCount(), 401u);
        EXPECT_EQ(d.lineBytes(1), "line 1");
        d.replace({1, 0}, {1, 0}, "my ");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later write time
        if (truncate) {
            std::filesystem::resize_file(qvtest::PathOf(path), 100);
        } else {
            std::fstream f(qvtest::PathOf(path), std::ios::in | std::ios::out | std::ios::binary);
            f << std::string(bytes.size(), 'Z');
        }
        // Lines far away were never read: reading them finds the change.
        (void)d.lineBytes(300);
        EXPECT_TRUE(d.baseChanged());
        EXPECT_EQ(d.lineCount(), 401u);
        EXPECT_EQ(d.lineBytes(1), "my line 1");
        EXPECT_EQ(d.lineBytes(0), "line 0");
        std::string all;
        for (uint64_t l = 0; l < d.lineCount(); ++l) {
            const std::string line = d.lineBytes(l);
            EXPECT_TRUE(line.empty() || line == "line " + std::to_string(l) || l == 1) << l << ": " << line;
            all += line + "\r\n";
        }
        EXPECT_EQ(all.find('Z'), std::string::npos);
        EXPECT_EQ(SaveOf(d), all.substr(0, all.size() - 2));
        EXPECT_TRUE(d.modified());
        // Editing goes on over what is left.
        d.replace({300, 0}, {300, 0}, "new");
        EXPECT_EQ(d.lineBytes(300), "new");
        ASSERT_TRUE(d.undo());
        EXPECT_EQ(d.lineBytes(300), "");
    }
    // The next list written over the name by the output rule (a new file
    // put in the old one's place): the document keeps its file.
    qvtest::WriteText(path, bytes);
    Tune tune(64, 4, 4, 64);
    Document d;
    d.open(path);
    WaitComplete(d);
    ASSERT_TRUE(qv::WriteOutput(path, [&](qv::Writer& w) {
        w.write(std::string(bytes.size() + 10, 'Z'));
        return true;
    }));
    ASSERT_EQ(qvtest::ReadFile(path)[0], 'Z');
    EXPECT_FALSE(d.baseChanged());
    EXPECT_EQ(d.lineBytes(350), "line 350");
    EXPECT_EQ(SaveOf(d), bytes);
    EXPECT_FALSE(d.baseChanged());
}

// Cut while it is being saved: the save fails rather than write bytes of
// two files, and what it wrote before is the old text.
TEST(Document, FileCutDuringASave) {
    qvtest::TempDir dir;
    const std::string path = dir / "list.txt";
    const std::string bytes = NumberedLines(400, "\r\n");
    qvtest::WriteText(path, bytes);
    Tune tune(64, 4, 4, 64);
    Document d;
    d.open(path);
    WaitComplete(d);
    std::string written;
    bool cut = false;
    qv::Writer w(
        [&](const char* data, std::size_t n) {
            written.append(data, n);
            if (!cut) std::filesystem::resize_file(qvtest::PathOf(path), 10);
            cut = true;
        },
        64);
    EXPECT_THROW(d.save(w), qv::InOutError);
    EXPECT_TRUE(cut);
    EXPECT_TRUE(d.baseChanged());
    EXPECT_EQ(written, bytes.substr(0, written.size()));
}

// What the save passes on of the file arrives exactly, wherever the list and
// the saved file are: in one folder, or on two file systems (memory and disk),
// with edits in the middle of long runs of lines, a line ended by LF alone
// among them, and the new text before and after each run.
TEST(Document, SavedRunsAreExactWhereverTheFilesAre) {
    qvtest::TempDir disk;
    std::vector<std::string> folders{disk.path()};
#ifndef _WIN32
    std::string memory;
    if (std::filesystem::is_directory("/dev/shm")) {
        char tmpl[] = "/dev/shm/qvtest.XXXXXX";
        if (::mkdtemp(tmpl) != nullptr) memory = tmpl;
    }
    struct RemoveAll {
        std::string p;
        ~RemoveAll() {
            std::error_code ignored;
            if (!p.empty()) std::filesystem::remove_all(p, ignored);
        }
    } removeMemory{memory};
    if (!memory.empty()) folders.push_back(memory);
#endif
    std::string bytes = NumberedLines(300000, "\r\n");
    bytes.replace(bytes.find("line 123456\r\n") + 11, 2, "\n");
    for (const std::string& from : folders) {
        for (const std::string& to : folders) {
            SCOPED_TRACE(from + " -> " + to);
            const std::string path = from + "/list.txt", out = to + "/saved.txt";
            qvtest::WriteText(path, bytes);
            Document d;
            d.open(path);
            WaitComplete(d);
            Lines m = Split(bytes);
            const auto edit = [&](TextPos a, TextPos b, const std::string& text) {
                d.replace(a, b, text);
                m = Replace(m, a, b, text);
            };
            edit({1000, 2}, {1000, 2}, "typed");
            edit({100000, 4}, {100003, 1}, "one\r\ntwo");
            edit({200000, 0}, {200000, 0}, "\n");
            edit({299990, 6}, {299990, 7}, "");
            ASSERT_TRUE(qv::WriteOutput(out, [&](qv::Writer& w) { return d.save(w); }));
            EXPECT_TRUE(qvtest::ReadFile(out) == Saved(m));
            // The file as it was: one run of it, from the first byte.
            while (d.canUndo()) d.undo();
            ASSERT_TRUE(qv::WriteOutput(out, [&](qv::Writer& w) { return d.save(w); }));
            m = Split(bytes);
            EXPECT_TRUE(qvtest::ReadFile(out) == Saved(m));
            std::remove(out.c_str());
        }
    }
}

// Cut or written over between two stretches of a long save: the save fails,
// and the output rule keeps what the name held before.
TEST(Document, FileChangedBetweenStretchesOfASave) {
    qvtest::TempDir dir;
    const std::string path = dir / "list.txt", out = dir / "saved.txt";
    const std::string bytes = NumberedLines(1000000, "\r\n");
    for (const bool truncate : {true, false}) {
        SCOPED_TRACE(truncate ? "truncated" : "rewritten");
        qvtest::WriteText(path, bytes);
        qvtest::WriteText(out, "before\r\n");
        Document d;
        d.open(path);
        WaitComplete(d);
        d.replace({10, 0}, {10, 0}, "x");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later write time
        int calls = 0;
        EXPECT_THROW(qv::WriteOutput(out,
                                     [&](qv::Writer& w) {
                                         return d.save(w, [&](uint64_t, uint64_t) {
                                             if (++calls == 1) {
                                                 if (truncate) {
                                                     std::filesystem::resize_file(qvtest::PathOf(path), 100);
                                                 } else {
                                                     std::fstream f(qvtest::PathOf(path), std::ios::in |
                                                                                             std::ios::out |
                                                                                             std::ios::binary);
                                                     f.seekp(8 << 20);
                                                     f << std::string(1 << 20, 'Z');
                                                 }
                                             }
                                             return true;
                                         });
                                     }),
                     qv::InOutError);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(d.baseChanged());
        EXPECT_EQ(qvtest::ReadFile(out), "before\r\n");
    }
}

TEST(Document, OpenFailsForAMissingFile) {
    qvtest::TempDir dir;
    Document d;
    EXPECT_THROW(d.open(dir / "none.txt"), qv::InOutError);
}

}  // namespace
