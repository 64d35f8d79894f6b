#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <QValidator>
#include <limits>
#include <memory>
#include <utility>

#include "About.h"
#include "CoreFileName.h"
#include "Desktop.h"
#include "FileDialog.h"
#include "Fonts.h"
#include "GenerationProgress.h"
#include "Messages.h"
#include "Placement.h"
#include "Preview.h"
#include "Ranges.h"
#include "Session.h"
#include "Unit2.h"
#include "quorvant/errors.h"
#include "quorvant/generator.h"
#include "quorvant/list_model.h"
#ifdef Q_OS_WIN
#include "Wine.h"
#endif

namespace qv::ui {

namespace {

const QString kCheck = QStringLiteral("Проверить");
const QString kGen = QStringLiteral("Генерация");
const QString kMark = QStringLiteral("* ");

std::string Utf8(const QString& s) {
    return s.toStdString();
}

// Where a position `pos` of `text` falls in its UTF-8 bytes, and back.
std::size_t Utf8Offset(const QString& text, qsizetype pos) {
    return static_cast<std::size_t>(QStringView(text).left(pos).toUtf8().size());
}
qsizetype Utf16Pos(const std::string& utf8, std::size_t offset) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(offset)).size();
}

// A label whose text shows whole in `room` pixels, up to the next control.
QLabel* Label(QWidget* parent, const char* name, const QString& text, int left, int top, int room) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    FitText(l, WithoutTrailingSpaces(text), room);
    l->adjustSize();
    return l;
}

// The first CR or LF in `text` from `from` on, or -1.
qsizetype FirstBreak(const QString& text, qsizetype from) {
    const qsizetype cr = text.indexOf(u'\r', from);
    const qsizetype lf = text.indexOf(u'\n', from);
    return cr < 0 ? lf : lf < 0 ? cr : qMin(cr, lf);
}

// Keeps a single-line field to one line: of a text pasted, dropped or typed
// in with line breaks, only its first line goes in. Every route by which text
// enters a field passes here with the caret after the new text; as the field
// held no break before, all from the first break up to the caret is the rest
// of the new text.
class FirstLineOnly : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override {
        qsizetype brk = FirstBreak(input, 0);
        if (brk < 0) return Acceptable;
        if (pos > brk) {
            input.remove(brk, pos - brk);
            pos = static_cast<int>(brk);
        }
        // A break the caret has not passed (no route known gives one) ends the text.
        brk = FirstBreak(input, brk);
        if (brk >= 0) {
            input.truncate(brk);
            pos = qMin(pos, static_cast<int>(brk));
        }
        return Acceptable;
    }
};

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, QRect at, int maxLength) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(at);
    e->setMaxLength(maxLength);
    e->setValidator(new FirstLineOnly(e));
    return e;
}

QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items, QRect at) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentIndex(0);
    c->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    c->setValidator(new FirstLineOnly(c));
    c->setGeometry(at);
    return c;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, QRect at) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(at);
    // Enter presses the focused button, as Space does.
    b->setAutoDefault(true);
    return b;
}

// What a screen reader says of a control besides its role. An editable combo
// box gets it twice: its edit, which takes the focus for it, says the same.
void Speak(QWidget* w, const QString& name, const QString& description = QString()) {
    w->setAccessibleName(name);
    w->setAccessibleDescription(description);
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        Speak(combo->lineEdit(), name, description);
}

// How a number field's text is read.
const QString kNumberForms = QStringLiteral(
    " до 999999 (шестнадцатеричное до $FFFFF), не больше 6 знаков. "
    "Шестнадцатеричное число пишется так: $1F или 0x1F.");

// The controls of one counter group, as the window's members they are made into.
struct CounterControls {
    QLabel *&Lstart, *&Lend, *&Lstep, *&Lnum, *&Lsim;
    QLineEdit *&Estart, *&Eend, *&Estep;
    QComboBox *&CBnum, *&CBsim;
};

