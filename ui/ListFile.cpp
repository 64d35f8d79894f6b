/*
 * Reads lines from the two ends of a list file, leaving the middle of a long one unread, and turns
 * them into the preview's text. The head is read forward from offset 0; for the tail a backward
 * scan first finds where the last lines begin, then the same forward reader takes over. The QFile
 * is opened by name or, through WrittenList, on a duplicate of the handle held from writing. Open,
 * seek and read failures become one std::runtime_error naming the path.
 */
#include "ListFile.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qv::ui {

namespace {

// Bytes that always hold more than kMaxPreviewLine + 1 characters of UTF-8.
constexpr qsizetype kPrefixBytes = 4 * (kMaxPreviewLine + 1) + 4;

[[noreturn]] void CannotOpen(const QString& path) {
    throw std::runtime_error(("Cannot open file " + path).toStdString());
}

void SeekTo(QFile& file, qint64 at, const QString& path) {
    if (!file.seek(at)) CannotOpen(path);
}

// Up to `count` lines from the offset `from` on, each cut to at most
// kMaxPreviewLine + 1 characters; only that much of a line is kept.
QStringList LinesFrom(QFile& file, const QString& path, qint64 from, int count) {
    QStringList out;
    if (count <= 0) return out;
    SeekTo(file, from, path);
    QByteArray line;
    bool started = false;  // a line has begun since the last break
    bool pendingCr = false;
    auto push = [&] {
        out << QString::fromUtf8(line).left(kMaxPreviewLine + 1);
        line.clear();
        started = false;
    };
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    while (out.size() < count) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0) CannotOpen(path);
        if (got == 0) break;
        const char* p = chunk.constData();
        const char* end = p + got;
        while (p < end && out.size() < count) {
            // The LF of a CR LF is swallowed here, on the next byte looked at, because the pair
            // may be split between two chunks. Without the flag such a split would give an extra
            // empty line.
            if (pendingCr) {
                pendingCr = false;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
            }
            const char* brk = p;
            while (brk < end && *brk != '\n' && *brk != '\r') ++brk;
            // The scan for the break goes on past this limit but nothing more is kept, so a huge
            // line costs reading time and no memory.
            const qsizetype room = kPrefixBytes - line.size();
            if (room > 0) line.append(p, std::min<qsizetype>(room, brk - p));
            started = started || brk > p;
            if (brk == end) break;
            pendingCr = *brk == '\r';
            push();
            p = brk + 1;
        }
    }
    // A last line with no break after it still counts: "a\nb" gives two lines, "a\nb\n" two as
    // well.
    if (started && out.size() < count) push();
    return out;
}

// The offset where the last `count` lines of the file begin.
qint64 TailStart(QFile& file, const QString& path, qint64 size, int count) {
    // The end of the last line: one final break is not a line of its own.
    qint64 end = size;
    // last[1] is the file's final byte and last[0] the one before it. A one-byte file fills
    // last[1] alone.
    char last[2] = {0, 0};
    if (size >= 2) {
        SeekTo(file, size - 2, path);
        if (file.read(last, 2) != 2) CannotOpen(path);
    } else if (size == 1) {
        SeekTo(file, 0, path);
        if (file.read(last + 1, 1) != 1) CannotOpen(path);
    }
    if (last[0] == '\r' && last[1] == '\n')
        end -= 2;
    else if (last[1] == '\n' || last[1] == '\r')
        end -= 1;
    char after = 0;  // the byte after the one looked at
    if (end < size) after = end == size - 2 ? last[0] : last[1];
    int found = 0;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (qint64 pos = end; pos > 0;) {
        const qint64 step = std::min<qint64>(chunk.size(), pos);
        pos -= step;
        SeekTo(file, pos, path);
        if (file.read(chunk.data(), step) != step) CannotOpen(path);
        for (qint64 i = step - 1; i >= 0; --i) {
            const char c = chunk[i];
            // A CR before an LF is the same break as the LF.
            const bool isBreak = c == '\n' || (c == '\r' && after != '\n');
            after = c;
            // The break found as number `count` ends the line before the wanted ones. For
            // "a\nb\nc\n" and 2 lines, the scan starts below offset 5, meets breaks at 3 and 1,
            // and returns 2, where "b" begins.
            if (isBreak && ++found == count) return pos + i + 1;
        }
    }
    return 0;
}

}  // namespace

void WrittenList::close() {
    qv::CloseFile(handle_);
    handle_ = qv::kNoFile;
}

void WrittenList::open(QFile& file, const QString& path, bool unbuffered) const {
    const QIODevice::OpenMode mode =
        unbuffered ? QIODevice::ReadOnly | QIODevice::Unbuffered : QIODevice::ReadOnly;
    if (handle_ == qv::kNoFile) {
        file.setFileName(path);
        if (!file.open(mode)) CannotOpen(path);
        return;
    }
    // A copy of the handle of its own, which the QFile closes; read from the
    // start.
#ifdef Q_OS_WIN
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    int fd = -1;
    // The duplicate shares its file position with handle_, so it is rewound before use. Once
    // _open_osfhandle succeeds, the descriptor owns the duplicate; until then it has to be closed
    // by hand.
    if (::DuplicateHandle(self, handle_, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        LARGE_INTEGER start{};
        ::SetFilePointerEx(copy, start, nullptr, FILE_BEGIN);
        fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY);
        if (fd < 0) ::CloseHandle(copy);
    }
#else
    const int fd = ::fcntl(handle_, F_DUPFD_CLOEXEC, 3);
    if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
#endif
    if (fd < 0) CannotOpen(path);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
#ifdef Q_OS_WIN
        ::_close(fd);
#else
        ::close(fd);
#endif
        CannotOpen(path);
    }
}

HeadTail ReadHeadTail(const QString& path, int headCount, int tailCount) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) CannotOpen(path);
    return ReadHeadTail(file, path, headCount, tailCount);
}

HeadTail ReadHeadTail(QFile& file, const QString& path, int headCount, int tailCount) {
    HeadTail ends;
    ends.head = LinesFrom(file, path, 0, headCount);
    if (tailCount > 0)
        ends.tail = LinesFrom(file, path, TailStart(file, path, file.size(), tailCount), tailCount);
    return ends;
}

QString PreviewLine(const QString& line) {
    // LinesFrom keeps one character beyond the limit, which is how a line of exactly 4096
    // characters is told from a longer one.
    if (line.size() <= kMaxPreviewLine) return line;
    return line.left(kMaxPreviewLine) + QStringLiteral("...");
}

QString PreviewText(int64_t lines, const QStringList& head, const QStringList& tail) {
    const QString crlf = QStringLiteral("\r\n");
    // The tail is ignored here, so the caller has to ask for 2 * kPreviewEnds head lines, not ten.
    if (lines <= 2 * kPreviewEnds) {
        QStringList all;
        for (const QString& line : head) all << PreviewLine(line);
        return all.join(crlf);
    }
    QString text;
    for (const QString& line : head.mid(0, kPreviewEnds)) text += PreviewLine(line) + crlf;
    text += QString(30, u' ') + QStringLiteral("...") + crlf;
    for (const QString& line : tail) text += PreviewLine(line) + crlf;
    return text;
}

}  // namespace qv::ui
