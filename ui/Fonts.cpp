#include "Fonts.h"

#include <QCheckBox>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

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

}  // namespace qv::ui
