/*
 * Shows and edits a qv::Document, laying out lines as they are needed rather than the whole text.
 * Events become positions, a line and a byte column counted from 0; these go to moveCaret or edit,
 * which bring the selection, the scroll state and the viewport up to date. first_ and left_ say
 * where the view stands, and shown() keeps lines laid out from left_ for one revision of the
 * document. Code that changes the text has to call keepPrimary before the change, then drop stale
 * layouts, then update the bars, then move the caret.
 */
#include "ListView.h"

#include "quorvant/errors.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <tuple>

#include "ListViewAccessible.h"

namespace qv::ui {

namespace {

// What the clipboard is handed at most. X11 hands a reader (`xclip -o` under
// Xvfb) 768 MiB whole but only a part of 1 GiB; a copy is also held three
// times over while it is offered (the bytes, Qt's text, its UTF-8 for the
// reader). 256 MiB stays well below both.
// On Windows programs under Wine hand each other 512 MiB whole, but a reader
// of the X11 side gets nothing at all once the text, as UTF-8 without its
// CRs, passes 128 MiB (Wine puts it in one property, which the X server no
// longer hands over): 96 MiB of list stays below that.
#ifdef Q_OS_WIN
uint64_t gCopyLimit = uint64_t{96} << 20;
#else
uint64_t gCopyLimit = uint64_t{256} << 20;
#endif

// Bytes read for a line's part on screen; more when they do not fill the view.
constexpr uint64_t kShownBytes = 512;
// makeShown tests this after a read and multiplies by 8 each time, from 512 to 4096, 32768, 262144
// and 2097152 bytes, so its last read is 2 MiB.
constexpr uint64_t kMostShownBytes = uint64_t{1} << 20;
// Bytes before a column read to find where a screen's width of text starts.
constexpr uint64_t kBackBytes = 4096;
constexpr qreal kLeftMargin = 4;
constexpr qreal kWideLine = 16'000'000;
// The size is tested before a line is added, so a cache can hold 257 entries before it is emptied.
constexpr int kMostCached = 256;

using Pos = TextPos;

// The caller owns the layout. It has exactly one line, even for empty text, which is why callers
// may ask for lineAt(0) at once.
QTextLayout* LayOut(const QString& text, const QFont& font) {
    auto* layout = new QTextLayout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(kWideLine);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

}  // namespace

// --- the view ---

ListView::ListView(QWidget* parent)
    : QAbstractScrollArea(parent), doc_(std::make_unique<qv::Document>()) {
    ListViewAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setAcceptDrops(true);
    // Drag events reach the viewport, and the scroll area passes them on to this class's own
    // handlers.
    viewport()->setAcceptDrops(true);
    // The bar stays, as the view's width never changes.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No selection is seen while the view has no focus (it is not painted then).
    lineHeight_ = qCeil(QFontMetricsF(font()).lineSpacing());

    QScrollBar* bar = verticalScrollBar();
    bar->installEventFilter(this);
    // Arrows and page steps move by lines whatever the bar's scale.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        int64_t by = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: by = 1; break;
        case QAbstractSlider::SliderSingleStepSub: by = -1; break;
        case QAbstractSlider::SliderPageStepAdd: by = pageLines(); break;
        case QAbstractSlider::SliderPageStepSub: by = -pageLines(); break;
        default: return;
        }
        // When the list is long, one value of the bar can stand for many lines, so the step is
        // taken on first_ itself. Qt has moved the slider but not yet the value at this point;
        // setting the slider position replaces its step with ours.
        first_ = scale_.step(first_, by);
        verticalScrollBar()->setSliderPosition(scale_.valueOf(first_));
        updateScrollBars();
        viewport()->update();
    });
    connect(bar, &QAbstractSlider::valueChanged, this, [this](int value) {
        // Values set by updateScrollBars itself are passed over. So is the value that first_
        // already has: where several lines share one value, taking lineOf(value) would move the
        // view off its exact line.
        if (settingBars_ || value == scale_.valueOf(first_)) return;
        first_ = scale_.lineOf(value);
        updateScrollBars();
        viewport()->update();
    });
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int value) {
        if (settingBars_ || value == hscale_.valueOf(left_)) return;
        left_ = hscale_.lineOf(value);
        // The kept layouts start at left_, so they no longer fit once it moves.
        forgetShown();
        viewport()->update();
    });
    // A selection still being made with the mouse is offered once the button is released.
    connect(&primary_, &PrimarySelection::due, this, [this] {
        if (!selecting_) offerPrimary();
    });
    updateScrollBars();
}

ListView::~ListView() = default;

void ListView::openList(qv::ListModel list) {
    // A selection waiting to be offered is offered now, while the document still has its text.
    keepPrimary();
    doc_->open(std::move(list));
    // The empty line after the list's final break is no line of the list.
    hideLastEmpty_ = doc_->lineCount() > 1;
    // Places in the old text mean nothing in the new one, so the view, the anchor and the caret
    // all go back to the start before the bars are measured again.
    first_ = left_ = 0;
    sel_.collapse(Pos{});
    wantedX_ = -1;
    forgetShown();
    updateScrollBars();
    viewport()->update();
    emit positionChanged();
}

void ListView::clear() {
    keepPrimary();
    doc_->clear();
    hideLastEmpty_ = false;
    first_ = left_ = 0;
    sel_.collapse(Pos{});
    forgetShown();
    updateScrollBars();
    viewport()->update();
    emit positionChanged();
}

void ListView::setText(const QString& text) {
    keepPrimary();
    // Relies on the document having at least one line, also when it is empty. The whole text, from
    // its first byte to the end of its last line, goes in one replacement.
    const uint64_t last = doc_->lineCount() - 1;
    const QByteArray bytes = text.toUtf8();
    doc_->replace({0, 0}, {last, doc_->lineLength(last)},
                  {bytes.constData(), size_t(bytes.size())});
    // Here the text is shown as given: after a final break its empty last line is visible and the
    // caret can go there.
    hideLastEmpty_ = false;
    sel_.collapse(Pos{});
    first_ = left_ = 0;
    forgetShown();
    updateScrollBars();
    viewport()->update();
    emit positionChanged();
}

// How many lines the view shows and the caret can reach. An opened list "a\nb\n" has three lines
// in the document and two here. The result is not 0 while the document has a line, and callers
// subtract 1 from it without a test.
uint64_t ListView::shownLines() const {
    const uint64_t n = doc_->lineCount();
    return hideLastEmpty_ && n > 1 ? n - 1 : n;
}

uint64_t ListView::lineCount() const {
    // The document's count, as it saves them: an empty line shown last after
    // the hidden final break is one the user made, and a list line.
    return doc_->listLines();
}

