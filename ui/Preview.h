// The preview of a list: its first and last lines, as the main window's
// message shows them.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "quorvant/document.h"

namespace qv::ui {

// Lines the preview shows from each end of a list longer than 20 lines.
constexpr int kPreviewEnds = 10;

// The most characters of a line the preview shows; a longer line is cut
// there and followed by "...".
constexpr int kMaxPreviewLine = 4096;

// A line as the preview shows it: at most kMaxPreviewLine characters, and
// "..." after a line that was cut.
QString PreviewLine(const QString& line);

// The preview of a list: for 20 lines or less the whole text, lines joined by
// CR LF; otherwise the first ten lines, a line of 30 spaces and "...", and the
// last ten lines, each followed by CR LF. `head` holds every line when the list
// is that short. Every line is cut as PreviewLine cuts it.
QString PreviewText(int64_t lines, const QStringList& head, const QStringList& tail);

// The preview of a document's list lines, read from its two ends only.
QString PreviewOf(const qv::Document& doc);

}  // namespace qv::ui
