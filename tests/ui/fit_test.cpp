// Every fixed text of the three windows fits the room the fixed layout gives
// it, in whatever font the program picked on the system it runs on: a label's
// text is cut by neither of its edges and lies clear of every other control
// on its line, at the window's font size with its spaces, on its field's
// baseline; a check box's and a button's text fit inside them, the ">>"
// sign bold at no less than the window's font size; the About window keeps its
// size with the home page address whole; each window's frame stands in the
// middle of the screen. The focus frame of ">>" keeps a pixel of room from
// the sign's ink, and the sign is bold. Run on Linux (offscreen) and,
// cross-built, under Wine, each at several screen scales.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "Fixture.h"
#include "Fonts.h"
#include "Ranges.h"

using namespace qv::ui;

namespace {

// Trailing spaces may run under the next control unseen.
int TextWidth(const QWidget* w, const QString& text) {
    QString shown = text;
    while (shown.endsWith(u' ')) shown.chop(1);
    return w->fontMetrics().horizontalAdvance(shown);
}

// The part of a label that shows its text, in the label's own coordinates:
// where it draws the text (from its left edge, or centred with its spaces),
// less the spaces at either end.
QPair<int, int> Ink(const QLabel* l) {
    const QFontMetrics metrics = l->fontMetrics();
    const QString text = l->text();
    const QString shown = text.trimmed();
    const int full = metrics.horizontalAdvance(text);
    const int start = (l->alignment() & Qt::AlignHCenter) ? (l->width() - full) / 2 : 0;
    const int left = start + metrics.horizontalAdvance(text.left(text.indexOf(shown)));
    return {left, left + metrics.horizontalAdvance(shown)};
}

// The inside of a parent's frame, left and right.
QPair<int, int> Inside(const QWidget* parent) {
    if (const auto* group = qobject_cast<const QGroupBox*>(parent)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        const int frame = group->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, group);
        return {frame, group->width() - frame};
    }
    const QRect inside = parent->contentsRect();
    return {inside.left(), inside.right() + 1};
}

struct Failure {
    QString where;
    int needed, room;
};

// The baseline of a label's text, in its parent: its line is centred in it.
int LabelBaseline(const QLabel* l) {
    const QFontMetrics metrics = l->fontMetrics();
    return l->y() + (l->height() - metrics.height()) / 2 + metrics.ascent();
}