// The end of the last list line, which can differ from endPos, the last place the caret may stand.
// The test for 0 keeps n - 1 from wrapping round.
ListView::Pos ListView::listEnd() const {
    const uint64_t n = lineCount();
    return n == 0 ? Pos{} : Pos{n - 1, doc_->lineLength(n - 1)};
}

QStringList ListView::lines() const {
    QStringList out;
    for (uint64_t i = 0; i < lineCount(); ++i) out << QString::fromStdString(doc_->lineBytes(i));
    return out;
}

QString ListView::toPlainText() const {
    QStringList out;
    for (uint64_t i = 0; i < shownLines(); ++i) out << QString::fromStdString(doc_->lineBytes(i));
    return out.join(u'\n');
}

ListView::Pos ListView::endPos() const {
    const uint64_t last = shownLines() - 1;
    return {last, doc_->lineLength(last)};
}

void ListView::setSelection(Pos anchor, Pos caret) {
    const Pos end = endPos();
    // The anchor is set first, as moveCaret with `select` true leaves it where it is. It may lie
    // after the caret, for a selection made backwards.
    sel_.anchor = std::min(anchor, end);
    moveCaret(std::min(caret, end), true);
}

QString ListView::selectedText() const {
    return hasSelection() ? textOf(selectionStart(), selectionEnd()) : QString();
}

QString ListView::textOf(Pos from, Pos to) const {
    std::string bytes;
    bytes.reserve(doc_->copySize(from, to));
    try {
        // The pieces are joined as bytes and decoded once at the end, so a character split between
        // two pieces comes out whole.
        doc_->copy(from, to, [&bytes](std::string_view piece) {
            bytes.append(piece);
            return true;
        });
    } catch (const qv::InOutError&) {
        return QString();  // (a pattern's file of values changed since)
    }
    return QString::fromStdString(bytes);
}

uint64_t ListView::selectionSize() const {
    return hasSelection() ? doc_->copySize(selectionStart(), selectionEnd()) : 0;
}

uint64_t ListView::copyLimit() {
    return gCopyLimit;
}

void ListView::setCopyLimit(uint64_t bytes) {
    gCopyLimit = bytes;
}

// Whole lines only: 100 pixels with lines of 17 make 5. At least 1, so a very low view still moves
// by page and the arithmetic on a page stays above zero.
int ListView::pageLines() const {
    return std::max(1, (viewport()->height() - textTop()) / lineHeight_);
}

void ListView::setFirstLine(uint64_t line) {
    // The step takes a signed distance, hence the cap at INT64_MAX before the cast.
    first_ = scale_.step(0, static_cast<int64_t>(std::min<uint64_t>(line, INT64_MAX)));
    // first_ is already set, so the bar's valueChanged handler finds the value it expects and
    // leaves the exact line alone.
    verticalScrollBar()->setValue(scale_.valueOf(first_));
    updateScrollBars();
    viewport()->update();
}

void ListView::goToLine(uint64_t line) {
    line = std::min(line, shownLines() - 1);
    const auto half = static_cast<uint64_t>(pageLines() / 2);
    // The view first, so that the caret's move finds its line on screen.
    setFirstLine(line > half ? line - half : 0);
    moveCaret({line, 0}, false);
}

qreal ListView::textLeft() const {
    return kLeftMargin;
}

// --- lines on screen ---

int ListView::Shown::unitOf(uint64_t column) const {
    // Turns a byte column into an index in the laid out text, held to the part laid out. With
    // columns {0, 2, 3}, column 2 is unit 1; column 1, inside the first character, also gives unit
    // 1, the next character.
    if (column <= start) return 0;
    if (column >= end) return static_cast<int>(decoded.text.size());
    const auto rel = static_cast<uint32_t>(column - start);
    const auto it = std::lower_bound(decoded.columns.begin(), decoded.columns.end(), rel);
    return static_cast<int>(it - decoded.columns.begin());
}

// Measured from the left edge of the laid out part, without the view's margin; callers add
// textLeft().
qreal ListView::Shown::xOf(uint64_t column) const {
    if (!layout || layout->lineCount() == 0) return 0;
    return layout->lineAt(0).cursorToX(unitOf(column));
}

// The revision is noted with the emptying, so that shown() does not empty the cache again for the
// same text.
void ListView::forgetShown() const {
    cache_.clear();
    cacheRevision_ = doc_->revision();
}

std::unique_ptr<ListView::Shown> ListView::makeShown(uint64_t line, uint64_t from,
                                                     uint64_t minBytes) const {
    auto s = std::make_unique<Shown>();
    const uint64_t length = doc_->lineLength(line);
    s->start = std::min(from, length);
    const qreal room = viewport()->width() + 2 * kLeftMargin;
    // Reads more until the text is wider than the view, the line ends or the limit is reached.
    // Each round decodes and lays out from s->start again, so a character cut by one read is whole
    // in the next.
    for (uint64_t bytes = std::max(kShownBytes, minBytes);; bytes *= 8) {
        const std::string read = doc_->lineBytes(line, s->start, bytes);
        const bool atEnd = s->start + read.size() >= length;
        s->decoded = DecodeLine(read, atEnd);
        s->layout.reset(LayOut(s->decoded.text, font()));
        // Taken from the decoded columns, not from the bytes read: a sequence cut at the end of
        // the read is not laid out and must not count as shown.
        s->end = s->start + s->decoded.columns.back();
        s->more = s->end < length;
        if (atEnd || bytes >= kMostShownBytes || s->layout->lineAt(0).naturalTextWidth() > room)
            break;
    }
    return s;
}

// The reference lives until the cache is emptied, which a later call for another line can do too
// when the cache is full. Do not hold it across forgetShown, updateScrollBars or an edit.
const ListView::Shown& ListView::shown(uint64_t line) const {
    if (cacheRevision_ != doc_->revision() || cache_.size() > kMostCached) forgetShown();
    auto& slot = cache_[line];
    if (!slot) {
        // left_ is one byte column for all lines and may fall inside a character of this one, so
        // each line starts at the character that holds it.
        const uint64_t from =
            left_ == 0 ? 0 : charStart(line, std::min(left_, doc_->lineLength(line)));
        slot = makeShown(line, from, 0);
    }
    return *slot;
}

uint64_t ListView::charStart(uint64_t line, uint64_t column) const {
    if (column == 0) return 0;
    // Three bytes before the column and four from it hold any sequence that covers it. For column
    // 10 the bytes 7 to 13 are read and CharStart looks at offset 3.
    const uint64_t lo = column >= 3 ? column - 3 : 0;
    const std::string b = doc_->lineBytes(line, lo, column - lo + 4);
    return lo + CharStart(b, static_cast<std::size_t>(column - lo));
}

