#include "Fonts.h"

#include <climits>

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#ifdef Q_OS_WIN
#include "Wine.h"
#endif

namespace qv::ui {

namespace {

// Below this a text is no longer read comfortably; a text that does not fit
// even so shows as much as it can.
constexpr int kSmallestPixels = 7;

#ifdef Q_OS_WIN
// Whether the system draws `font` in the face it names.
bool Has(const QFont& font) {
    return QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) == 0;
}
#endif

}  // namespace

QFont WindowFont() {
#ifdef Q_OS_WIN
    // The design face is a bitmap font with an 11-pixel size: drawn as it is
    // on an unscaled screen only. On a scaled screen, or where it lacks that
    // size, its metric stand-in takes its place, and else the system's font.
    QFont design(QStringLiteral("MS Sans Serif"));
    design.setPixelSize(11);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const bool unscaled = !screen || screen->devicePixelRatio() == 1.0;
    if (Has(design) && QFontInfo(design).pixelSize() == 11 &&
        (unscaled || QFontDatabase::isSmoothlyScalable(design.family())))
        return design;
    QFont standIn(QStringLiteral("Microsoft Sans Serif"));
    standIn.setPointSize(8);
    if (Has(standIn)) return standIn;
    return QGuiApplication::font();
#else
    // The face the fixed layout has been drawn with on Linux.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    return font;
#endif
}

QString WithoutTrailingSpaces(QString text) {
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}

void FitText(QWidget* w, const QString& shown, int room) {
    QFont font = w->font();
    auto fits = [&] { return QFontMetrics(font).horizontalAdvance(shown) <= room; };
    if (fits()) return;
#ifdef Q_OS_WIN
    // Under Wine, Qt's hinted (GDI) text loses parts of its glyphs at the
    // smaller sizes texts are fitted to; unhinted text is drawn another way.
    if (RunningUnderWine()) font.setHintingPreference(QFont::PreferNoHinting);
#endif
    int pixels = QFontInfo(font).pixelSize();
    while (!fits() && pixels > kSmallestPixels) font.setPixelSize(--pixels);
    w->setFont(font);
}

void FitButtonText(QAbstractButton* b, const QString& prefix) {
    QStyleOptionButton option;
    option.initFrom(b);
    int room = 0;
    if (qobject_cast<QCheckBox*>(b)) {
        room = b->width() - b->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, b) -
               b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, b);
    } else {
        room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width();
    }
    FitText(b, prefix + b->text(), room);
}

int TextBaseline(const QWidget* field) {
    // As an edit lays out its line: its contents less its text margins, the
    // line centred in them. A combo box's edit has no frame and fills the
    // box's edit field (placed there when the box is first shown).
    QRect contents;
    if (const auto* combo = qobject_cast<const QComboBox*>(field)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        contents = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxEditField, combo);
        if (combo->lineEdit()) contents = contents.marginsRemoved(combo->lineEdit()->textMargins());
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(field)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth =
            edit->hasFrame()
                ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                : 0;
        contents = edit->style()
                       ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                       .marginsRemoved(edit->textMargins());
    } else {
        contents = field->rect();
    }
    const QFontMetrics metrics = field->fontMetrics();
    return contents.y() + (contents.height() - metrics.height() + 1) / 2 + metrics.ascent();
}

void PutOnBaseline(QLabel* label, const QWidget* field) {
    const int baseline = field->y() + TextBaseline(field);
    // A label draws its line centred in its height.
    const QFontMetrics metrics = label->fontMetrics();
    const int lead = (label->height() - metrics.height()) / 2;
    label->move(label->x(), baseline - metrics.ascent() - lead);
}

QRect SignButton::textRoom() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // Inside the bevel, and inside the frame the default button of a dialog
    // gets (none in a main window, where the style keeps room for it all
    // the same).
    int inset = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    if (option.features & QStyleOptionButton::DefaultButton)
        inset += style()->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &option, this);
    return rect().adjusted(inset, inset, -inset, -inset);
}

namespace {

// A glyph of the sign as drawn, in the screen's pixels: its ink cut to its
// edges, and where that stands against the glyph's origin on the baseline.
struct Glyph {
    QImage ink;
    QPoint offset;
};

// Whether a pixel of an image drawn in one colour on nothing is ink.
bool Inked(const QImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
           qAlpha(image.pixel(x, y)) > 40;
}

// `c` in `font` and `colour` at `ratio` screen pixels a pixel, drawn again
// a pixel of the window (in screen pixels, at least one) further right when
// `overstrike` (how a system makes a face bold that has no bold of its own).
Glyph DrawGlyph(QChar c, const QFont& font, const QColor& colour, qreal ratio, bool overstrike) {
    const QFontMetrics metrics(font);
    const int pad = 2;
    QImage image(QSize(metrics.horizontalAdvance(c) + metrics.height() + 2 * pad,
                       metrics.height() + 2 * pad) *
                     ratio,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    const QPointF origin(pad, pad + metrics.ascent());
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(origin, QString(c));
        // As wide again as a stroke of the face's pixel at this scale.
        if (overstrike)
            for (int more = 1; more <= qMax(1, qRound(ratio)); ++more)
                painter.drawText(origin + QPointF(more / ratio, 0), QString(c));
    }
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Inked(image, x, y)) box |= QRect(x, y, 1, 1);
    Glyph glyph;
    if (box.isEmpty()) return glyph;
    glyph.ink = image.copy(box);
    glyph.ink.setDevicePixelRatio(1);
    glyph.offset = box.topLeft() - (origin * ratio).toPoint();
    return glyph;
}