// Fills a counter group; `n` numbers the controls' names, `dy` moves them down.
void BuildCounter(QGroupBox* g, int dy, int n, const QStringList& symbols,
                  const CounterControls& c) {
    auto name = [n](const char* stem) { return QByteArray(stem) + QByteArray::number(n); };
    // Each label's visible text is centred in the gap before its input. Its
    // spaces may reach under the neighbours, which still take the clicks.
    auto label = [&](const char* stem, const QString& text, int left, int right) {
        auto* l = new QLabel(text, g);
        l->setObjectName(QLatin1String(name(stem)));
        const QString shown = text.trimmed();
        FitText(l, shown, right - left);
        l->adjustSize();
        const QFontMetrics metrics = l->fontMetrics();
        const int lead = metrics.horizontalAdvance(text.left(text.indexOf(shown)));
        l->move(left + (right - left - metrics.horizontalAdvance(shown)) / 2 - lead, 18 + dy);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        return l;
    };
    c.Lstart = label("Lstart", QStringLiteral("Начать с "), 5, 55);
    c.Estart = Edit(g, name("Estart"), QStringLiteral("1"), {55, 15 + dy, 45, 21}, 6);
    c.Lend = label("Lend", QStringLiteral(" до "), 100, 116);
    c.Eend = Edit(g, name("Eend"), QStringLiteral("20"), {116, 15 + dy, 45, 21}, 6);
    c.Lstep = label("Lstep", QStringLiteral("Шаг "), 165, 188);
    c.Estep = Edit(g, name("Estep"), QStringLiteral("1"), {188, 15 + dy, 45, 21}, 6);
    c.Lnum = label("Lnum", QStringLiteral("Цифр "), 236, 266);
    QStringList digits;
    for (int i = 1; i <= 8; ++i) digits << QString::number(i);
    c.CBnum = Combo(g, name("CBnum"), digits, {266, 15 + dy, 40, 21});
    c.Lsim = label("Lsim", QStringLiteral("Символ "), 315, 356);
    c.CBsim = Combo(g, name("CBsim"), symbols, {356, 15 + dy, 40, 21});

    // Each label's text on its field's baseline.
    const std::pair<QLabel*, QWidget*> onBaseline[] = {{c.Lstart, c.Estart},
                                                       {c.Lend, c.Eend},
                                                       {c.Lstep, c.Estep},
                                                       {c.Lnum, c.CBnum},
                                                       {c.Lsim, c.CBsim}};
    for (const auto& [l, field] : onBaseline) PutOnBaseline(l, field);

    // Each label is read with its field; on Linux it is all that names a
    // combo box, which Qt names there by its value. The labels show no
    // mnemonic, so nothing visible changes.
    c.Lstart->setBuddy(c.Estart);
    c.Lend->setBuddy(c.Eend);
    c.Lstep->setBuddy(c.Estep);
    c.Lnum->setBuddy(c.CBnum);
    c.Lsim->setBuddy(c.CBsim);
    g->setAccessibleName(g->title().trimmed());
    const QString counter = g->accessibleName() + QStringLiteral(": ");
    Speak(c.Estart, counter + QStringLiteral("начать с"),
          QStringLiteral("Первое значение счетчика: целое число от 0") + kNumberForms);
    Speak(c.Eend, counter + QStringLiteral("до"),
          QStringLiteral("Последнее значение счетчика, больше первого: целое число от 1") +
              kNumberForms);
    Speak(c.Estep, counter + QStringLiteral("шаг"),
          QStringLiteral("На сколько растет значение счетчика: целое число от 1") + kNumberForms);
    Speak(c.CBnum, counter + QStringLiteral("цифр"),
          QStringLiteral("Сколько цифр в числе, недостающие дополняются нулями слева: "
                         "от 1 до 8 из списка или другое число"));
    Speak(c.CBsim, counter + QStringLiteral("символ"),
          QStringLiteral("Знак в ссылке, на место которого встает значение счетчика"));
}

}  // namespace

void InitApplication(QApplication& app) {
    app.setApplicationName(kProgName);
    KeepNoSettings();
    // The program speaks Russian whatever the system's language, and so do
    // Qt's own texts: the save dialog, the fields' context menus.
    // Built in (the Windows programs), or else installed beside Qt.
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QStringLiteral("qtbase_ru"), QStringLiteral(":/translations")) ||
        qtTexts->load(QStringLiteral("qtbase_ru"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qtTexts);
    // Lets desktops match the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvant.Quorvant"));
    // The classic style draws group captions on the frame, which the fixed
    // layout of the windows is made for.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) app.setStyle(style);
    app.setFont(WindowFont());
    app.setWindowIcon(ProgramIcon());
}

