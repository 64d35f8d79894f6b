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

// Line breaks and line lengths of a file read in chunks. CR LF counts as one
// break; a CR that ends one chunk is carried to the next.
struct LineCounter {
    int64_t breaks = 0;
    int64_t lineChars = 0;  // characters of the line being read so far
    int64_t longest = 0;
    bool pendingCr = false;

    void add(const char* p, const char* end) {
        for (; p < end; ++p) {
            const char c = *p;
            if (c == '\n' || c == '\r') {
                if (!(c == '\n' && pendingCr)) {
                    ++breaks;
                    longest = std::max(longest, lineChars);
                    lineChars = 0;
                }
                pendingCr = c == '\r';
                continue;
            }
            pendingCr = false;
            // Continuation bytes are not characters of their own.
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++lineChars;
        }
    }
    int64_t longestSoFar() const { return std::max(longest, lineChars); }
};

// Every line break of `text` made a plain "\n", in place.
void NormaliseBreaks(QString& text) {
    QChar* out = text.data();
    const QChar* in = out;
    const QChar* end = in + text.size();
    for (; in < end; ++in) {
        if (*in == u'\r') {
            *out++ = u'\n';
            if (in + 1 < end && in[1] == u'\n') ++in;
        } else {
            *out++ = *in;
        }
    }
    text.truncate(out - text.constData());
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
            if (pendingCr) {
                pendingCr = false;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
            }
            const char* brk = p;
            while (brk < end && *brk != '\n' && *brk != '\r') ++brk;
            const qsizetype room = kPrefixBytes - line.size();
            if (room > 0) line.append(p, std::min<qsizetype>(room, brk - p));
            started = started || brk > p;
            if (brk == end) break;
            pendingCr = *brk == '\r';
            push();
            p = brk + 1;
        }
    }
    if (started && out.size() < count) push();
    return out;
}

// The offset where the last `count` lines of the file begin.
qint64 TailStart(QFile& file, const QString& path, qint64 size, int count) {
    // The end of the last line: one final break is not a line of its own.
    qint64 end = size;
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

ListText ReadListFile(const QString& path, int64_t lineBound, int64_t byteBound,
                      int64_t lineLengthBound) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) CannotOpen(path);
    return ReadListFile(file, path, lineBound, byteBound, lineLengthBound);
}

ListText ReadListFile(QFile& file, const QString& path, int64_t lineBound, int64_t byteBound,
                      int64_t lineLengthBound) {
    ListText list;
    if (file.size() > byteBound) {
        list.tooLarge = TooLarge::Bytes;
        return list;
    }
    // A regular file is read through a mapping, with no copy of its bytes;
    // anything else, with a read of at most one byte past the bound.
    QByteArray read;
    const qint64 size = file.size();
    const char* data = size > 0 ? reinterpret_cast<const char*>(file.map(0, size)) : nullptr;
    qint64 length = size;
    if (!data) {
        while (read.size() <= byteBound) {
            const QByteArray chunk = file.read(qMin<qint64>(1 << 20, byteBound + 1 - read.size()));
            if (chunk.isEmpty()) break;
            read += chunk;
        }
        if (file.error() != QFileDevice::NoError) CannotOpen(path);
        if (read.size() > byteBound) {
            list.tooLarge = TooLarge::Bytes;
            return list;
        }
        data = read.constData();
        length = read.size();
    }

    LineCounter counter;
    counter.add(data, data + length);
    const bool endsInBreak = length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r');
    list.lines = counter.breaks + (length == 0 || endsInBreak ? 0 : 1);
    if (list.lines > lineBound || counter.longestSoFar() > lineLengthBound) {
        list.tooLarge = list.lines > lineBound ? TooLarge::Lines : TooLarge::LineLength;
        list.lines = 0;
        return list;
    }
    list.text = QString::fromUtf8(data, length);
    NormaliseBreaks(list.text);
    if (list.text.endsWith(u'\n')) list.text.chop(1);
    return list;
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
    for (const QString& line : head.mid(0, kPreviewEnds)) text += PreviewLine(line) + crlf;
    text += QString(30, u' ') + QStringLiteral("...") + crlf;
    for (const QString& line : tail) text += PreviewLine(line) + crlf;
    return text;
}

}  // namespace qv::ui