void CheckWindow(QWidget* window, QList<Failure>& failures, int fontPixels) {
    const QString name = window->objectName();
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->window() != window) continue;
        if (l->text().trimmed().isEmpty() || l->objectName() == QLatin1String("Plist")) continue;
        const QString where = name + "/" + l->objectName();
        // A text of several words at the window's size, so its spaces keep
        // their width: a text made smaller to fit loses them first ("Начатьс").
        if (l->text().trimmed().contains(u' ') && QFontInfo(l->font()).pixelSize() < fontPixels)
            failures.append({where + " made smaller", QFontInfo(l->font()).pixelSize(), fontPixels});
        // On the baseline of its field's text.
        if (const QWidget* field = l->buddy(); field && field->parentWidget() == l->parentWidget() &&
                                               (qobject_cast<const QLineEdit*>(field) ||
                                                qobject_cast<const QComboBox*>(field))) {
            const int off = LabelBaseline(l) - (field->y() + TextBaseline(field));
            if (off != 0) failures.append({where + " off its field's baseline", off, 0});
        }
        const auto [inkLeft, inkRight] = Ink(l);
        if (inkLeft < 0 || inkRight > l->width())
            failures.append({where + " (cut by its own edges)", inkRight - inkLeft, l->width()});
        // In the parent: inside its frame, and clear of every other control
        // on the same line (of another label's text).
        const QWidget* parent = l->parentWidget();
        const int left = l->x() + inkLeft, right = l->x() + inkRight;
        const auto [inside0, inside1] = Inside(parent);
        if (left < inside0 || right > inside1)
            failures.append(
                {where + " (past its parent's frame)", right - left, inside1 - inside0});
        const int top = l->y(), bottom = l->y() + l->fontMetrics().height();
        for (const QObject* o : parent->children()) {
            const auto* w = qobject_cast<const QWidget*>(o);
            if (!w || w == l || w->isWindow() || !w->isVisibleTo(parent)) continue;
            if (w->y() >= bottom || w->y() + w->height() <= top) continue;
            int wLeft = w->x(), wRight = w->x() + w->width();
            if (const auto* other = qobject_cast<const QLabel*>(w)) {
                const auto [otherLeft, otherRight] = Ink(other);
                wLeft = w->x() + otherLeft;
                wRight = w->x() + otherRight;
            }
            if (left < wRight && right > wLeft)
                failures.append({where + " under " + w->objectName(), right - left,
                                 left < wLeft ? wLeft - left : 0});
        }
    }
    for (QCheckBox* c : window->findChildren<QCheckBox*>()) {
        if (c->window() != window) continue;
        QStyleOptionButton option;
        option.initFrom(c);
        const int box = c->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, c) +
                        c->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, c);
        const int needed = box + TextWidth(c, c->text());
        if (needed > c->width())
            failures.append({name + "/" + c->objectName(), needed, c->width()});
    }
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->window() != window) continue;
        // The check button's text gains "* " when the settings have changed.
        QString text = b->text();
        if (b->objectName() == QLatin1String("Bcheck")) text.prepend(QStringLiteral("* "));
        QStyleOptionButton option;
        option.initFrom(b);
        int room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width();
        // The sign ">>" is bold, never smaller than the window's texts, and
        // drawn in all the room inside the frame; its side bearings may
        // reach the bevel.
        if (b->objectName() == QLatin1String("Bfrom")) {
            const int pixels = QFontInfo(b->font()).pixelSize();
            if (!b->font().bold() || pixels < fontPixels)
                failures.append({name + "/Bfrom drawn at " + QString::number(pixels) + " px",
                                 pixels, fontPixels});
            const auto* sign = dynamic_cast<const SignButton*>(b);
            if (sign) room = sign->textRoom().width();
            if (const int ink = b->fontMetrics().boundingRect(text).width(); sign && ink <= room)
                continue;
        }
        const int needed = TextWidth(b, text);
        if (needed > room) failures.append({name + "/" + b->objectName(), needed, room});
    }
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) {
        if (g->window() != window) continue;
        const int needed = g->fontMetrics().horizontalAdvance(g->title()) + 16;
        if (needed > g->width())
            failures.append({name + "/" + g->objectName(), needed, g->width()});
    }
}


// What a button shows, in the screen's pixels.
QImage Shown(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// How much darker than `bare` each pixel of `drawn` is (0 to 255): the ink
// of what was drawn over the same button without it.
QList<QList<int>> Darker(const QImage& drawn, const QImage& bare) {
    QList<QList<int>> d(drawn.height(), QList<int>(drawn.width(), 0));
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            d[y][x] = qMax(0, qGray(bare.pixel(x, y)) - qGray(drawn.pixel(x, y)));
    return d;
}

// The total ink: a bold sign has clearly more than the same sign in the
// regular weight.
int Mass(const QList<QList<int>>& ink) {
    int sum = 0;
    for (const auto& row : ink)
        for (int v : row) sum += v;
    return sum;
}

// The button ">>" with the focus and without it, with and without its sign,
// and in the regular weight. Its focus frame (the pixels that the focus
// changes) keeps a pixel of room from the sign's ink on every side, and the
// sign is bold.
QStringList CheckSignButton(TForm1& form) {
    QPushButton* b = form.Bfrom;
    QStringList faults;
    b->setFocus();
    if (!QTest::qWaitFor([&] { return b->hasFocus(); })) return {"Bfrom takes no focus"};
    const QImage focused = Shown(b);
    form.Eurl->setFocus();
    if (!QTest::qWaitFor([&] { return !b->hasFocus(); })) return {"Bfrom keeps the focus"};
    const QImage plain = Shown(b);
    const QString sign = b->text();
    b->setText(QString());
    const QImage bare = Shown(b);
    b->setText(sign);
    const QFont bold = b->font();
    QFont regular = bold;
    regular.setBold(false);
    b->setFont(regular);
    const QImage thin = Shown(b);
    b->setFont(bold);

    // A pixel is ink when the sign darkens it visibly; the frame is every
    // pixel the focus changes.
    const auto ink = Darker(plain, bare);
    QList<QPoint> inkAt, frameAt;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (ink[y][x] > 40) inkAt.append({x, y});
            if (focused.pixel(x, y) != plain.pixel(x, y)) frameAt.append({x, y});
        }
    if (inkAt.isEmpty()) faults.append("no ink of the sign");
    if (frameAt.isEmpty()) faults.append("no focus frame");
    int nearest = 1 << 20;
    for (const QPoint& f : frameAt)
        for (const QPoint& i : inkAt)
            nearest = qMin(nearest, qMax(qAbs(f.x() - i.x()), qAbs(f.y() - i.y())));
    // 1: the frame touches the ink; 0: it runs over it.
    if (!frameAt.isEmpty() && nearest < 2)
        faults.append(QString("the focus frame comes within %1 px of the sign's ink").arg(nearest));
    const int boldMass = Mass(ink), thinMass = Mass(Darker(thin, bare));
    if (boldMass * 10 < thinMass * 13)
        faults.append(QString("the sign is not bold: ink %1 against %2 in the regular weight")
                          .arg(boldMass)
                          .arg(thinMass));
    return faults;
}
}  // namespace

