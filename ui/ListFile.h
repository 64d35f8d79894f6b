// Reading the working list file back, and the preview made from a list.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace qv::ui {

// The most lines, and the most bytes, the list window's view is loaded with:
// about what loads in half a second. A larger list stays in its file alone.
constexpr int64_t kViewBound = 1'000'000;
constexpr int64_t kViewByteBound = int64_t{32} << 20;

// Lines the preview shows from each end of a list longer than 20 lines.
constexpr int kPreviewEnds = 10;

// Which bound a list is past.
enum class TooLarge { No, Lines, Bytes };

// The lines of a list file. CR LF, a lone CR and a lone LF each end a line; an
// empty last line after the final line break is not counted.
struct ListText {
    QString text;  // the lines joined by "\n"
    int64_t lines = 0;
    TooLarge tooLarge = TooLarge::No;  // past a bound: nothing read
};

// Reads a UTF-8 list file of at most `lineBound` lines and `byteBound` bytes.
// A larger file is not read: the answer tells which bound it is past. Throws
// std::runtime_error "Cannot open file %s" when it cannot be read.
ListText ReadListFile(const QString& path, int64_t lineBound, int64_t byteBound);

// The first and the last `count` lines of a list file, read from its two ends
// only, whatever its size. Throws like ReadListFile.
struct HeadTail {
    QStringList head, tail;
};
HeadTail ReadHeadTail(const QString& path, int count);

// The preview of a list: for 20 lines or less the whole text, lines joined by
// CR LF; otherwise the first ten lines, a line of 30 spaces and "...", and the
// last ten lines, each followed by CR LF. `head` holds every line when the list
// is that short; a line longer than 4096 characters is cut there.
QString PreviewText(int64_t lines, const QStringList& head, const QStringList& tail);

}  // namespace qv::ui
