// The list of a pattern in a downloader's format: each entry is itself a
// pattern over the same groups (the link, a line end, the name), so it is
// written by the same writers as a plain list.
#include <algorithm>
#include <cstring>

#include "glob_odometer.h"
#include "list_writing.h"
#include "quorvant/glob.h"

namespace qv {

namespace {

// Empty text counts as all dots too, so "" is caught together with "." and ".." wherever the
// callers also test for a size of at most 2.
bool AllDots(std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c == '.'; });
}

// What a name may not hold: "/", "\", NUL; in aria2's file a line break. A
// description of the first such byte, empty when there is none.
std::string Forbidden(std::string_view t, bool lineBreaks) {
    for (const char c : t) {
        if (c == '/') return "«/»";
        if (c == '\\') return "«\\»";
        if (c == '\0') return "байт NUL";
        if (lineBreaks && (c == '\n' || c == '\r')) return "перевод строки";
    }
    return "";
}

}  // namespace

// An offset of npos marks an error with no place in the template, such as one found in the link or
// while writing. It gets the sentence alone, with no position or caret.
std::string NameErrorText(std::string_view name, const NameError& e) {
    const std::string text = "Имя не принято: " + std::string(e.what());
    if (e.offset() == std::string_view::npos) return text + ".";
    return text + detail::PositionAndCaret(name, e.offset());
}

// Cuts the template into fixed texts and values, each with its byte offset for error messages.
// With two groups "a#2.jpg" gives the text "a" at 0, the value of group index 1 at 1 and the text
// ".jpg" at 3. A "#" with no digit after it stays text.
std::vector<GlobList::NamePart> GlobList::ReadName(const std::string& t, std::size_t groups) {
    std::vector<NamePart> parts;
    const auto isRef = [&](std::size_t i) {
        return t[i] == '#' && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9';
    };
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t at = i;
        if (isRef(i)) {
            ++i;
            uint64_t n = 0;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
                // The number stops growing once it reaches 1000000, so a long run of digits can't
                // overflow it. The remaining digits are still consumed as part of the reference.
                if (n < 1000000) n = n * 10 + static_cast<uint64_t>(t[i] - '0');
                ++i;
            }
            if (n == 0 || n > groups) {
                throw NameError("нет диапазона или набора номер " + std::to_string(n) + " (всего их " +
                                    std::to_string(groups) + ")",
                                at);
            }
            parts.push_back({true, static_cast<std::size_t>(n - 1), "", at});
            continue;
        }
        while (i < t.size() && !isRef(i)) ++i;
        parts.push_back({false, 0, t.substr(at, i - at), at});
    }
    return parts;
}

// Lays the name out as if it were the plan's link, so the counters are found in it by the same
// rules. Kinds 1 and 2 become group indexes 0 and 1, the order in which OfPlan adds the groups.
std::vector<GlobList::NamePart> GlobList::NameOfPlan(const Plan& plan, const std::string& name) {
    Plan laid = plan;
    laid.url = name;
    const detail::LineLayout layout = detail::LayOut(laid);
    std::vector<NamePart> parts;
    std::size_t at = 0;
    for (std::size_t k = 0; k < layout.fixed.size(); ++k) {
        if (!layout.fixed[k].empty()) parts.push_back({false, 0, layout.fixed[k], at});
        at += layout.fixed[k].size();
        if (k < layout.kinds.size()) {
            parts.push_back({true, static_cast<std::size_t>(layout.kinds[k] - 1), "", at});
            // A value takes up its counter's symbol in the typed name, so the offset moves by the
            // symbol's length and not by that of the number shown.
            at += (layout.kinds[k] == 1 ? plan.c1 : plan.c2).symbol.size();
        }
    }
    return parts;
}

