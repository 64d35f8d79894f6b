// Reading the working list file back, and the preview made from a list.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "quorvant/platform.h"

class QFile;

namespace qv::ui {

// Lines the preview shows from each end of a list longer than 20 lines.
constexpr int kPreviewEnds = 10;

// The most characters of a line the preview shows; a longer line is cut
// there and followed by "...".
constexpr int kMaxPreviewLine = 4096;

// The list file a run of this program wrote, held open for reading
// (qv::OutputOptions::readBack), so the list is read back through the file
// written, not by its name, under which another program may have put its own
// list since. Closed when it goes, or when the next run writes.
class WrittenList {
public:
    WrittenList() = default;
    ~WrittenList() { close(); }
    WrittenList(const WrittenList&) = delete;
    WrittenList& operator=(const WrittenList&) = delete;

    // For qv::OutputOptions::readBack; what was held is closed.
    qv::FileHandle* slot() {
        close();
        return &handle_;
    }
    bool isOpen() const { return handle_ != qv::kNoFile; }
    // The handle itself, for a reader that keeps it (the list view's
    // document); nothing is held after.
    qv::FileHandle take() {
        const qv::FileHandle h = handle_;
        handle_ = qv::kNoFile;
        return h;
    }
    void close();
    // Opens `file` on the written file, or on `path` when there is none (the
    // file was written but may not be read back other than by name), for
    // reading from the start. Throws std::runtime_error "Cannot open file %s".
    void open(QFile& file, const QString& path, bool unbuffered = false) const;

private:
    qv::FileHandle handle_ = qv::kNoFile;
};

// The first `headCount` and the last `tailCount` lines of a list file, each
// cut to at most kMaxPreviewLine + 1 characters (enough for PreviewLine), read
// from the file's two ends only, whatever its size and the length of its
// lines. CR LF, a lone CR and a lone LF each end a line; an empty last line
// after the final break is not counted. Throws std::runtime_error "Cannot
// open file %s" when it cannot be read.
struct HeadTail {
    QStringList head, tail;
};
HeadTail ReadHeadTail(const QString& path, int headCount, int tailCount);
HeadTail ReadHeadTail(QFile& file, const QString& path, int headCount, int tailCount);

// A line as the preview shows it: at most kMaxPreviewLine characters, and
// "..." after a line that was cut.
QString PreviewLine(const QString& line);

// The preview of a list: for 20 lines or less the whole text, lines joined by
// CR LF; otherwise the first ten lines, a line of 30 spaces and "...", and the
// last ten lines, each followed by CR LF. `head` holds every line when the list
// is that short. Every line is cut as PreviewLine cuts it.
QString PreviewText(int64_t lines, const QStringList& head, const QStringList& tail);

}  // namespace qv::ui
