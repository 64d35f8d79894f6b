#include "ListFile.h"

#include <QFile>
#include <stdexcept>

namespace qv::ui {

namespace {

constexpr int kMaxPreviewLine = 4096;

[[noreturn]] void CannotOpen(const QString& path) {
    throw std::runtime_error(("Cannot open file " + path).toStdString());
}

// Line breaks in `data`, CR LF counted once; `pendingCr` carries a CR that
// ended the previous chunk.
int64_t CountBreaks(const char* p, const char* end, bool& pendingCr) {
    int64_t n = 0;
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '\n') {
            if (!pendingCr) ++n;
            pendingCr = false;
        } else {
            if (pendingCr) pendingCr = false;
            if (c == '\r') {
                ++n;
                pendingCr = true;
            }
        }
    }
    return n;
}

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

int64_t CountBreaks(const QByteArray& data) {
    bool pendingCr = false;
    return CountBreaks(data.constData(), data.constData() + data.size(), pendingCr);
}

QStringList SplitLines(const QByteArray& data) {
    QString text = QString::fromUtf8(data);
    NormaliseBreaks(text);
    if (text.endsWith(u'\n')) text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

}  // namespace

ListText ReadListFile(const QString& path, int64_t lineBound, int64_t byteBound) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) CannotOpen(path);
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

    bool pendingCr = false;
    const int64_t breaks = CountBreaks(data, data + length, pendingCr);
    const bool endsInBreak = length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r');
    list.lines = breaks + (length == 0 || endsInBreak ? 0 : 1);
    if (list.lines > lineBound) {
        list.lines = 0;
        list.tooLarge = TooLarge::Lines;
        return list;
    }
    list.text = QString::fromUtf8(data, length);
    NormaliseBreaks(list.text);
    if (list.text.endsWith(u'\n')) list.text.chop(1);
    return list;
}

HeadTail ReadHeadTail(const QString& path, int count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) CannotOpen(path);
    const qint64 size = file.size();
    HeadTail ends;

    // From the front: chunks until `count` whole lines are in.
    QByteArray front;
    while (CountBreaks(front) < count && !file.atEnd()) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty()) break;
        front += chunk;
    }
    ends.head = SplitLines(front).mid(0, count);

    // From the back: chunks until `count` lines and the break before them are in.
    QByteArray back;
    qint64 from = size;
    while (from > 0) {
        const qint64 step = qMin<qint64>(64 * 1024, from);
        from -= step;
        if (!file.seek(from)) CannotOpen(path);
        back.prepend(file.read(step));
        QByteArray body = back;
        while (body.endsWith('\n') || body.endsWith('\r')) body.chop(1);
        if (CountBreaks(body) >= count) break;
    }
    QStringList lines = SplitLines(back);
    if (from > 0) lines.removeFirst();  // cut in the middle
    ends.tail = lines.mid(qMax<qsizetype>(0, lines.size() - count));
    return ends;
}

QString PreviewText(int64_t lines, const QStringList& head, const QStringList& tail) {
    const QString crlf = QStringLiteral("\r\n");
    if (lines <= 2 * kPreviewEnds) return head.join(crlf);
    QString text;
    for (const QString& line : head.mid(0, kPreviewEnds)) text += line.left(kMaxPreviewLine) + crlf;
    text += QString(30, u' ') + QStringLiteral("...") + crlf;
    for (const QString& line : tail) text += line.left(kMaxPreviewLine) + crlf;
    return text;
}

}  // namespace qv::ui
