#include "ListFile.h"

#include <QFile>
#include <stdexcept>

namespace qv::ui {

namespace {

constexpr int kMaxPreviewLine = 4096;
constexpr qint64 kChunk = 1 << 20;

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

std::optional<ListText> ReadListFile(const QString& path, int64_t bound) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) CannotOpen(path);
    QByteArray data;
    int64_t breaks = 0;
    bool pendingCr = false;
    for (;;) {
        const qsizetype at = data.size();
        data.resize(at + kChunk);
        const qint64 got = file.read(data.data() + at, kChunk);
        if (got < 0) CannotOpen(path);
        data.resize(at + got);
        if (got == 0) break;
        breaks += CountBreaks(data.constData() + at, data.constData() + at + got, pendingCr);
        // A list of more than `bound` lines has more than `bound` breaks, or
        // exactly that many and more text after the last one.
        if (breaks > bound) return std::nullopt;
    }
    const bool endsInBreak = data.endsWith('\n') || data.endsWith('\r');
    const int64_t lines = breaks + (data.isEmpty() || endsInBreak ? 0 : 1);
    if (lines > bound) return std::nullopt;

    ListText list;
    list.lines = lines;
    list.text = QString::fromUtf8(data);
    data = QByteArray();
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