TForm1::TForm1(const QString& listPath, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      listPath_(listPath) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kProgName);
    setWindowIcon(ProgramIcon());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(405, 171);
    setCentralWidget(client);

    Purl = new QWidget(client);
    Purl->setObjectName(QStringLiteral("Purl"));
    Purl->setGeometry(0, 0, 405, 30);
    Lurl = Label(Purl, "Lurl", QStringLiteral("Ссылка:"), 5, 10, 50 - 5);
    // Its sign is bold at the window's size, drawn in all the button's room.
    Bfrom = new SignButton(QStringLiteral(">>"), Purl);
    Bfrom->setObjectName(QStringLiteral("Bfrom"));
    Bfrom->setGeometry(50, 5, 20, 20);
    Bfrom->setAutoDefault(true);
    QFont bold = Bfrom->font();
    bold.setBold(true);
    Bfrom->setFont(bold);
    Bfrom->setToolTip(QStringLiteral("Взять из буфера"));
    Eurl = Edit(Purl, "Eurl", QString::fromUtf8(SettingsValues::kDefaultUrl), {70, 5, 330, 21},
                std::numeric_limits<int>::max());
    PutOnBaseline(Lurl, Eurl);

    Gcount1 = new QGroupBox(QStringLiteral("  Счетчик 1  "), client);
    Gcount1->setObjectName(QStringLiteral("Gcount1"));
    Gcount1->setGeometry(0, 30, 405, 45);
    BuildCounter(Gcount1, 0, 1, {QStringLiteral("@"), QStringLiteral("&")},
                 {Lstart1, Lend1, Lstep1, Lnum1, Lsim1, Estart1, Eend1, Estep1, CBnum1, CBsim1});

    Gcount2 = new QGroupBox(QStringLiteral("  Счетчик 2  "), client);
    Gcount2->setObjectName(QStringLiteral("Gcount2"));
    Gcount2->setGeometry(0, 75, 405, 62);
    BuildCounter(Gcount2, 18, 2, {QStringLiteral("#"), QStringLiteral("%")},
                 {Lstart2, Lend2, Lstep2, Lnum2, Lsim2, Estart2, Eend2, Estep2, CBnum2, CBsim2});
    Gcount2->setEnabled(false);

    // A child of the window, lying over the group, so it works while the group is off.
    CBcount2 = new QCheckBox(QStringLiteral("Включить"), client);
    CBcount2->setObjectName(QStringLiteral("CBcount2"));
    CBcount2->setGeometry(5, 88, 76, 17);
    CBcount2->raise();
    FitButtonText(CBcount2);

    Bcheck = Button(client, "Bcheck", kCheck, {5, 146, 90, 20});
    Bgenf = Button(client, "Bgenf", QStringLiteral("В файл >>"), {120, 146, 80, 20});
    Bgenb = Button(client, "Bgenb", QStringLiteral("В буфер >>"), {210, 146, 80, 20});
    Bexit = Button(client, "Bexit", QStringLiteral("Выход"), {310, 146, 90, 20});
    FitButtonText(Bcheck, QStringLiteral("* "));  // as it shows after a change
    for (QPushButton* b : {Bgenf, Bgenb, Bexit}) FitButtonText(b);

    // For screen readers: names that say what each control is (where its text
    // is a sign, or says it only beside the others), and the link field's label.
    Lurl->setBuddy(Eurl);
    Speak(Eurl, QStringLiteral("Ссылка"),
          QStringLiteral("Адрес, начинающийся с http:// или ftp://, со знаками счетчиков "
                         "на месте чисел"));
    Speak(Bfrom, QStringLiteral("Взять ссылку из буфера"));
    Speak(CBcount2, QStringLiteral("Включить счетчик 2"));
    Speak(Bcheck, kCheck, QStringLiteral("Проверить настройки и показать начало и конец списка"));
    Speak(Bgenf, QStringLiteral("В файл"),
          QStringLiteral("Записать список в файл list.txt и показать его в окне списка"));
    Speak(Bgenb, QStringLiteral("В буфер"),
          QStringLiteral("Записать список в файл list.txt и скопировать его в буфер обмена"));
    Speak(Bexit, QStringLiteral("Выход"), QStringLiteral("Закрыть программу"));

    buildMenu();

    const QList<QWidget*> order = {Bfrom,  Eurl,     Estart1, Eend1, Estep1, CBnum1,
                                   CBsim1, CBcount2, Estart2, Eend2, Estep2, CBnum2,
                                   CBsim2, Bcheck,   Bgenf,   Bgenb, Bexit};
    for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    Bfrom->setFocus();

    using Handler = void (TForm1::*)();
    const std::pair<QLineEdit*, Handler> edits[] = {
        {Eurl, &TForm1::EurlChange},       {Estart1, &TForm1::Estart1Change},
        {Eend1, &TForm1::Eend1Change},     {Estep1, &TForm1::Estep1Change},
        {Estart2, &TForm1::Estart2Change}, {Eend2, &TForm1::Eend2Change},
        {Estep2, &TForm1::Estep2Change},
    };
    for (const auto& [edit, handler] : edits) connect(edit, &QLineEdit::textChanged, this, handler);
    // A pick from the list counts as a change even when it leaves the text as it was.
    const std::pair<QComboBox*, Handler> combos[] = {
        {CBnum1, &TForm1::CBnum1Change},
        {CBsim1, &TForm1::CBsim1Change},
        {CBnum2, &TForm1::CBnum2Change},
        {CBsim2, &TForm1::CBsim2Change},
    };
    for (const auto& [combo, handler] : combos) {
        connect(combo, &QComboBox::editTextChanged, this, handler);
        connect(combo, &QComboBox::activated, this, handler);
    }
    connect(CBcount2, &QCheckBox::toggled, this, &TForm1::CBcount2Click);
    connect(Bcheck, &QPushButton::clicked, this, &TForm1::BcheckClick);
    connect(Bgenf, &QPushButton::clicked, this, &TForm1::BgenfClick);
    connect(Bgenb, &QPushButton::clicked, this, &TForm1::BgenbClick);
    connect(Bfrom, &QPushButton::clicked, this, &TForm1::BfromClick);
    connect(Bexit, &QPushButton::clicked, this, &TForm1::BexitClick);

    // The link field's menu is its own, with two items of the window's after it.
    N16 = new QAction(this);
    N16->setSeparator(true);
    Mcounter1 = new QAction(QStringLiteral("Сделать счетчиком 1"), this);
    Mcounter2 = new QAction(QStringLiteral("Сделать счетчиком 2"), this);
    N16->setObjectName(QStringLiteral("N16"));
    Mcounter1->setObjectName(QStringLiteral("Mcounter1"));
    Mcounter2->setObjectName(QStringLiteral("Mcounter2"));
    Eurl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Eurl, &QWidget::customContextMenuRequested, this, &TForm1::EurlContextPopup);
    connect(Mcounter1, &QAction::triggered, this, &TForm1::Mcounter1Click);
    connect(Mcounter2, &QAction::triggered, this, &TForm1::Mcounter2Click);

    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // A close from the window system reaches the window even while the
    // progress dialog keeps its input.
    WatchCloseRequests(this);

    fpad_ = new TFpad(listPath_, this);
    fpad_->setWindowIcon(ProgramIcon());
    fabout_ = new TFabout(this);
    franges_ = new TFranges(this);
    franges_->setWindowIcon(ProgramIcon());
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (placed_) return;
    placed_ = true;  // centred when first shown; the user may move it after
    CentreOnScreen(this);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closed during an action: the action is cancelled and shows nothing
    // more, so the program ends as it does when idle.
    GenerationProgress::cancelRunning();
    // The list and About windows go with the main window.
    fpad_->close();
    fabout_->close();
    franges_->close();
    QMainWindow::closeEvent(event);
}