GlobPattern GlobPattern::OfPlan(const Plan& plan) {
    GlobPattern g;
    for (const Counter* c : {&plan.c1, &plan.c2}) {
        // Without the second counter there is one group only, and the line total is the first
        // counter's count.
        if (c == &plan.c2 && !plan.second_on) break;
        Group group{Group::Number};
        group.start = c->start;
        group.step = c->step;
        group.count = c->count();
        group.width = std::max(0, c->digits);
        group.padsSign = true;
        g.groups_.push_back(group);
        g.lines_ *= group.count;
    }
    const detail::LineLayout layout = detail::LayOut(plan);
    for (std::size_t k = 0; k < layout.fixed.size(); ++k) {
        if (!layout.fixed[k].empty()) {
            // The piece is recorded before its text is appended, because the current size of
            // texts_ is where that text will start.
            g.pieces_.push_back({true, 0, g.texts_.size(), layout.fixed[k].size()});
            g.texts_ += layout.fixed[k];
        }
        if (k < layout.kinds.size()) g.pieces_.push_back({false, static_cast<std::size_t>(layout.kinds[k] - 1), 0, 0});
    }
    return g;
}

GlobList::GlobList(const GlobPattern& links, ListFormat format, const std::string* name,
                   const std::string& eol)
    : GlobList(links, format, nullptr, eol, name) {}

GlobList::GlobList(const GlobPattern& links, ListFormat format, const std::vector<NamePart>* name,
                   const std::string& eol)
    : GlobList(links, format, name, eol, nullptr) {}