// The ink of a text drawn with `font`, summed over its pixels.
qint64 InkMass(const QString& text, const QFont& font, qreal ratio) {
    qint64 mass = 0;
    for (QChar c : text) {
        const QImage ink = DrawGlyph(c, font, Qt::black, ratio, false).ink;
        for (int y = 0; y < ink.height(); ++y)
            for (int x = 0; x < ink.width(); ++x) mass += qAlpha(ink.pixel(x, y));
    }
    return mass;
}

// Whether glyph `b` at `at` comes within a pixel of `a` at the origin.
bool Touch(const QImage& a, const QImage& b, QPoint at) {
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            if (!Inked(b, x, y)) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (Inked(a, at.x() + x + dx, at.y() + y + dy)) return true;
        }
    return false;
}

}  // namespace

QImage SignButton::signImage(const QColor& colour, qreal ratio, int widest) const {
    const QString sign = text();
    const QFont f = font();
    // A face the system cannot make bold is drawn bold by overstriking.
    bool overstrike = false;
    if (f.bold()) {
        QFont regular = f;
        regular.setBold(false);
        overstrike = InkMass(sign, f, ratio) * 10 < InkMass(sign, regular, ratio) * 13;
    }
    QList<Glyph> glyphs;
    QList<int> at;  // where each glyph's ink starts, across
    const QFontMetrics metrics(f);
    qreal pen = 0;
    for (QChar c : sign) {
        Glyph g = DrawGlyph(c, f, colour, ratio, overstrike);
        at.append(qRound(pen * ratio) + g.offset.x());
        pen += metrics.horizontalAdvance(c);
        glyphs.append(std::move(g));
    }
    if (glyphs.isEmpty()) return {};
    // Too wide for its place: each glyph moves closer to the one before it,
    // a pixel at a time, as long as the two do not touch.
    auto width = [&] {
        int right = 0;
        for (int i = 0; i < glyphs.size(); ++i) right = qMax(right, at[i] + glyphs[i].ink.width());
        return right - at[0];
    };
    for (bool moved = true; width() > widest && moved;) {
        moved = false;
        for (int i = 1; i < glyphs.size() && width() > widest; ++i) {
            const QPoint step(at[i] - 1 - at[i - 1], glyphs[i].offset.y() - glyphs[i - 1].offset.y());
            if (glyphs[i].ink.isNull() || glyphs[i - 1].ink.isNull() ||
                Touch(glyphs[i - 1].ink, glyphs[i].ink, step))
                continue;
            for (int j = i; j < glyphs.size(); ++j) --at[j];
            moved = true;
        }
    }
    int top = INT_MAX, bottom = INT_MIN;
    for (const Glyph& g : glyphs) {
        if (g.ink.isNull()) continue;
        top = qMin(top, g.offset.y());
        bottom = qMax(bottom, g.offset.y() + g.ink.height());
    }
    if (top == INT_MAX) return {};
    QImage image(width(), bottom - top, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int i = 0; i < glyphs.size(); ++i)
        painter.drawImage(at[i] - at[0], glyphs[i].offset.y() - top, glyphs[i].ink);
    return image;
}

void SignButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const bool focused = option.state & QStyle::State_HasFocus;
    // The style draws the button without its text and its focus frame.
    option.text.clear();
    option.icon = QIcon();
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_PushButton, option);

    // The rest is placed in the screen's own pixels: the sign's ink in the
    // middle of the room inside the bevel, and the focus frame's dots around
    // it with a pixel of room. A sign too wide to leave that room inside the
    // bevel (">>" at the window's size in a 20-pixel button) has its frame
    // on the bevel, within the button's outer line; its glyphs come closer
    // where even that is short.
    const qreal ratio = devicePixelRatioF();
    const QRect button(QPoint(0, 0), QPoint(qRound(width() * ratio) - 1, qRound(height() * ratio) - 1));
    const QRect frameRoom = button.adjusted(1, 1, -1, -1);
    // In the middle of the button, whether or not the style gives it the
    // frame of a default button (it does while the button has the focus),
    // so the sign stays where it is when the focus comes.
    QPoint shift;
    if (isDown())
        shift = QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this)) *
                ratio;
    const QColor colour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                          QPalette::ButtonText);
    const QImage sign = signImage(colour, ratio, frameRoom.width() - 4);
    painter.save();
    painter.resetTransform();
    painter.scale(1 / ratio, 1 / ratio);
    QRect ink;
    if (!sign.isNull()) {
        ink = QRect(QPoint((button.width() - sign.width()) / 2, (button.height() - sign.height()) / 2) + shift,
                    sign.size());
        painter.drawImage(ink.topLeft(), sign);
    }
    if (focused) {
        // Dots on every other pixel, as a system draws a focus frame.
        const QRect frame = (ink.isNull() ? frameRoom : ink.adjusted(-2, -2, 2, 2)) & frameRoom;
        for (int x = frame.left(); x <= frame.right(); ++x)
            for (int y : {frame.top(), frame.bottom()})
                if ((x + y) % 2 == 0) painter.fillRect(x, y, 1, 1, colour);
        for (int y = frame.top() + 1; y < frame.bottom(); ++y)
            for (int x : {frame.left(), frame.right()})
                if ((x + y) % 2 == 0) painter.fillRect(x, y, 1, 1, colour);
    }
    painter.restore();
}

}  // namespace qv::ui