uint64_t ListView::nextColumn(uint64_t line, uint64_t column) const {
    const uint64_t length = doc_->lineLength(line);
    if (column >= length) return length;
    // A UTF-8 character has at most 4 bytes, so the read holds it whole unless the line ends
    // first. Passing true makes a broken or cut sequence count as one byte, so the column moves on
    // by at least 1.
    return column + static_cast<uint64_t>(CharLength(doc_->lineBytes(line, column, 4), true));
}

ListView::Pos ListView::prevPos(Pos p) const {
    // column - 1 may be the last byte of a longer character; charStart goes back to its first. At
    // the start of the text p comes back unchanged, which callers test for.
    if (p.column > 0) return {p.line, charStart(p.line, p.column - 1)};
    if (p.line > 0) return {p.line - 1, doc_->lineLength(p.line - 1)};
    return p;
}

ListView::Pos ListView::nextPos(Pos p) const {
    if (p.column < doc_->lineLength(p.line)) return {p.line, nextColumn(p.line, p.column)};
    // Bounded by the shown lines, so the caret does not step onto the hidden empty line.
    if (p.line + 1 < shownLines()) return {p.line + 1, 0};
    return p;
}

// Forward goes past a run of word characters or of punctuation and then the spaces after it;
// backward takes spaces first, then the run. In "foo, bar" the stops forward from 0 are 3, 5 and
// 8, and backward from 8 they are 5, 3 and 0.
ListView::Pos ListView::wordPos(Pos p, bool forward) const {
    const uint64_t length = doc_->lineLength(p.line);
    if (forward) {
        if (p.column >= length) return nextPos(p);
        // At most 4096 bytes are looked at, so in a longer run one step ends partway through it.
        const std::string b = doc_->lineBytes(p.line, p.column, kBackBytes);
        const Decoded d = DecodeLine(b, p.column + b.size() >= length);
        qsizetype i = 0;
        const qsizetype n = d.text.size();
        if (IsWordChar(d.text[0]))
            while (i < n && IsWordChar(d.text[i])) ++i;
        else if (!d.text[0].isSpace())
            while (i < n && !IsWordChar(d.text[i]) && !d.text[i].isSpace()) ++i;
        while (i < n && d.text[i].isSpace()) ++i;
        return {p.line, p.column + d.columns[static_cast<std::size_t>(i)]};
    }
    if (p.column == 0) return prevPos(p);
    const uint64_t from = p.column > kBackBytes ? charStart(p.line, p.column - kBackBytes) : 0;
    // The bytes end at p, so nothing more is to come: a sequence cut there is decoded byte by byte
    // and the columns reach exactly to p.
    const Decoded d = DecodeLine(doc_->lineBytes(p.line, from, p.column - from), true);
    qsizetype i = d.text.size();
    while (i > 0 && d.text[i - 1].isSpace()) --i;
    if (i > 0 && IsWordChar(d.text[i - 1]))
        while (i > 0 && IsWordChar(d.text[i - 1])) --i;
    else
        while (i > 0 && !IsWordChar(d.text[i - 1]) && !d.text[i - 1].isSpace()) --i;
    return {p.line, from + d.columns[static_cast<std::size_t>(i)]};
}

// The first column from which the text up to `column` is no wider than `pixels`. It places left_
// so that a given character stands near the right or left edge.
uint64_t ListView::columnBackBy(uint64_t line, uint64_t column, qreal pixels) const {
    if (column == 0 || pixels <= 0) return column;
    // A few hundred bytes before the column mostly fill the pixels; more
    // (up to kBackBytes) only when they do not.
    uint64_t from = 0;
    Decoded d;
    std::unique_ptr<QTextLayout> layout;
    // Tries 256, 2048 and then 4096 bytes, and stops early when the text is already wider than
    // asked or the line's start is reached.
    for (uint64_t back = kShownBytes / 2;; back *= 8) {
        back = std::min(back, kBackBytes);
        from = column > back ? charStart(line, column - back) : 0;
        d = DecodeLine(doc_->lineBytes(line, from, column - from), true);
        layout.reset(LayOut(d.text, font()));
        if (from == 0 || back == kBackBytes ||
            layout->lineAt(0).cursorToX(static_cast<int>(d.text.size())) > pixels)
            break;
    }
    const QTextLine l = layout->lineAt(0);
    const int n = static_cast<int>(d.text.size());
    const qreal total = l.cursorToX(n);
    // The first unit from which the rest fits.
    int lo = 0, hi = n;
    // Halves the range until lo is the first unit whose distance to the end fits. With a total of
    // 300 and 100 pixels asked, that is the first unit at x 200 or beyond.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (total - l.cursorToX(mid) <= pixels)
            hi = mid;
        else
            lo = mid + 1;
    }
    return from + d.columns[static_cast<std::size_t>(lo)];
}

ListView::Pos ListView::posAt(QPoint point) const {
    const int dy = point.y() - textTop();
    // Division in C++ rounds towards zero, so rows above the text are rounded up by hand: with
    // lines of 17, a dy of -1 to -17 is row -1 and -18 is row -2. A plain division would make -1
    // row 0.
    const int64_t row = dy >= 0 ? dy / lineHeight_ : -((-dy + lineHeight_ - 1) / lineHeight_);
    uint64_t line =
        row < 0 ? (first_ > static_cast<uint64_t>(-row) ? first_ - static_cast<uint64_t>(-row) : 0)
                : first_ + static_cast<uint64_t>(row);
    // A point below the text belongs to the last shown line.
    line = std::min(line, shownLines() - 1);
    const Shown& s = shown(line);
    if (!s.layout || s.decoded.text.isEmpty()) return {line, s.start};
    const qreal x = point.x() - textLeft();
    const int unit = s.layout->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
    return {line, s.columnOf(std::clamp(unit, 0, static_cast<int>(s.decoded.text.size())))};
}

// --- scrolling ---

void ListView::updateScrollBars() {
    // Setting ranges and values sends valueChanged, and a bar that appears or goes resizes the
    // view, which leads back here. The flag turns such calls away until all is set.
    if (settingBars_) return;
    settingBars_ = true;
    const uint64_t lines = shownLines();
    const auto page = static_cast<uint64_t>(pageLines());
    // The last line that can stand at the top. The test keeps 10 lines on a page of 20 from
    // wrapping below zero.
    scale_ = ScrollScale(lines > page ? lines - page : 0);
    // The text may have become shorter since first_ was set.
    first_ = std::min(first_, scale_.lastFirst());
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, scale_.maximum());
    v->setPageStep(scale_.scaled() ? 1 : pageLines());
    v->setSingleStep(1);
    v->setValue(scale_.valueOf(first_));

    // Across: as far as the longest line on screen needs to show its end.
    const qreal room = viewport()->width() - 2 * kLeftMargin;
    // Starts from left_, so the place the view stands at stays within the range even when no line
    // on screen is that long. The loop below takes one line more than a page, as the lowest may
    // show in part.
    uint64_t widest = left_;
    for (uint64_t i = 0; i <= page && first_ + i < lines; ++i)
        widest = std::max(widest, endShownFrom(first_ + i, room));
    hscale_ = ScrollScale(widest);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, hscale_.maximum());
    h->setSingleStep(4);
    h->setPageStep(std::max(1, static_cast<int>(room / QFontMetricsF(font()).averageCharWidth())));
    h->setValue(hscale_.valueOf(left_));
    settingBars_ = false;
}

