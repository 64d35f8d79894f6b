// Finding a text in the list window's document: the next hit, the one
// before, and the number of hits, over a snapshot of the text that stays the
// same whatever is edited later. Plain C++, no window code.
//
// What matches: the needle is bytes (UTF-8 as a rule). With case ignored,
// the text and the needle are compared after folding each capital to its
// small letter: ASCII A-Z, Latin-1's À-Þ (but ×), and Cyrillic's Ѐ-Я (U+0400
// to U+042F: Ё to ё, А-Я to а-я and the other letters of that block). Each
// fold keeps a letter's byte count, so a hit is as long as the needle.
// Every place where the needle matches is a hit, overlapping ones too ("aa"
// has three hits in "aaaa"); to step by hits that do not overlap, ask for the
// next one from the end of the current.
//
// A hit lies within one line: a needle holding a CR or an LF finds nothing
// (valid() is false; the find field is one line). The text's pieces (the
// list and the edits) are one text: a hit may start in the list and end in
// what the user typed.
//
// On a list from the generator the search reads the list's shape, not its
// bytes, where that is exact: a hit in the template's fixed text is on every
// line; one that takes digits of a counter is on the lines whose value has
// those digits there, counted for a whole run of lines at once. Otherwise
// (a template holding a break, a needle that takes digits of two places of
// the same counter, the user's edits and the lines they touch) the text is
// streamed at generation speed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "quorvant/document.h"

namespace qv {

// A hit: where it starts and where it ends, on the same line (to.column is
// from.column plus the needle's length in bytes).
struct FindHit {
    TextPos from;
    TextPos to;
    friend bool operator==(const FindHit&, const FindHit&) = default;
};

// The needle folded as above (the same byte count); used for the text too.
std::string FoldCase(std::string_view text);

// A search over a snapshot. Copies share it; every member may be called on
// any thread, several at once. Positions are the snapshot's: for a
// snapshot of the whole document (Document::snapshot from {0, 0} to the
// last line) they are the document's at the moment it was taken.
class TextFind {
public:
    TextFind();  // finds nothing
    // Copies the bytes of the user's edits the snapshot holds (what it costs
    // besides a few steps per run of the list's digit widths), so that the
    // document may go on growing on its own thread.
    TextFind(const TextSnapshot& text, std::string needle, bool matchCase);

    // False for an empty needle or one holding a CR or an LF: no hit.
    bool valid() const;
    // True when the list's shape answers for its lines; false when every
    // byte is streamed.
    bool usesStructure() const;

    // `stop`, when given, is read now and then; once it is true the search
    // gives up and answers nothing (nullopt, or the count so far).
    //
    // The first hit that starts at or after `from`.
    std::optional<FindHit> next(TextPos from, const std::atomic<bool>* stop = nullptr) const;
    // The last hit that starts before `before`.
    std::optional<FindHit> previous(TextPos before, const std::atomic<bool>* stop = nullptr) const;
    // Every hit, added to `counted` as they are found (it holds the whole
    // count when the call returns without a stop). Returns the count.
    uint64_t count(std::atomic<uint64_t>& counted, const std::atomic<bool>* stop = nullptr) const;

    struct Impl;

private:
    std::shared_ptr<const Impl> d_;
};

// One search on a thread of its own, started at construction: the count of
// hits, or the next or previous hit from a place. The window's thread asks
// how far it is without waiting; stop() makes it give up within a moment
// (the worker looks at least every 64 KiB it reads, and at every step over
// the list's shape). `done`, when set, is called on the worker's thread
// once the search ends, stopped or not (a window posts itself an event from
// it; it must not destroy the task). The destructor stops the search and
// waits for the worker's end.
class FindTask {
public:
    enum class Kind { Count, Next, Previous };
    FindTask(TextFind find, Kind kind, TextPos from = {}, std::function<void()> done = {});
    ~FindTask();
    FindTask(const FindTask&) = delete;
    FindTask& operator=(const FindTask&) = delete;

    void stop();
    // The hits counted so far (the whole count once finished() and not
    // stopped).
    uint64_t counted() const { return counted_.load(std::memory_order_relaxed); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }
    // Next or Previous, once finished(): the hit, if there is one.
    std::optional<FindHit> hit() const;

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<uint64_t> counted_{0};
    std::optional<FindHit> hit_;
    std::thread thread_;
};

}  // namespace qv