// Both public constructors end here, with the name either already split or as text to split.
// entries_ starts as a copy of the links, so its groups keep their indexes. The steps below append
// texts to it and finally replace its pieces.
GlobList::GlobList(const GlobPattern& links, ListFormat format, const std::vector<NamePart>* parts,
                   const std::string& eol, const std::string* nameText)
    : entries_(links), format_(format) {
    if (format == ListFormat::Plain) {
        if (parts || nameText) throw NameError("имена пишутся только в файл загрузчика (aria2 или curl)", 0);
        return;
    }
    std::vector<NamePart> read;
    if (nameText) {
        // The split name is held in this local vector and parts points into it, so it has to live
        // until the constructor ends. When parts stays null, entries are written without a name.
        read = ReadName(*nameText, links.groups_.size());
        parts = &read;
    }
    const bool curl = format == ListFormat::Curl;
    const auto& groups = links.groups_;
    std::vector<GlobPattern::Piece> pieces;
    GlobPattern& e = entries_;
    const auto fixed = [&](std::string_view t) {
        const std::size_t at = e.texts_.size();
        if (curl) {
            // Quoting can lengthen the text, so the piece's size is taken from how far texts_ grew
            // and not from the size of t.
            AppendQuoted(t, e.texts_);
        } else {
            e.texts_ += t;
        }
        if (e.texts_.size() > at) pieces.push_back({true, 0, at, e.texts_.size() - at});
    };
    const auto literal = [&](std::string_view t) {
        const std::size_t at = e.texts_.size();
        // Added without quoting: these are the format's own words and quote marks, which would
        // lose their meaning if escaped.
        e.texts_ += t;
        pieces.push_back({true, 0, at, t.size()});
    };
    // Whether a group's values may hold bytes other than digits and
    // letters, and so need quoting, or checking.
    const auto free = [&](std::size_t g) {
        const auto k = groups[g].kind;
        return k == GlobPattern::Group::Set || k == GlobPattern::Group::Chars ||
               k == GlobPattern::Group::Date || k == GlobPattern::Group::File;
    };
    // A group's values: each of a set's or a byte range's, or a date's
    // format, checked against `check`; false for a file's, which are known
    // only when they are read.
    const auto eachValue = [&](std::size_t g, const auto& check) {
        const GlobPattern::Group& group = groups[g];
        if (group.kind == GlobPattern::Group::File) return false;
        if (group.kind == GlobPattern::Group::Date) {
            // A date's format is checked in place of its values, since its fixed bytes appear in
            // each of them: a "/" in "%Y/%m" is found at once, without going through the dates.
            check(std::string_view(links.texts_).substr(group.first, group.items));
        } else if (group.kind == GlobPattern::Group::Set || group.kind == GlobPattern::Group::Chars) {
            std::string text;
            for (uint64_t i = 0; i < group.count; ++i) {
                text.clear();
                links.appendValue(g, i, text);
                check(text);
            }
        }
        return true;
    };
    // The link.
    if (curl) literal("url = \"");
    // The bounds of the link and the name are piece indexes, not bytes, as byte offsets shift with
    // the values. write asks the odometer for the current bytes. Taken after the prefix, this one
    // leaves the format's own words out of the link.
    linkFrom_ = pieces.size();
    for (const GlobPattern::Piece& p : links.pieces_) {
        if (p.fixed) {
            const std::string_view t = links.pieceText(p);
            if (!curl && t.find_first_of("\r\n") != std::string_view::npos) {
                throw NameError("в ссылке перевод строки: в файл aria2 её не записать", std::string_view::npos);
            }
            fixed(t);
            continue;
        }
        // The copy keeps what the place already has, such as a linked value's factor, offset and
        // width. Only the quoting is decided here.
        GlobPattern::Piece q = p;
        q.quoted = curl && free(p.group);
        if (!curl && free(p.group)) {
            const bool known = eachValue(p.group, [&](std::string_view v) {
                if (v.find_first_of("\r\n") != std::string_view::npos) {
                    throw NameError("в значении диапазона номер " + std::to_string(p.group + 1) +
                                        " перевод строки: в файл aria2 ссылку не записать",
                                    std::string_view::npos);
                }
            });
            // A file's lines aren't known yet, so write has to check each entry as it is made.
            if (!known) checkEach_ = true;
        }
        pieces.push_back(q);
    }
    linkTo_ = pieces.size();
    if (curl) literal("\"");
    if (parts) {
        // The line end inside an entry is a fixed piece, so one step of the odometer yields both
        // the link's line and the name's. The odometer adds the line end that closes the entry.
        literal(eol);
        // The leading spaces matter: aria2 reads an indented line as an option of the link above
        // it.
        literal(curl ? "output = \"" : "  out=");
        nameFrom_ = pieces.size();
        // Gathers the name's own text before quoting, for the test on names made of dots further
        // down.
        std::string fixedName;
        bool values = false, onlyWordValues = true;
        for (const NamePart& part : *parts) {
            if (part.value) {
                const std::size_t g = part.group;
                values = true;
                if (free(g)) {
                    onlyWordValues = false;
                    const bool known = eachValue(g, [&](std::string_view v) {
                        const std::string what = Forbidden(v, !curl);
                        if (!what.empty()) {
                            throw NameError("в значении «" + std::string(v) + "» диапазона номер " +
                                                std::to_string(g + 1) + " " + what + ": файл лёг бы вне папки загрузки",
                                            part.at);
                        }
                    });
                    if (!known) checkEach_ = true;
                }
                GlobPattern::Piece q{false, g, 0, 0};
                q.quoted = curl && free(g);
                pieces.push_back(q);
                continue;
            }
            const std::string what = Forbidden(part.text, !curl);
            if (!what.empty()) {
                // Looks for the offending byte one byte at a time, so that the caret can point at
                // it. The search ends because the whole text was just found to hold one.
                std::size_t bad = 0;
                while (Forbidden(std::string_view(part.text).substr(bad, 1), !curl).empty()) ++bad;
                throw NameError("в имени " + what + ": файл лёг бы вне папки загрузки", part.at + bad);
            }
            fixedName += part.text;
            fixed(part.text);
        }
        nameTo_ = pieces.size();
        // "", "." and ".." are no file's names. Only a template whose own
        // text is dots can make one: alone, or with values that may be dots
        // or empty (a number or letters never are).
        if (AllDots(fixedName)) {
            // With no values every entry gets this same name, so it can be settled here. ".." has
            // size 2 and is refused, while "..." is an ordinary name.
            if (!values && fixedName.size() <= 2) {
                throw NameError("«" + fixedName + "» — не имя файла", 0);
            }
            // only ends up as the group of the last value piece, which identifies the value just
            // when there is exactly one.
            std::size_t valuePieces = 0, only = 0;
            for (std::size_t p = nameFrom_; p < nameTo_; ++p) {
                if (!pieces[p].fixed) ++valuePieces, only = pieces[p].group;
            }
            bool known = false;
            if (values && !onlyWordValues && valuePieces == 1) {
                // One value between the dots: each of its values tried.
                known = eachValue(only, [&](std::string_view v) {
                    // Everything around the value is dots, so its place among them makes no
                    // difference and the sizes can be added. With the text "." a value "." gives 1
                    // + 1 = 2 and is refused; "a" fails the dots test and passes.
                    if (fixedName.size() + v.size() <= 2 && AllDots(v)) {
                        throw NameError("значение «" + std::string(v) + "» диапазона номер " +
                                            std::to_string(only + 1) + " дало бы имя «" + fixedName +
                                            std::string(v) + "» — не имя файла",
                                        0);
                    }
                });
                // (A date's format stands for its values: checked by each entry.)
                if (groups[only].kind == GlobPattern::Group::Date) known = false;
            }
            // Several values can form dots only in combination, such as "." next to ".". Those
            // combinations aren't tried here but left to write.
            if (values && !onlyWordValues && !known) checkEach_ = true;
        }
        if (curl) literal("\"");
    }
    // Put in place last, once every offset refers to the finished texts_ of entries_.
    e.pieces_ = std::move(pieces);
}