// The column from which the end of the line just fits in `room`. It is remembered by line, as
// updateScrollBars asks for each line on screen every time and the answer costs a read and a
// layout.
uint64_t ListView::endShownFrom(uint64_t line, qreal room) const {
    if (endsRevision_ != doc_->revision() || endsRoom_ != room || ends_.size() > 4 * kMostCached) {
        ends_.clear();
        endsRevision_ = doc_->revision();
        endsRoom_ = room;
    }
    const auto [at, fresh] = ends_.try_emplace(line, 0);
    if (fresh) at->second = columnBackBy(line, doc_->lineLength(line), room);
    return at->second;
}

void ListView::ensureCaretVisible() {
    const Pos caret = sel_.caret;
    const auto page = static_cast<uint64_t>(pageLines());
    uint64_t first = first_;
    if (caret.line < first)
        first = caret.line;
    else if (caret.line >= first + page)
        first = caret.line - page + 1;
    // Across: the caret's character within the view, a quarter of it kept
    // beside the caret when the view has to move.
    const qreal room = viewport()->width() - 2 * kLeftMargin;
    uint64_t left = left_;
    const uint64_t start =
        left_ == 0 ? 0 : charStart(caret.line, std::min(left_, doc_->lineLength(caret.line)));
    if (caret.column < start) {
        left = columnBackBy(caret.line, caret.column, room / 4);
    } else if (caret.column - start > kBackBytes) {
        left = columnBackBy(caret.line, caret.column, room * 3 / 4);
    } else {
        const Shown& s = shown(caret.line);
        // At s.end with more to come, the character after the caret has not been laid out, so its
        // place counts as outside the view.
        const bool beyond = caret.column > s.end || (caret.column == s.end && s.more);
        if (beyond || s.xOf(caret.column) > room)
            left = columnBackBy(caret.line, caret.column, room * 3 / 4);
    }
    const bool moved = first != first_ || left != left_;
    if (left != left_) {
        // Layouts made from the old left_ go before the bars are measured, and `s` above goes with
        // them.
        left_ = left;
        forgetShown();
    }
    first_ = first;
    if (moved) {
        updateScrollBars();
        viewport()->update();
    }
}

// --- painting ---

void ListView::paintEvent(QPaintEvent* e) {
    if (!markNeedle_.empty() && markSeenRevision_ != doc_->revision()) {
        // Noted before the signal is sent, so one revision is announced once, however often the
        // view is painted.
        markSeenRevision_ = doc_->revision();
        emit markedTextChanged();
    }
    QPainter p(viewport());
    const QRect exposed = e->rect();  // the caret's blink: its own line only
    const QPalette& pal = palette();
    const bool focused = hasFocus();
    const Pos from = selectionStart(), to = selectionEnd(), caret = sel_.caret;
    const bool selection = focused && hasSelection();
    QTextCharFormat selected;
    selected.setBackground(pal.brush(QPalette::Active, QPalette::Highlight));
    selected.setForeground(pal.brush(QPalette::Active, QPalette::HighlightedText));
    p.setPen(pal.color(QPalette::Text));
    const uint64_t lines = shownLines();
    const int height = viewport()->height();
    const qreal spaceWidth = QFontMetricsF(font()).horizontalAdvance(u' ');
    for (uint64_t i = 0; first_ + i < lines; ++i) {
        const int y = textTop() + static_cast<int>(i) * lineHeight_;
        if (y >= height || y > exposed.bottom()) break;
        // A repaint for the caret's blink exposes one line's strip; lines above it are skipped
        // here and lines below end the loop, so they are not laid out again.
        if (y + lineHeight_ <= exposed.top()) continue;
        const uint64_t line = first_ + i;
        const Shown& s = shown(line);
        const QPointF at(textLeft(), y);
        QList<QTextLayout::FormatRange> ranges;
        paintFindMarks(line, s, ranges);
        if (selection && line >= from.line && line <= to.line) {
            // The first and last selected lines are covered in part, those between from end to
            // end. unitOf holds columns outside the laid out part to its edges.
            const int a = line == from.line ? s.unitOf(from.column) : 0;
            const int b =
                line == to.line ? s.unitOf(to.column) : static_cast<int>(s.decoded.text.size());
            if (b > a) ranges.append({a, b - a, selected});
            // The line's break, when it is selected, as a space's width.
            if (line < to.line && !s.more && (line > from.line || from.column <= s.end))
                p.fillRect(QRectF(at.x() + s.xOf(s.end), y, spaceWidth, lineHeight_),
                           pal.brush(QPalette::Active, QPalette::Highlight));
        }
        const bool caretHere = line == caret.line && focused;
        if (caretHere && !preedit_.isEmpty()) {
            // Text being composed by the input method, underlined at the caret.
            const int unit = s.unitOf(caret.column);
            // Text being composed is not in the document, so it gets a layout for this paint alone
            // and the kept one stays as it is.
            QTextLayout composing(s.decoded.text, font());
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            composing.setTextOption(option);
            composing.setPreeditArea(unit, preedit_);
            QTextCharFormat underline;
            underline.setFontUnderline(true);
            composing.setFormats({{unit, static_cast<int>(preedit_.size()), underline}});
            composing.beginLayout();
            QTextLine l = composing.createLine();
            l.setLineWidth(kWideLine);
            composing.endLayout();
            composing.draw(&p, at);
            // The input method's cursor counts from the start of the composed text, which itself
            // starts at the caret's unit.
            if (caretOn_) composing.drawCursor(&p, at, unit + preeditCursor_, 1);
        } else if (s.layout) {
            s.layout->draw(&p, at, ranges);
            // unitOf would hold a caret outside the laid out part to its edge and show it there;
            // this test keeps it from being drawn at a place where it is not.
            const bool onScreen = caret.column >= s.start &&
                                  (caret.column < s.end || (caret.column == s.end && !s.more) ||
                                   s.decoded.text.isEmpty());
            if (caretHere && caretOn_ && onScreen)
                s.layout->drawCursor(&p, at, s.unitOf(caret.column), 1);
        }
        // With no drag over the view dropAt_ holds line UINT64_MAX, which no painted line equals.
        if (dropAt_.line == line) {
            const qreal x = at.x() + s.xOf(dropAt_.column);
            p.fillRect(QRectF(x, y, 1, lineHeight_), pal.color(QPalette::Text));
        }
    }
}

