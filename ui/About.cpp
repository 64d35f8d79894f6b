/*
 * Lays out the About window at fixed coordinates and makes its home-page line work as a link. A
 * mouse release, a key press and a screen reader's press action all end in the link's clicked
 * signal, which the dialog connects to LhomeNClick and so to Desktop::open. The dialog's
 * constructor creates the widgets first and calls FormCreate last, because that fills in the name
 * and version and then fits the labels to their columns.
 */
#include "About.h"

#include <QAccessibleWidget>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QStyleOption>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "Desktop.h"
#include "Fonts.h"
#include "Messages.h"
#include "Placement.h"
#include "quorvant/version.h"

namespace qv::ui {

const QString kProgName = QStringLiteral("Quorvant");
const QString kHomePage = QStringLiteral("https://quorvant.example/");
const QString kMakers = QStringLiteral("Команда Quorvant");

QPixmap ProgramPixmap() {
    return QPixmap(QStringLiteral(":/quorvant.xpm"));
}

QIcon ProgramIcon() {
    return QIcon(ProgramPixmap());
}

namespace {

// The link as screen readers see it: its role, its name (the label's text)
// and the action that opens it.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        const auto* link = static_cast<const LinkLabel*>(widget());
        // The label's text is only a fallback: a name set with setAccessibleName goes through the
        // base class and wins.
        if (t == QAccessible::Name && link->accessibleName().isEmpty()) return link->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << pressAction();
    }
    void doAction(const QString& action) override {
        // A press on a disabled link falls through to the base class, so clicked is not emitted.
        if (action == pressAction() && widget()->isEnabled())
            emit static_cast<LinkLabel*>(widget())->clicked();
        else
            QAccessibleWidget::doAction(action);
    }
};

// Null tells Qt that this factory has nothing for the object, and it looks further.
QAccessibleInterface* LinkFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(LinkLabel::staticMetaObject.className()))
        if (auto* link = qobject_cast<LinkLabel*>(object)) return new LinkAccessible(link);
    return nullptr;
}

}  // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // A static local is initialised once, so the factory is installed with the first link and not
    // again for later ones.
    static const bool factory = [] {
        QAccessible::installFactory(LinkFactory);
        return true;
    }();
    Q_UNUSED(factory);
    setFocusPolicy(Qt::TabFocus);  // a click opens it, as before, and leaves the focus
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat()) emit clicked();
        // Repeats are accepted too, though they emit nothing: an ignored Enter would travel up to
        // the dialog and press its default button.
        event->accept();
        break;
    default: QLabel::keyPressEvent(event);
    }
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    // Where the keyboard is, as a button shows it.
    QStylePainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Releasing outside the label cancels the click, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TFabout::TFabout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Fabout"));
    setWindowTitle(QStringLiteral("- О программе"));
    setWindowIcon(ProgramIcon());
    setModal(true);
    setFixedSize(316, 79);

    Ilogo = new QLabel(this);
    Ilogo->setObjectName(QStringLiteral("Ilogo"));
    Ilogo->setGeometry(10, 7, 32, 32);
    Ilogo->setPixmap(ProgramPixmap());

    Bok = new QPushButton(QStringLiteral("OK"), this);
    Bok->setObjectName(QStringLiteral("Bok"));
    Bok->setGeometry(10, 48, 32, 25);
    Bok->setDefault(true);
    // Must follow setGeometry, since the room for the text is taken from the button's width.
    FitButtonText(Bok);

    GroupBox1 = new QGroupBox(QStringLiteral("   О программе   "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // Needs the fixed size set above: 316 - 265 puts the group at x = 51, clear of the logo and
    // button, which end at 42.
    GroupBox1->setGeometry(width() - 265, 0, 265, 79);

    // Positions are relative to the group box: captions start at x = 10, values at x = 140.
    auto label = [this](const char* name, const QString& text, int left, int top) {
        QLabel* l = new QLabel(text, GroupBox1);
        l->setObjectName(QLatin1String(name));
        l->move(left, top);
        return l;
    };
    Lprog = label("Lprog", QStringLiteral("Программа:"), 10, 15);
    LprogN = label("LprogN", QString(), 140, 15);
    Lmakers = label("Lmakers", QStringLiteral("Разработчик:"), 10, 37);
    LmakersN = label("LmakersN", kMakers, 140, 37);
    Lhome = label("Lhome", QStringLiteral("Домашняя страница:"), 10, 60);

    LhomeN = new LinkLabel(kHomePage, GroupBox1);
    LhomeN->setObjectName(QStringLiteral("LhomeN"));
    LhomeN->move(140, 60);
    LhomeN->setCursor(Qt::PointingHandCursor);
    QPalette blue = LhomeN->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    LhomeN->setPalette(blue);

    // The link is read with its caption, and by its address.
    Lhome->setBuddy(LhomeN);
    LhomeN->setAccessibleName(kHomePage);
    Ilogo->setAccessibleName(QStringLiteral("Значок программы"));
    Bok->setAccessibleDescription(QStringLiteral("Закрыть окно"));

    setTabOrder(Bok, LhomeN);
    connect(Bok, &QPushButton::clicked, this, &QDialog::accept);
    connect(LhomeN, &LinkLabel::clicked, this, &TFabout::LhomeNClick);
    FormCreate();
}

void TFabout::FormCreate() {
    setWindowTitle(kProgName + QStringLiteral(" - О программе"));
    LprogN->setText(kProgName + QStringLiteral(" v") + QString::fromLatin1(qv::kVersion));
    // Captions up to the values' column, values up to the group's frame.
    QStyleOptionGroupBox option;
    option.initFrom(GroupBox1);
    const int frame =
        GroupBox1->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, GroupBox1);
    for (QLabel* l : {Lprog, LprogN, Lmakers, LmakersN, Lhome, static_cast<QLabel*>(LhomeN)}) {
        // A caption at x = 10 gets 140 - 10 = 130 pixels; a value at 140 gets 265 - 140 = 125 less
        // the frame.
        const int room = l->x() < 140 ? 140 - l->x() : GroupBox1->width() - frame - l->x();
        FitText(l, WithoutTrailingSpaces(l->text()), room);
        // Resized after the font is settled, so that the link's clickable area and focus frame
        // match its drawn text.
        l->adjustSize();
    }
}

void TFabout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; they must not move the window or take the focus from the link.
    if (!event->spontaneous()) {
        CentreOnScreen(this);
        Bok->setFocus();
    }
}

void TFabout::LhomeNClick() {
    Desktop::open(QUrl(kHomePage));
}

}  // namespace qv::ui
