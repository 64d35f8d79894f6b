// Range patterns: one text with ranges `[1-100]`, `[a-z]` and sets `{a,b}`
// whose every combination is one line, the rightmost varying fastest. The
// syntax download tools already read, with a few forms of our own:
// descending ranges, a step past the span, an explicit width `[1-100:1:3]`,
// signed numbers `[-5..5]`, multi-letter ranges `[a-zz]`, back-references
// `[=1]`, and no cap on the number of ranges or set elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <memory>

#include "quorvant/errors.h"
#include "quorvant/generator.h"
#include "quorvant/output.h"

namespace qv {

namespace detail {
class LineFile;
class PatternList;
}

// A pattern that cannot be read: what is wrong, and the byte of the pattern
// where it is.
class GlobError : public std::runtime_error {
public:
    GlobError(const std::string& what, std::size_t offset)
        : std::runtime_error(what), offset_(offset) {}
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// A file of a pattern's values that cannot be read: its name, as the
// pattern gives it, and the system's error.
class GlobFileError : public GlobError {
public:
    GlobFileError(const std::string& path, const InOutError& cause, std::size_t offset)
        : GlobError("не прочитан файл «" + path + "»", offset), path_(path), cause_(cause) {}
    const std::string& path() const { return path_; }
    const InOutError& cause() const { return cause_; }

private:
    std::string path_;
    InOutError cause_;
};

// How a list is written: the links a line each, or a downloader's input
// file (aria2's: the link, then "  out=NAME"; curl's config: url = "..."
// and output = "...").
enum class ListFormat { Plain, Aria2, Curl };

// A name template that cannot be taken, or a name made that may not be
// written: what is wrong, and where in the template (npos: of no place).
class NameError : public std::runtime_error {
public:
    NameError(const std::string& what, std::size_t offset)
        : std::runtime_error(what), offset_(offset) {}
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};
// The message for the user, as GlobErrorText gives a pattern's.
std::string NameErrorText(std::string_view name, const NameError& e);

// Appends `text` as it stands between the double quotes of a value in
// curl's config file: a backslash before `\` and `"`, and `\t`, `\n`,
// `\r`, `\v` for those bytes.
void AppendQuoted(std::string_view text, std::string& out);

// The message for the user: the problem and its position (in characters,
// from 1), then the pattern, then a caret under the place.
std::string GlobErrorText(std::string_view pattern, const GlobError& e);

// A pattern read into its pieces. Holds the pattern's texts once; nothing of
// the list it makes.
class GlobPattern {
public:
    // Throws GlobError.
    explicit GlobPattern(std::string_view pattern);
    GlobPattern(const GlobPattern&) = default;
    GlobPattern& operator=(const GlobPattern&) = default;
    // The counters' list as a pattern: the first counter (and the second)
    // a group, placed where the template shows its symbol.
    static GlobPattern OfPlan(const Plan& plan);

    // How many lines the pattern makes (1 without ranges or sets).
    uint64_t lines() const { return lines_; }

    // One range or set (a "group"), numbered from 1 in the order they stand.
    struct Group {
        enum Kind { Set, Number, Chars, Letters, List, Date, File } kind;
        uint64_t count = 0;
        // Set: its elements are elems_[first, first + count). List: its
        // items are items_[first, first + items). File: the lines of
        // files_[first].
        std::size_t first = 0;
        std::size_t items = 0;
        // Number: the value start + i * step (signed, within +-(2^64 - 1)),
        // its digits in `radix` (letters past 9, capitals when `upper`)
        // padded with zeros to `width`. Chars: the byte start + i * step.
        // Letters: the letter numeral (a = 1, z = 26, aa = 27, ...)
        // start + i * step, in capitals when `upper`.
        __int128 start = 0;
        __int128 step = 1;
        int width = 0;
        unsigned radix = 10;
        bool upper = false;
        // Number: zeros before the minus too, to `width` in all (as a
        // counter pads).
        bool padsSign = false;
        // Date: start + i * step in months, days or minutes (`unit`), shown
        // by the format texts_[first, first + items).
        enum Unit { Months, Days, Minutes } unit = Days;
        // Where the group stands in the pattern (a byte).
        std::size_t at = 0;
    };
    // Every group is a sequence of texts: `count` values, value i's text
    // appended to `out` by appendValue, whatever its kind.
    const std::vector<Group>& groups() const { return groups_; }
    // The text of value `i` of group `g`, appended to `out`.
    void appendValue(std::size_t g, uint64_t i, std::string& out) const;
    // The number value `i` of a Number or List group stands for.
    __int128 numberAt(std::size_t g, uint64_t i) const;
    // The values of a Number, Letters or List group around value i that
    // count from one start by one step at one width: [from, to), value j
    // being start + (j - from) * step. A List's item, the others' all.
    struct NumberRun {
        __int128 start, step;
        uint64_t from, to;
        int width;
    };
    NumberRun numberRun(std::size_t g, uint64_t i) const;
    // The least and the greatest number of a Number or List group.
    std::pair<__int128, __int128> numberBounds(std::size_t g) const;
    // The longest text of group g's values (at least 1).
    std::size_t longestValue(std::size_t g) const;