// --- the find's marks ---

QColor ListView::findMarkColor() {
    return QColor(255, 236, 128);
}

QColor ListView::currentMarkColor() {
    return QColor(255, 160, 64);
}

void ListView::setFindMarks(const std::string& needle, bool matchCase,
                            std::optional<qv::FindHit> current) {
    // The marks kept by line depend on the needle and the case rule, not on the current hit, so
    // moving from hit to hit keeps them.
    if (needle != markNeedle_ || matchCase != markCase_) marks_.clear();
    markNeedle_ = needle;
    markCase_ = matchCase;
    markCurrent_ = current;
    // The marks now belong to this revision, so the next paint does not report a change of text,
    // and the current hit is marked as such until the text changes.
    markCurrentRevision_ = markSeenRevision_ = doc_->revision();
    viewport()->update();
}

std::vector<std::pair<uint64_t, uint64_t>> ListView::findMarksOf(uint64_t line,
                                                                 const Shown& s) const {
    if (marksRevision_ != doc_->revision() || marksLeft_ != left_ || marks_.size() > kMostCached) {
        marks_.clear();
        marksRevision_ = doc_->revision();
        marksLeft_ = left_;
    }
    // An empty entry is made first, so a line without hits is remembered too and not searched at
    // each paint.
    const auto [at, fresh] = marks_.try_emplace(line);
    if (!fresh) return at->second;
    // The part on screen and what a hit that shows in part needs around it:
    // a find over these bytes only, so that no mark waits for a search of
    // the rest of the text. A hit lies within one line.
    const uint64_t n = markNeedle_.size(), length = doc_->lineLength(line);
    // A hit that starts up to a needle's length before the part on screen can reach into it. With
    // the part at 1000 and a needle of 5 bytes, the search starts at 995; the bounds keep it
    // within the line.
    const uint64_t from = s.start > n ? s.start - n : 0, to = std::min(length, s.end + n);
    const qv::TextFind find(doc_->snapshot({line, from}, {line, to}), markNeedle_, markCase_);
    constexpr std::size_t kMostMarks = 1024;
    // Columns in the snapshot count from `from`, which is added back. The search goes on one byte
    // after the last hit's start, not after its end, so that overlapping hits can be found. The
    // limit bounds the work for one line.
    for (auto hit = find.next({0, 0}); hit && hit->from.line == 0 && at->second.size() < kMostMarks;
         hit = find.next({0, hit->from.column + 1}))
        at->second.emplace_back(from + hit->from.column, from + hit->to.column);
    return at->second;
}

void ListView::paintFindMarks(uint64_t line, const Shown& s,
                              QList<QTextLayout::FormatRange>& ranges) const {
    if (markNeedle_.empty()) return;
    // The current hit is a place in the text it was found in; after an edit the same place may
    // hold something else.
    const bool current = markCurrent_ && markCurrentRevision_ == doc_->revision() &&
                         markCurrent_->from.line == line;
    QTextCharFormat mark, currentMark;
    mark.setBackground(findMarkColor());
    currentMark.setBackground(currentMarkColor());
    for (const auto& [a, b] : findMarksOf(line, s)) {
        const int ua = s.unitOf(a), ub = s.unitOf(b);
        // A hit beside the part on screen has both ends held to the same edge and leaves nothing
        // to mark.
        if (ub <= ua) continue;
        const bool isCurrent = current && markCurrent_->from.column == a;
        ranges.append({ua, ub - ua, isCurrent ? currentMark : mark});
    }
}

QRect ListView::caretRect() const {
    const Pos caret = sel_.caret;
    const Shown& s = shown(caret.line);
    // For a caret above the view the row is 0; the plain difference of unsigned numbers would wrap
    // round.
    const int row = static_cast<int>(caret.line - std::min(caret.line, first_));
    const qreal x = textLeft() + s.xOf(caret.column);
    return QRect(qRound(x), textTop() + row * lineHeight_, 1, lineHeight_);
}

// -1 means the caret is outside the laid out part of its line; moveVertically then goes by the
// byte column.
qreal ListView::caretX() const {
    const Pos caret = sel_.caret;
    const Shown& s = shown(caret.line);
    if (caret.column < s.start || caret.column > s.end) return -1;
    return s.xOf(caret.column);
}

// --- caret and edits ---

void ListView::moveCaret(Pos to, bool select, bool keepX) {
    // The common end of caret moves. The selection is changed first, as the steps after it,
    // scrolling, blinking and the accessibility event, read the caret from it.
    sel_.moveCaret(to, select);
    // Any move but a vertical one gives up the x that Up and Down aim for.
    if (!keepX) wantedX_ = -1;
    // Offered once the events of this key or click are done.
    if (select && !sel_.empty()) primary_.schedule();
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, ListViewAccessible(this).cursorPosition());
        QAccessible::updateAccessibility(&event);
    }
    emit positionChanged();
}

// A caret that has just moved is shown at once and blinks from there. A flash time of 1000 ms
// switches it every 500; at 0 or less, or without focus, it does not blink.
void ListView::restartBlink() {
    caretOn_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void ListView::edit(Pos from, Pos to, const QString& text, qv::Document::Join join) {
    keepPrimary();
    const QByteArray bytes = text.toUtf8();
    // Within one line, and no break typed: the other lines stay as laid
    // out, and their ends known.
    const uint64_t before = doc_->revision();
    // A break in the new text or a range over two lines shifts the lines below, and layouts kept
    // by line number would then belong to other lines.
    const bool oneLine = from.line == to.line && !bytes.contains('\r') && !bytes.contains('\n');
    const TextChange change =
        doc_->replace(from, to, {bytes.constData(), static_cast<std::size_t>(bytes.size())}, join);
    // The kept ends are carried over to the new revision only if they were right for the one
    // before the edit; otherwise the old revision stays noted and the next use empties them.
    if (oneLine && endsRevision_ == before) {
        ends_.erase(from.line);
        endsRevision_ = doc_->revision();
    }
    if (oneLine && cacheRevision_ == before) {
        cache_.erase(from.line);
        cacheRevision_ = doc_->revision();
    } else {
        forgetShown();
    }
    // The bars come before the caret: they bring first_ back within a text that may now be
    // shorter, and moveCaret judges from first_ whether it has to scroll.
    updateScrollBars();
    moveCaret(change.to, false);
    updateScrollBars();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::TextUpdated);
        QAccessible::updateAccessibility(&event);
    }
}

