#include "Fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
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

void SignButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const bool focused = option.state & QStyle::State_HasFocus;
    const QString sign = option.text;
    // The style draws the button without its text and its focus frame.
    option.text.clear();
    option.icon = QIcon();
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_PushButton, option);
    QRect room = textRoom();
    if (isDown())
        room.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    painter.drawItemText(room, Qt::AlignCenter, palette(), isEnabled(), sign,
                         QPalette::ButtonText);
    if (focused) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = room;
        focus.backgroundColor = palette().button().color();
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace qv::ui