void TForm1::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    Mgen = bar->addMenu(kGen);
    Mgen->setObjectName(QStringLiteral("Mgen"));
    Mcheck = Mgen->addAction(kCheck);
    N11 = Mgen->addSeparator();
    Mgenb = Mgen->addAction(QStringLiteral("В буфер"));
    Mgenf = Mgen->addAction(QStringLiteral("В файл"));
    N12 = Mgen->addSeparator();
    Mranges = Mgen->addAction(QStringLiteral("Диапазоны…"));

    Mhelp = bar->addMenu(QStringLiteral("Справка"));
    Mhelp->setObjectName(QStringLiteral("Mhelp"));
    Mcont = Mhelp->addAction(QStringLiteral("Содержание"));
    N15 = Mhelp->addSeparator();
    Mhome = Mhelp->addAction(QStringLiteral("Домашняя страница"));
    Mabout = Mhelp->addAction(QStringLiteral("О программе"));

    Mexit = bar->addAction(QStringLiteral("Выход"));

    const std::pair<QAction*, const char*> names[] = {
        {Mcheck, "Mcheck"}, {N11, "N11"},       {Mgenb, "Mgenb"},
        {Mgenf, "Mgenf"},   {Mcont, "Mcont"},   {N15, "N15"},
        {Mhome, "Mhome"},   {Mabout, "Mabout"}, {Mexit, "Mexit"},
        {N12, "N12"},       {Mranges, "Mranges"}};
    for (const auto& [action, name] : names) action->setObjectName(QLatin1String(name));

    connect(Mcheck, &QAction::triggered, this, &TForm1::McheckClick);
    connect(Mgenb, &QAction::triggered, this, &TForm1::MgenbClick);
    connect(Mgenf, &QAction::triggered, this, &TForm1::MgenfClick);
    connect(Mcont, &QAction::triggered, this, &TForm1::McontClick);
    connect(Mhome, &QAction::triggered, this, &TForm1::MhomeClick);
    connect(Mabout, &QAction::triggered, this, &TForm1::MaboutClick);
    connect(Mexit, &QAction::triggered, this, &TForm1::MexitClick);
    connect(Mranges, &QAction::triggered, this, &TForm1::MrangesClick);
}