// Typed keys and input method commits pass true for `merge`, so that a run of them can be joined
// in the history.
void ListView::insertText(const QString& text, bool merge) {
    // Typed over a selection, the text starts typing that the next keys join.
    const auto join = merge ? qv::Document::Join::Typing : qv::Document::Join::Not;
    if (hasSelection())
        edit(selectionStart(), selectionEnd(), text, join);
    else
        edit(sel_.caret, sel_.caret, text, join);
}

void ListView::deleteSelection() {
    if (hasSelection()) edit(selectionStart(), selectionEnd(), QString());
}

void ListView::selectAll() {
    sel_.anchor = {0, 0};
    // The caret goes to the end of the text, so the view scrolls there as well.
    moveCaret(endPos(), true);
}

void ListView::copy() {
    if (!hasSelection()) return;
    const uint64_t size = selectionSize();
    if (size > copyLimit()) {
        emit copyTooLarge(size);
        return;
    }
    // A promise of the text, kept by its pieces until a program asks.
    QGuiApplication::clipboard()->setMimeData(offerSelection(), QClipboard::Clipboard);
}

TextOffer* ListView::offerSelection() const {
    // The offer holds a snapshot, not the document: cut deletes the text right after offering it.
    // Both callers pass the object to setMimeData, which takes it over.
    return new TextOffer(doc_->snapshot(selectionStart(), selectionEnd()));
}

void ListView::cut() {
    if (!hasSelection()) return;
    // Tested here too, as copy does not tell its caller that it refused; the deletion below would
    // then lose text that is not on the clipboard.
    if (selectionSize() > copyLimit()) {
        emit copyTooLarge(selectionSize());
        return;
    }
    copy();
    deleteSelection();
}

void ListView::paste() {
    pasteFrom(QClipboard::Clipboard);
}

void ListView::pasteFrom(QClipboard::Mode mode) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    if (!mime || !mime->hasText()) return;
    const QString text = mime->text();
    // An empty paste is dropped, since insertText would put it in place of the selection and so
    // delete it.
    if (!text.isEmpty()) insertText(text);
}

void ListView::offerPrimary() {
    primary_.offer(*doc_, sel_, copyLimit());
}

// Called before the text changes: an offer still waiting for its timer would otherwise be made
// from the changed text. While the mouse is still selecting, the offer is left to the button's
// release.
void ListView::keepPrimary() {
    if (primary_.scheduled() && !selecting_) offerPrimary();
}

void ListView::undo() {
    stepHistory(&Document::undo);
}

void ListView::redo() {
    stepHistory(&Document::redo);
}

void ListView::stepHistory(std::optional<TextChange> (Document::*step)()) {
    keepPrimary();
    const auto change = ((*doc_).*step)();
    // With nothing to undo or redo the view stays as it is.
    if (!change) return;
    // A step may touch many lines, so no layout is kept, unlike in edit. The caret goes to the end
    // of the change, held to the last shown line.
    forgetShown();
    updateScrollBars();
    moveCaret(std::min(change->to, endPos()), false);
}

// --- events ---