    // The pattern in order: fixed texts, and places that show a group's
    // current value (its own place, a back-reference to it, or a value
    // linked to it: the number times `factor` plus `offset`, at `width`).
    struct Piece {
        bool fixed;
        std::size_t group;  // a place: which group
        std::size_t at, size;  // fixed: the text in texts_
        bool linked = false;
        __int128 factor = 1, offset = 0;
        int width = 0;
        // Shown quoted for a downloader's config file (`\` and `"`, and
        // tab, CR, LF and VT, after a backslash).
        bool quoted = false;
        // Whether the place shows a text of its own, not its group's.
        bool own() const { return linked || quoted; }
    };
    const std::vector<Piece>& pieces() const { return pieces_; }
    std::string_view pieceText(const Piece& p) const { return {texts_.data() + p.at, p.size}; }
    // The text a place shows when its group is at value `i`, appended to
    // `out`: the group's own text, or the linked number's.
    void appendPiece(const Piece& p, uint64_t i, std::string& out) const;
    // Days from 0000-03-01 to a date of the proleptic Gregorian calendar.
    static int64_t DayNumber(int64_t y, int m, int d);
    // Of a Date group: where its values' texts show the hour or the minute
    // of the day, two digits each (the bytes from the text's start). Every
    // value's text is as long as the others', so the values of one day
    // differ only there.
    struct TimeDigits {
        std::size_t at;
        bool hour;
    };
    std::vector<TimeDigits> timeDigits(std::size_t g) const;
    // The longest text a place shows (at least 1).
    std::size_t longestPiece(const Piece& p) const;

private:
    GlobPattern() = default;
    struct Elem {
        std::size_t at, size;
    };
    // One item of a List: `count` numbers from `start` by `step` (signed),
    // padded to `width`; `before`: the list's values before it.
    struct Item {
        __int128 start, step;
        uint64_t count, before;
        int width;
    };
    std::string texts_;
    std::vector<Elem> elems_;
    std::vector<Item> items_;
    // (Read from a cursor of their own: their values are asked for in turn.)
    std::vector<std::shared_ptr<detail::LineFile>> files_;
    const Item& itemOf(const Group& group, uint64_t i) const;
    std::vector<Group> groups_;
    std::vector<Piece> pieces_;
    uint64_t lines_ = 1;

    friend class GlobParser;
    friend class GlobList;
    friend class detail::PatternList;
};

// The list of a pattern in a format, with a name for each link made from
// `name`: its text, "#1", "#2", ... standing for the first, second, ...
// group's value. A name never holds "/", "\" or NUL, nor is it "." or
// "..", empty, or (in aria2's file) holds a line break: a template that
// would make one is refused when it is read where its values are known, else
// the list stops at the first such name.
class GlobList {
public:
    // Throws NameError. `eol`: the line end within an entry.
    GlobList(const GlobPattern& links, ListFormat format, const std::string* name,
             const std::string& eol);

    // A name template read into its parts: texts, and groups' values (`at`:
    // where the part stands in the template).
    struct NamePart {
        bool value;
        std::size_t group;
        std::string text;
        std::size_t at;
    };
    GlobList(const GlobPattern& links, ListFormat format, const std::vector<NamePart>* name,
             const std::string& eol);
    // "#1", "#2": the first, second group's value. Throws NameError.
    static std::vector<NamePart> ReadName(const std::string& name, std::size_t groups);
    // The counters' symbols in `name`, found as in the plan's template: the
    // groups of GlobPattern::OfPlan.
    static std::vector<NamePart> NameOfPlan(const Plan& plan, const std::string& name);
    uint64_t lines() const { return entries_.lines(); }
    // As ExpandGlob, each entry ended with `eol`. Throws NameError for a
    // name made that may not be written.
    bool write(const std::string& eol, Writer& out, const Progress& progress = {}) const;

private:
    GlobList(const GlobPattern& links, ListFormat format, const std::vector<NamePart>* parts,
             const std::string& eol, const std::string* text);
    GlobPattern entries_;
    ListFormat format_;
    bool checkEach_ = false;
    // The pieces of the link and of the name in an entry.
    std::size_t linkFrom_ = 0, linkTo_ = 0, nameFrom_ = 0, nameTo_ = 0;
};

// What a pattern means: the groups' values as an odometer, the last group
// varying fastest, each line made from the pieces and ended with `eol`.
// Line after line, plainly; ExpandGlob writes the same bytes faster.
// Reports and stops as ExpandGlob does.
bool ExpandGlobPlain(const GlobPattern& pattern, const std::string& eol, Writer& out,
                     const Progress& progress = {});

// Writes every line of the pattern, each ended with `eol`, to `out`. Reports
// progress as Generate does: at least every 65,536 lines and every MiB, and
// once at the end with done == total; answering false stops it (then it
// returns false). Memory stays constant whatever the count. Throws
// InOutError from the writer.
bool ExpandGlob(const GlobPattern& pattern, const std::string& eol, Writer& out,
                const Progress& progress = {});

// ExpandGlob into `path` by the output rule of OutputFile. Returns false when
// stopped or interrupted; a replaced file is then left as it was.
bool WriteGlobFile(const GlobPattern& pattern, const std::string& eol, const std::string& path,
                   const Progress& progress = {}, const OutputOptions& options = {});

}  // namespace qv