std::string TForm1::url() const {
    return Utf8(Eurl->text());
}
std::string TForm1::start1() const {
    return Utf8(Estart1->text());
}
std::string TForm1::end1() const {
    return Utf8(Eend1->text());
}
std::string TForm1::step1() const {
    return Utf8(Estep1->text());
}
std::string TForm1::digits1() const {
    return Utf8(CBnum1->currentText());
}
std::string TForm1::symbol1() const {
    return Utf8(CBsim1->currentText());
}
bool TForm1::secondOn() const {
    return CBcount2->isChecked();
}
std::string TForm1::start2() const {
    return Utf8(Estart2->text());
}
std::string TForm1::end2() const {
    return Utf8(Eend2->text());
}
std::string TForm1::step2() const {
    return Utf8(Estep2->text());
}
std::string TForm1::digits2() const {
    return Utf8(CBnum2->currentText());
}
std::string TForm1::symbol2() const {
    return Utf8(CBsim2->currentText());
}

void TForm1::setMarks(bool marked) {
    const QString mark = marked ? kMark : QString();
    Bcheck->setText(mark + kCheck);
    Bcheck->setAccessibleName(marked ? kCheck + QStringLiteral(", настройки изменены") : kCheck);
    Mgen->setTitle(mark + kGen);
    Mcheck->setText(mark + kCheck);
}

void TForm1::Param() {
    setMarks(true);
}

std::optional<qv::DigitRun> TForm1::numberAtCaret(const std::string& text) const {
    const QString shown = Eurl->text();
    qsizetype from = Eurl->cursorPosition();
    qsizetype to = from;
    if (Eurl->hasSelectedText()) {
        from = Eurl->selectionStart();
        to = Eurl->selectionEnd();
    }
    return qv::NumberAt(text, Utf8Offset(shown, from), Utf8Offset(shown, to));
}

void TForm1::EurlContextPopup(const QPoint& at) {
    std::unique_ptr<QMenu> menu(Eurl->createStandardContextMenu());
    menu->setObjectName(QStringLiteral("EurlMenu"));
    menu->addAction(N16);
    menu->addAction(Mcounter1);
    menu->addAction(Mcounter2);
    const bool onNumber = numberAtCaret(url()).has_value();
    Mcounter1->setEnabled(onNumber);
    Mcounter2->setEnabled(onNumber);
    menu->exec(Eurl->mapToGlobal(at));
}

void TForm1::makeCounter(int n) {
    const std::string text = url();
    const std::optional<qv::DigitRun> run = numberAtCaret(text);
    if (!run) return;
    const std::string symbol = n == 1 ? symbol1() : symbol2();
    const qv::CounterFromNumber made = qv::MakeCounter(text, *run, n, symbol1(), symbol2());
    if (!made.refusal.empty()) {
        Messages::showMessage(made.refusal, this);
        return;
    }
    // Digits are one byte and one UTF-16 unit each.
    Eurl->setSelection(static_cast<int>(Utf16Pos(text, run->begin)),
                       static_cast<int>(run->end - run->begin));
    Eurl->insert(QString::fromStdString(symbol));
    (n == 1 ? Estart1 : Estart2)->setText(QString::fromStdString(made.start));
    QComboBox* digits = n == 1 ? CBnum1 : CBnum2;
    const QString width = QString::number(made.digits);
    // A width on the list is picked from it, so the list shows it chosen.
    if (const int i = digits->findText(width); i >= 0) digits->setCurrentIndex(i);
    digits->setEditText(width);
    if (n == 2) CBcount2->setChecked(true);
}

void TForm1::CBcount2Click() {
    Param();
    Gcount2->setEnabled(CBcount2->isChecked());
}