bool ListView::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // The editing keys are the view's own, whatever the window's shortcuts.
        if (TakesOverShortcuts(*static_cast<QKeyEvent*>(e))) {
            // Accepting the override makes Qt send the key to the view as an ordinary press
            // instead of running the window's shortcut.
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

bool ListView::focusNextPrevChild(bool next) {
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void ListView::keyPressEvent(QKeyEvent* e) {
    // The table comes before typed text, so a printable key with an entry would run its action and
    // not be typed.
    if (const KeyBinding* b = BindingOf(*e)) {
        if (const auto* m = std::get_if<Movement>(&b->action))
            move(*m);
        else
            run(std::get<Command>(b->action));
    } else if (IsTyped(*e)) {
        insertText(e->text(), true);
    } else {
        // An ignored press goes on to the parent widget.
        e->ignore();
        return;
    }
    e->accept();
}

void ListView::moveVertically(int64_t by, bool select) {
    const Pos caret = sel_.caret;
    // The x is taken at the first of a run of vertical moves and kept through the rest: from x 300
    // over a line that ends at 50, the caret comes back to 300 on the next long line.
    if (wantedX_ < 0) wantedX_ = caretX();
    // A scale over the line numbers serves to hold the target between the first and the last shown
    // line.
    const uint64_t line = ScrollScale(shownLines() - 1).step(caret.line, by);
    Pos to{line, 0};
    if (wantedX_ >= 0) {
        const Shown& s = shown(line);
        if (s.layout && !s.decoded.text.isEmpty())
            to.column = s.columnOf(s.layout->lineAt(0).xToCursor(wantedX_));
        else
            to.column = std::min(s.start, doc_->lineLength(line));
    } else {
        // The same byte column can fall inside a character of the other line, so its start is
        // taken.
        to.column = charStart(line, std::min(caret.column, doc_->lineLength(line)));
    }
    const auto page = static_cast<int64_t>(pageLines());
    // A page move shifts the view by as much as the caret, which so keeps its row where the text
    // allows; afterwards moveCaret finds the line on screen and has little or nothing to scroll.
    if (by == page || by == -page) {
        first_ = scale_.step(first_, by);
        updateScrollBars();
    }
    moveCaret(to, select, true);
}

void ListView::move(Movement m) {
    const Pos caret = sel_.caret;
    const auto page = static_cast<int64_t>(pageLines());
    switch (m.to) {
    case Move::NextChar: moveCaret(nextPos(caret), m.select); break;
    case Move::PreviousChar: moveCaret(prevPos(caret), m.select); break;
    case Move::NextLine: moveVertically(1, m.select); break;
    case Move::PreviousLine: moveVertically(-1, m.select); break;
    case Move::NextPage: moveVertically(page, m.select); break;
    case Move::PreviousPage: moveVertically(-page, m.select); break;
    case Move::StartOfLine: moveCaret({caret.line, 0}, m.select); break;
    case Move::EndOfLine: moveCaret({caret.line, doc_->lineLength(caret.line)}, m.select); break;
    case Move::StartOfDocument: moveCaret({0, 0}, m.select); break;
    case Move::EndOfDocument: moveCaret(endPos(), m.select); break;
    case Move::NextWord: moveCaret(wordPos(caret, true), m.select); break;
    case Move::PreviousWord: moveCaret(wordPos(caret, false), m.select); break;
    }
}

void ListView::run(Command c) {
    const Pos caret = sel_.caret;
    // The deletions take the selection where there is one.
    const bool deletion = c == Command::DeleteNextChar || c == Command::DeletePreviousChar ||
                          c == Command::DeleteEndOfWord || c == Command::DeleteStartOfWord ||
                          c == Command::DeleteEndOfLine;
    if (deletion && hasSelection()) {
        deleteSelection();
        return;
    }
    switch (c) {
    case Command::SelectAll: selectAll(); break;
    case Command::Copy: copy(); break;
    case Command::Cut: cut(); break;
    case Command::Paste: paste(); break;
    case Command::PastePrimary:
        pasteFrom(PrimarySelection::supported() ? QClipboard::Selection : QClipboard::Clipboard);
        break;
    case Command::Undo: undo(); break;
    case Command::Redo: redo(); break;
    case Command::DeleteNextChar:
        // At the end of the text nextPos gives the caret itself, and no empty edit is made.
        if (nextPos(caret) != caret) edit(caret, nextPos(caret), QString());
        break;
    case Command::DeletePreviousChar:
        if (prevPos(caret) != caret) edit(prevPos(caret), caret, QString());
        break;
    case Command::DeleteEndOfWord: edit(caret, wordPos(caret, true), QString()); break;
    case Command::DeleteStartOfWord: edit(wordPos(caret, false), caret, QString()); break;
    case Command::DeleteEndOfLine: {
        const Pos end{caret.line, doc_->lineLength(caret.line)};
        // At the end of a line nothing is deleted; the break stays.
        if (end != caret) edit(caret, end, QString());
        break;
    }
    case Command::NewLine: insertText(QStringLiteral("\n")); break;
    case Command::Find: emit findRequested(0); break;
    case Command::FindNext: emit findRequested(1); break;
    case Command::FindPrevious: emit findRequested(-1); break;
    case Command::GoToLine: emit goToLineRequested(); break;
    }
}
void ListView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint point = e->position().toPoint();
    const Pos at = posAt(point);
    if (tripleClick_.isActive() &&
        (point - tripleAt_).manhattanLength() < QApplication::startDragDistance()) {
        // A third click: the line, with its break.
        tripleClick_.stop();
        // The line becomes the unit of the selection, so dragging on from the third click goes by
        // whole lines.
        std::tie(unitStart_, unitEnd_) = lineAt(at.line);
        unit_ = Unit::Line;
        sel_.anchor = unitStart_;
        moveCaret(unitEnd_, true);
        selecting_ = true;
        return;
    }
    unit_ = Unit::Character;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // A press inside the selection may start a drag or be a plain click. The caret is left alone
    // until the mouse moves far enough or the button is released, as moving it now would end the
    // selection to be dragged.
    if (!shift && sel_.holds(at)) {
        maybeDrag_ = true;
        pressAt_ = point;
        return;
    }
    moveCaret(at, shift);
    selecting_ = true;
}

std::pair<ListView::Pos, ListView::Pos> ListView::wordAt(Pos at) const {
    // From the word's start to where the next one starts.
    Pos start = at;
    if (at.column > 0) {
        const Pos back = wordPos(at, false);
        if (back.line == at.line) start = back;
    }
    Pos end = wordPos(start, true);
    // At the end of a line the next word is on the next line. The range is held to its own line,
    // so an empty line gives an empty range.
    if (end.line != at.line) end = {at.line, doc_->lineLength(at.line)};
    return {start, end};
}

std::pair<ListView::Pos, ListView::Pos> ListView::lineAt(uint64_t line) const {
    // The range ends at the start of the next line and so takes in the break; the last shown line
    // has no next one and ends with its text.
    if (line + 1 < shownLines()) return {{line, 0}, {line + 1, 0}};
    return {{line, 0}, {line, doc_->lineLength(line)}};
}

void ListView::selectTo(Pos at) {
    if (unit_ == Unit::Character) {
        moveCaret(at, true);
        return;
    }
    // By whole words or lines, the first one always in.
    const auto [start, end] = unit_ == Unit::Word ? wordAt(at) : lineAt(at.line);
    const Selection span = Selection::Spanning(unitStart_, unitEnd_, start, end, at);
    sel_.anchor = span.anchor;
    moveCaret(span.caret, true);
}

void ListView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint point = e->position().toPoint();
    if (maybeDrag_) {
        if ((point - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag starts, as startDrag does not return until the drag is over.
            maybeDrag_ = false;
            startDrag();
        }
        return;
    }
    if (!selecting_) return;
    // Kept for the auto-scroll timer: a mouse held still outside the view sends no more moves, yet
    // the selection has to go on growing.
    lastMouse_ = point;
    selectTo(posAt(point));
    if (viewport()->rect().contains(point))
        autoScroll_.stop();
    else if (!autoScroll_.isActive())
        autoScroll_.start(50, this);
}

void ListView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::MiddleButton) {
        // The primary selection pasted where the button was clicked.
        if (PrimarySelection::supported()) {
            setCaret(posAt(e->position().toPoint()));
            pasteFrom(QClipboard::Selection);
        }
        return;
    }
    if (maybeDrag_) {
        maybeDrag_ = false;
        // No drag came of the press in the selection, so it was a click, and the caret goes there
        // now.
        moveCaret(posAt(e->position().toPoint()), false);
    }
    autoScroll_.stop();
    if (selecting_) {
        // While the button was down the primary selection's timer was passed over, so the offer is
        // made here, once, with the final selection.
        selecting_ = false;
        offerPrimary();
    }
}

void ListView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    maybeDrag_ = false;
    const QPoint point = e->position().toPoint();
    std::tie(unitStart_, unitEnd_) = wordAt(posAt(point));
    unit_ = Unit::Word;
    sel_.anchor = unitStart_;
    moveCaret(unitEnd_, true);
    selecting_ = true;
    tripleAt_ = point;
    // Qt reports the third click as an ordinary press; the timer and the place kept in tripleAt_
    // are how mousePressEvent tells it from a new first one.
    tripleClick_.start(QApplication::doubleClickInterval(), this);
}

void ListView::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        e->ignore();
        return;
    }
    const QPoint delta = e->angleDelta();
    const bool across = delta.y() == 0 || (e->modifiers() & Qt::ShiftModifier);
    // Fine wheels and touchpads send parts of a notch, which add up here: three deltas of 40 make
    // one notch of 120. The remainder keeps its sign, so -130 is one notch back with -10 left
    // over.
    wheelRest_ += across ? (delta.x() ? delta.x() : delta.y()) : delta.y();
    const int notches = wheelRest_ / 120;
    wheelRest_ %= 120;
    if (notches == 0) return;
    // A wheel turned away from the user gives a positive delta and goes towards the start, hence
    // the minus: one notch at 3 lines is -3.
    const int64_t lines = -static_cast<int64_t>(notches) * QApplication::wheelScrollLines();
    if (across) {
        QScrollBar* h = horizontalScrollBar();
        h->setValue(h->value() + static_cast<int>(lines) * h->singleStep());
    } else {
        setFirstLine(scale_.step(first_, lines));
    }
    e->accept();
}