bool GlobList::write(const std::string& eol, Writer& out, const Progress& progress) const {
    // The constructor has settled every check it could, so without checkEach_ the entries go to
    // the general writer with no test on each.
    if (!checkEach_) return ExpandGlob(entries_, eol, out, progress);
    // Entry by entry, each name and link checked before it is written.
    const bool aria2 = format_ == ListFormat::Aria2;
    detail::Ticker reporter(progress, entries_.lines());
    detail::GlobOdometer x(entries_, eol);
    uint64_t entry = 0;
    do {
        ++entry;
        const std::string& line = x.line();
        // The view points into the odometer's line and holds only until the next step. If the link
        // is the last piece, at(linkTo_) is where the line end starts, so the line end is never
        // taken for part of the link.
        const std::string_view link(line.data() + x.at(linkFrom_), x.at(linkTo_) - x.at(linkFrom_));
        if (aria2 && link.find_first_of("\r\n") != std::string_view::npos) {
            throw NameError("ссылка " + std::to_string(entry) + " с переводом строки: в файл aria2 её не записать",
                            std::string_view::npos);
        }
        if (nameTo_ > nameFrom_) {
            std::string n(line.data() + x.at(nameFrom_), x.at(nameTo_) - x.at(nameFrom_));
            if (!aria2) {
                // The name as curl reads it back.
                std::string plain;
                // Undoes the quoting before the checks. An escaped quote would otherwise be
                // refused for its backslash, while two backslashes become one, which is rightly
                // found. A backslash at the very end stands for itself.
                for (std::size_t k = 0; k < n.size(); ++k) {
                    if (n[k] == '\\' && k + 1 < n.size()) {
                        const char c = n[++k];
                        plain += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == 'v' ? '\v' : c;
                    } else {
                        plain += n[k];
                    }
                }
                n.swap(plain);
            }
            std::string what = Forbidden(n, aria2);
            // The lengths and dots are tested on the finished name, which covers dates and
            // combinations of values that the constructor left open.
            if (what.empty() && n.size() <= 2 && AllDots(n)) what = "не имя файла";
            if (!what.empty()) {
                throw NameError("ссылка " + std::to_string(entry) + " получила бы имя «" + n +
                                    "»: " + what,
                                std::string_view::npos);
            }
        }
        // The entry goes out only after its checks, but those before it have been written by the
        // time a later one throws.
        if (!detail::EmitLine(line, out, reporter)) return false;
    } while (x.step(0));
    return reporter.finish();
}

}  // namespace qv
