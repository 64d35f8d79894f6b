/*
 * Builds a short text from a list's first and last lines. PreviewOf() reads just the starts of
 * those lines from the document, and PreviewText() cuts and joins them.
 */
#include "Preview.h"

#include <algorithm>

namespace qv::ui {

namespace {

// Bytes that always hold more than kMaxPreviewLine + 1 characters of UTF-8.
constexpr uint64_t kPrefixBytes = 4 * (kMaxPreviewLine + 1) + 4;

// Keeps one character beyond the limit, so that PreviewLine() can still tell a longer line and add
// its "...". A character split by the byte limit lies past that cut.
QString LineStart(const qv::Document& doc, uint64_t line) {
    const std::string bytes = doc.lineBytes(line, 0, kPrefixBytes);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
        .left(kMaxPreviewLine + 1);
}

}  // namespace

QString PreviewLine(const QString& line) {
    if (line.size() <= kMaxPreviewLine) return line;
    return line.left(kMaxPreviewLine) + QStringLiteral("...");
}

QString PreviewText(int64_t lines, const QStringList& head, const QStringList& tail) {
    const QString crlf = QStringLiteral("\r\n");
    if (lines <= 2 * kPreviewEnds) {
        QStringList all;
        for (const QString& line : head) all << PreviewLine(line);
        return all.join(crlf);
    }
    QString text;
    // For a long list PreviewOf() passes 20 head lines, of which ten are used. With 21 lines,
    // indexes 0 to 9 and 11 to 20 show.
    for (const QString& line : head.mid(0, kPreviewEnds)) text += PreviewLine(line) + crlf;
    text += QString(30, u' ') + QStringLiteral("...") + crlf;
    for (const QString& line : tail) text += PreviewLine(line) + crlf;
    return text;
}

QString PreviewOf(const qv::Document& doc) {
    const uint64_t n = doc.listLines();
    QStringList head, tail;
    for (uint64_t i = 0; i < std::min<uint64_t>(n, 2 * kPreviewEnds); ++i)
        head << LineStart(doc, i);
    if (n > 2 * kPreviewEnds)
        for (uint64_t i = n - kPreviewEnds; i < n; ++i) tail << LineStart(doc, i);
    return PreviewText(static_cast<int64_t>(n), head, tail);
}

}  // namespace qv::ui