bool ListView::eventFilter(QObject* watched, QEvent* e) {
    // The wheel over the bar moves by lines too, never by the bar's scale.
    if (watched == verticalScrollBar() && e->type() == QEvent::Wheel) {
        // wheelEvent reads the delta and the modifiers but no position, so an event meant for the
        // bar can be handed to it as it is.
        wheelEvent(static_cast<QWheelEvent*>(e));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}

void ListView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    restartBlink();
    // The whole viewport, not the caret alone: the selection is painted only with the focus.
    viewport()->update();
}

void ListView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    blink_.stop();
    caretOn_ = false;
    viewport()->update();
}

void ListView::timerEvent(QTimerEvent* e) {
    if (e->timerId() == blink_.timerId()) {
        caretOn_ = !caretOn_;
        // Only a strip about the caret is repainted, two pixels wider on each side.
        viewport()->update(caretRect().adjusted(-2, 0, 2, 0));
    } else if (e->timerId() == autoScroll_.timerId()) {
        const int y = lastMouse_.y();
        if (y < 0)
            setFirstLine(scale_.step(first_, -1));
        else if (y >= viewport()->height())
            setFirstLine(scale_.step(first_, 1));
        // After the scroll another line lies under the same point, so the selection is extended
        // again. A mouse beside the view, neither above nor below, scrolls no lines.
        selectTo(posAt(lastMouse_));
    } else if (e->timerId() == tripleClick_.timerId()) {
        // The time for a third click is over, and the next press counts as a first one.
        tripleClick_.stop();
    } else {
        QAbstractScrollArea::timerEvent(e);
    }
}

void ListView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // How much of a line is laid out depends on the view's width, so the layouts are made anew
    // before the bars are measured.
    forgetShown();
    updateScrollBars();
}

void ListView::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // Rounded up to whole pixels, since rows are placed and points turned into lines by whole
        // numbers. It has to be set before updateScrollBars, which counts the lines of a page by
        // it.
        lineHeight_ = qCeil(QFontMetricsF(font()).lineSpacing());
        forgetShown();
        updateScrollBars();
    }
    viewport()->update();
}

// --- input methods ---

void ListView::inputMethodEvent(QInputMethodEvent* e) {
    const QString commit = e->commitString();
    if (e->replacementLength() > 0) {
        Pos from = sel_.caret;
        // The start counts from the caret, and one of the two loops does nothing: a start of -2
        // with a length of 2 replaces the two letters before the caret.
        for (int i = 0; i < -e->replacementStart(); ++i) from = prevPos(from);
        for (int i = 0; i < e->replacementStart(); ++i) from = nextPos(from);
        Pos to = from;
        for (int i = 0; i < e->replacementLength(); ++i) to = nextPos(to);
        edit(from, to, commit);
    } else if (!commit.isEmpty()) {
        insertText(commit, true);
    }
    preedit_ = e->preeditString();
    // The cursor stands after the composed text unless an attribute of the event places it
    // elsewhere.
    preeditCursor_ = static_cast<int>(preedit_.size());
    for (const QInputMethodEvent::Attribute& a : e->attributes())
        if (a.type == QInputMethodEvent::Cursor) preeditCursor_ = a.start;
    viewport()->update();
    e->accept();
}

// Positions are given in UTF-16 units of the caret line's laid out part, the same part that is
// given as surrounding text, so the two agree. An anchor on another line cannot be told this way
// and is reported at the caret.
QVariant ListView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const Shown& s = shown(sel_.caret.line);
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return caretRect().translated(viewport()->pos());
    case Qt::ImFont: return font();
    case Qt::ImCursorPosition: return s.unitOf(sel_.caret.column);
    case Qt::ImAnchorPosition:
        return sel_.anchor.line == sel_.caret.line ? s.unitOf(sel_.anchor.column)
                                                   : s.unitOf(sel_.caret.column);
    case Qt::ImSurroundingText: return s.decoded.text;
    case Qt::ImCurrentSelection:
        // The size is tested first, so a large selection is not copied for the input method; above
        // 4096 bytes or across lines it is reported as empty.
        return selectionSize() <= kBackBytes && selectionStart().line == selectionEnd().line
                   ? selectedText()
                   : QString();
    case Qt::ImHints: return static_cast<int>(inputMethodHints());
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- drag and drop ---

void ListView::startDrag() {
    if (selectionSize() > copyLimit()) return;
    QDrag drag(this);
    drag.setMimeData(offerSelection());
    // Reset before exec, which waits until the drag ends: a drop on this same view runs dropEvent
    // in the meantime and sets it.
    dropOnSelf_ = false;
    const Qt::DropAction done = drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Moved to another widget, the text is deleted here. Dropped on this view it has been dealt
    // with by dropEvent, and a second deletion would take the text just dropped.
    if (done == Qt::MoveAction && !dropOnSelf_) deleteSelection();
}

void ListView::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasText())
        e->acceptProposedAction();
    else
        e->ignore();
}

void ListView::dragMoveEvent(QDragMoveEvent* e) {
    if (!e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    dropAt_ = posAt(e->position().toPoint());
    e->acceptProposedAction();
    viewport()->update();
}

void ListView::dragLeaveEvent(QDragLeaveEvent*) {
    dropAt_ = Pos{UINT64_MAX, 0};
    viewport()->update();
}

void ListView::dropEvent(QDropEvent* e) {
    dropAt_ = Pos{UINT64_MAX, 0};
    // The text is taken before the edits below change the document.
    const QString text = e->mimeData()->text();
    Pos at = posAt(e->position().toPoint());
    const bool move = e->source() == this && e->dropAction() == Qt::MoveAction;
    if (move) {
        dropOnSelf_ = true;
        const Pos a = selectionStart(), b = selectionEnd();
        // Dropped on itself, the selection stays as it is; dropOnSelf_ is already set, so
        // startDrag does not delete it either.
        if (at >= a && at <= b) {
            e->acceptProposedAction();
            viewport()->update();
            return;
        }
        edit(a, b, QString());
        // A place after the moved text shifts back by it.
        if (at > b)
            at = at.line == b.line ? Pos{a.line, a.column + (at.column - b.column)}
                                   : Pos{at.line - (b.line - a.line), at.column};
    }
    // A move is one step: one undo puts the text back where it was.
    edit(at, at, text, move ? qv::Document::Join::Last : qv::Document::Join::Not);
    // edit leaves the caret after the inserted text; with the anchor put at its start, the dropped
    // text ends up selected.
    const Pos end = sel_.caret;
    sel_.anchor = at;
    moveCaret(end, true);
    e->acceptProposedAction();
}

}  // namespace qv::ui