class FitTest : public QObject {
    Q_OBJECT
private slots:
    void textsFitTheirRoom() {
        TForm1 form(QStringLiteral("list.txt"));
        form.show();
        form.Fpad()->show();
        form.Fabout()->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.Fabout()));
        // Every window's texts share one face, at one size.
        const QFont font = form.Estart1->font();
        qInfo("font \"%s\" %d px (%g pt), scale %g", qPrintable(font.family()),
              QFontInfo(font).pixelSize(), QFontInfo(font).pointSizeF(), form.devicePixelRatioF());
        const int fontPixels = QFontInfo(font).pixelSize();
        QList<Failure> failures;
        form.Franges()->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(form.Franges()));
        for (QWidget* w : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Fpad()),
                           static_cast<QWidget*>(form.Fabout()),
                           static_cast<QWidget*>(form.Franges())}) {
            CheckWindow(w, failures, fontPixels);
            // The frame, title bar and borders with it, in the middle of the
            // screen's available area.
            const QPoint off = w->frameGeometry().center() - w->screen()->availableGeometry().center();
            if (qAbs(off.x()) > 1 || qAbs(off.y()) > 1)
                failures.append({w->objectName() + " frame off the middle by " +
                                     QString::number(off.x()) + ", " + QString::number(off.y()),
                                 0, 0});
            for (QWidget* child : w->findChildren<QWidget*>()) {
                // Each window's own, in its own pass. A refused pattern's
                // message is fixed-width, so its caret stands under the place.
                if (child->window() != w) continue;
                const QWidget* refusal = form.Franges()->Mrefusal;
                if (child == refusal || refusal->isAncestorOf(child)) continue;
                QFont plain = child->font();
                plain.setBold(false);
                if (QFontInfo(plain).family() != QFontInfo(font).family())
                    failures.append({w->objectName() + "/" + child->objectName() + " face " +
                                         QFontInfo(plain).family(),
                                     0, 0});
            }
        }
        for (const Failure& f : failures)
            qWarning("%s: text %d px, room %d px", qPrintable(f.where), f.needed, f.room);
        QVERIFY(failures.isEmpty());

        TFabout* about = form.Fabout();
        QCOMPARE(about->size(), QSize(316, 79));
        QCOMPARE(about->LhomeN->text(), kHomePage);
    }

    // The sign button at start: the window shows with the focus on it.
    void signButtonFrameKeepsClearOfTheInk() {
        TForm1 form(QStringLiteral("list.txt"));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(form.Bfrom->hasFocus());
        const QStringList faults = CheckSignButton(form);
        for (const QString& f : faults)
            qWarning("Bfrom at scale %g: %s", form.devicePixelRatioF(), qPrintable(f));
        QVERIFY(faults.isEmpty());
    }
};

QUORVANT_TEST_MAIN(FitTest)
#include "fit_test.moc"
