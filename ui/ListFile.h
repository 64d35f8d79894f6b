// Reading the working list file back, and the preview made from a list.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace qv::ui {

// The most lines the list window's view is loaded with. A longer list stays in
// its file alone.
constexpr int64_t kViewBound = 1'000'000;

// The longest line, in characters, the view is loaded with: the view lays a
// line out as a whole, which takes about a second for a line of a million
// characters. A list with a longer line stays in its file alone.
constexpr int64_t kViewLineBound = 65'536;

// Lines the preview shows from each end of a list longer than 20 lines.
constexpr int kPreviewEnds = 10;

// The most characters of a line the preview shows; a longer line is cut
// there and followed by "...".
constexpr int kMaxPreviewLine = 4096;

// The lines of a list file. CR LF, a lone CR and a lone LF each end a line; an
// empty last line after the final line break is not counted.
struct ListText {
    QString text;  // the lines joined by "\n"
    int64_t lines = 0;
};

// Why a list file was not read whole.
enum class TooLarge { No, Lines, LineLength };

struct ListRead {
    std::optional<ListText> list;  // empty when the file passes a bound
    TooLarge tooLarge = TooLarge::No;
};

// Reads a UTF-8 list file of at most `bound` lines, none longer than
// `lineBound` characters. Stops reading, and returns no list, as soon as the
// file passes a bound. Throws std::runtime_error "Cannot open file %s" when
// it cannot be read.
ListRead ReadListFile(const QString& path, int64_t bound, int64_t lineBound = kViewLineBound);

// The first `headCount` and the last `tailCount` lines of a list file, each
// cut as the preview cuts it, read from the file's two ends only, whatever its
// size and the length of its lines. Throws like ReadListFile.
struct HeadTail {
    QStringList head, tail;
};
HeadTail ReadHeadTail(const QString& path, int headCount, int tailCount);

// A line as the preview shows it: at most kMaxPreviewLine characters, and
// "..." after a line that was cut.
QString PreviewLine(const QString& line);

// The preview of a list: for 20 lines or less the whole text, lines joined by
// CR LF; otherwise the first ten lines, a line of 30 spaces and "...", and the
// last ten lines, each followed by CR LF. `head` holds every line when the list
// is that short. Every line is cut as PreviewLine cuts it.
QString PreviewText(int64_t lines, const QStringList& head, const QStringList& tail);

}  // namespace qv::ui