bool TForm1::Gen(GenerationProgress& progress) {
    const std::optional<qv::Plan> plan = qv::Prepare(
        *this, [this](const std::string& message) { Messages::showMessage(message, this); },
        [this] { setMarks(false); });
    if (!plan) return false;
    return WriteList(
        qv::ListModel(*plan),
        [&plan](const std::string& path, const qv::Progress& report,
                const qv::OutputOptions& options) {
            return qv::WriteFile(*plan, path, report, options);
        },
        progress);
}

bool TForm1::WriteList(qv::ListModel list, const ListWrite& write, GenerationProgress& progress) {
    // A list.txt that is a pipe, a socket or a device would keep the window
    // waiting for a reader; it is refused before anything is written.
    qv::OutputOptions options;
    options.regularOnly = true;
    options.stop = EndRequested;
    options.removeInBackground = true;
    qv::FileHandle written = qv::kNoFile;
    options.readBack = &written;
    const bool done = write(
        CoreFileName(listPath_),
        [&progress](uint64_t at, uint64_t total) { return progress.report(at, total); }, options);
    // Asked to end: the cancelled list's temporary file goes now, before the
    // window system may end the process.
    if (EndRequested()) qv::WaitForRemovals();
    if (!done) return false;
    // Read back through the very file written, never by its name (another
    // program may have put something else there since): it holds the list
    // whole, or the user is told.
    qv::FileStamp stamp;
    const bool known = written != qv::kNoFile && qv::GetFileStamp(written, stamp);
    qv::CloseFile(written);
    if (!known) throw std::runtime_error(("Cannot open file " + listPath_).toStdString());
    if (stamp.size != list.size()) throw qv::FileChangedError();
    list_ = std::move(list);
    return true;
}

void TForm1::LoadList() {
    fpad_->Mlist->openList(std::move(list_));
}

void TForm1::BcheckClick() {
    RunShowingErrors(this, [this] {
        QString preview;
        {
            GenerationProgress progress(this);
            if (!Gen(progress)) return;
            LoadList();
            preview = PreviewOf(fpad_->Mlist->document());
        }
        if (isVisible()) Messages::showMessage(preview, this);
    });
}

bool TForm1::MakeAndLoad(const MakeList& make, QWidget* owner) {
    {
        GenerationProgress progress(owner);
        if (!make(progress)) return false;
        LoadList();
    }
    // The window closed meanwhile: nothing more to show.
    return isVisible();
}

void TForm1::ShowOrCopy(const MakeList& make, ListGoal goal, QWidget* owner) {
    RunShowingErrors(owner, [&] {
        if (!MakeAndLoad(make, owner)) return;
        if (goal == ListGoal::Show) {
            fpad_->showList();
            return;
        }
        // A list past what the clipboard takes is offered to be saved instead.
        fpad_->Mlist->selectAll();
        fpad_->Mlist->copy();
    });
}

void TForm1::BgenfClick() {
    ShowOrCopy([this](GenerationProgress& progress) { return Gen(progress); }, ListGoal::Show,
               this);
}

void TForm1::BgenbClick() {
    ShowOrCopy([this](GenerationProgress& progress) { return Gen(progress); }, ListGoal::Copy,
               this);
}

void TForm1::DeliverList(qv::ListModel list, const ListWrite& write, ListGoal goal,
                         QWidget* owner) {
    ShowOrCopy(
        [&](GenerationProgress& progress) { return WriteList(std::move(list), write, progress); },
        goal, owner);
}

void TForm1::BfromClick() {
    Eurl->clear();
    // Put in whole: a paste keeps an undo step for every character, which
    // takes seconds for a link of some megabytes.
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty()) Eurl->setText(text);
}

void TForm1::BexitClick() {
    close();
}
void TForm1::MexitClick() {
    close();
}
void TForm1::McheckClick() {
    Bcheck->click();
}
void TForm1::MgenfClick() {
    Bgenf->click();
}
void TForm1::MgenbClick() {
    Bgenb->click();
}

void TForm1::McontClick() {
    const QFileInfo help(QDir::current().filePath(QStringLiteral("help.chm")));
    if (help.isFile())
        Desktop::open(QUrl::fromLocalFile(help.absoluteFilePath()));
    else
        Messages::errorBox(QStringLiteral("Не найден файл справки help.chm!"),
                           QStringLiteral("Ошибка"), this);
}

void TForm1::MhomeClick() {
    Desktop::open(QUrl(kHomePage));
}

void TForm1::MaboutClick() {
    fabout_->exec();
}

void TForm1::MrangesClick() {
    franges_->showWindow();
}

}  // namespace qv::ui
