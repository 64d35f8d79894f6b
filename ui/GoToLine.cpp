/*
 * Asks for a line number in a modal dialog and hands back the number or nothing, and writes
 * numbers with their thousands apart. Ask runs the dialog; a key typed in the field first meets
 * LineNumberValidator, which refuses it if the number would leave the range, and then textChanged,
 * which enables OK and shows or clears the refusal. The same validator turns the accepted text
 * into a number at the end, so grouped digits are read by one rule.
 */
#include "GoToLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


namespace qv::ui {

namespace {

bool IsGroupSpace(QChar c) {
    return c == u' ' || c == u'\u00A0' || c == u'\u202F';
}

}  // namespace

// A separator goes before a digit when the digits from it to the end are a multiple of three:
// 1234567 gets one before the 2 and one before the 5. Testing i > 0 keeps 123456 from starting
// with one.
QString GroupedNumber(uint64_t n) {
    const QString digits = QString::number(n);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += u'\u00A0';
        out += digits[i];
    }
    return out;
}

QString CaretLineText(uint64_t line, uint64_t lines) {
    return QStringLiteral("Строка %1 из %2").arg(GroupedNumber(line), GroupedNumber(lines));
}

QValidator::State LineNumberValidator::validate(QString& input, int&) const {
    uint64_t value = 0;
    bool digits = false;
    for (QChar c : input) {
        if (IsGroupSpace(c)) continue;
        if (c < u'0' || c > u'9') return Invalid;
        // The bound is tested before the digit is added, so value cannot overflow. With last_ at
        // 120, after 12 a 1 is refused, as (120 - 1) / 10 is 11, and a 0 is let in, as 120 / 10 is
        // 12.
        const auto d = static_cast<uint64_t>(c.unicode() - u'0');
        // Past the last line (and so never past 64 bits).
        if (d > last_ || value > (last_ - d) / 10) return Invalid;
        value = value * 10 + d;
        digits = true;
    }
    return digits && value >= 1 ? Acceptable : Intermediate;
}

std::optional<uint64_t> LineNumberValidator::lineOf(const QString& input) const {
    QString text = input;
    int pos = 0;
    if (validate(text, pos) != Acceptable) return std::nullopt;
    // The text has passed validate, so it holds digits and group spaces alone and the sum stays
    // within last_.
    uint64_t value = 0;
    for (QChar c : text)
        if (!IsGroupSpace(c)) value = value * 10 + static_cast<uint64_t>(c.unicode() - u'0');
    return value;
}

GoToLineDialog::GoToLineDialog(QWidget* owner, uint64_t lines, uint64_t current)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      range_(QStringLiteral("1–") + GroupedNumber(lines)),
      refusal_(QStringLiteral("Номер строки — число от 1 до %1").arg(GroupedNumber(lines))) {
    setObjectName(QStringLiteral("GoToLine"));
    setWindowTitle(QStringLiteral("Переход к строке"));
    setWindowModality(Qt::ApplicationModal);

    Lline = new QLabel(QStringLiteral("Строка (%1):").arg(range_), this);
    Lline->setObjectName(QStringLiteral("Lline"));
    Lline->setTextFormat(Qt::PlainText);
    Eline = new QLineEdit(this);
    Eline->setObjectName(QStringLiteral("Eline"));
    Lline->setBuddy(Eline);
    Eline->setAccessibleName(QStringLiteral("Номер строки"));
    Eline->setAccessibleDescription(QStringLiteral("Номер строки от %1").arg(range_));
    validator_ = new LineNumberValidator(lines, this);
    Eline->setValidator(validator_);
    // The largest 64-bit number has 20 digits and 6 separators, 26 characters, so it can be pasted
    // grouped.
    Eline->setMaxLength(40);
    Eline->setText(QString::number(std::min(std::max<uint64_t>(current, 1), lines)));
    Eline->selectAll();

    Lrefused = new QLabel(this);
    Lrefused->setObjectName(QStringLiteral("Lrefused"));
    Lrefused->setTextFormat(Qt::PlainText);
    Lrefused->setAccessibleName(QStringLiteral("Подсказка"));
    // Room for the refusal whether it shows or not: the dialog keeps its size.
    Lrefused->setText(refusal_);
    Lrefused->setMinimumSize(Lrefused->sizeHint());
    Lrefused->clear();

    Bok = new QPushButton(QStringLiteral("OK"), this);
    Bok->setObjectName(QStringLiteral("OK"));
    Bok->setDefault(true);
    Bcancel = new QPushButton(QStringLiteral("Отмена"), this);
    Bcancel->setObjectName(QStringLiteral("Cancel"));
    connect(Bok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Bcancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Eline, &QLineEdit::textChanged, this, &GoToLineDialog::textChanged);
    // A refused key leaves the text as it was, so textChanged does not run and the reason has to
    // be shown from here.
    connect(Eline, &QLineEdit::inputRejected, this, [this] {
        Lrefused->setText(refusal_);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Bok);
    buttons->addWidget(Bcancel);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(Lline);
    layout->addWidget(Eline);
    layout->addWidget(Lrefused);
    layout->addLayout(buttons);
    // Wide enough for the largest number and its range.
    Eline->setMinimumWidth(std::max(Lline->sizeHint().width(), Eline->fontMetrics().horizontalAdvance(
                                                                   QStringLiteral("0").repeated(24))));
    // The number was set before the signal was connected, so the first state of OK is worked out
    // by a direct call.
    textChanged();
}

void GoToLineDialog::textChanged() {
    const bool ok = Eline->hasAcceptableInput();
    Bok->setEnabled(ok);
    // Nothing typed yet says nothing; a 0 is told at once.
    Lrefused->setText(ok || Eline->text().trimmed().isEmpty()
                          ? QString()
                          : refusal_);
}

std::optional<uint64_t> GoToLineDialog::chosen() const {
    return result() == QDialog::Accepted ? validator_->lineOf(Eline->text()) : std::nullopt;
}

std::optional<uint64_t> GoToLineDialog::Ask(QWidget* owner, uint64_t lines, uint64_t current) {
    GoToLineDialog dialog(owner, lines, current);
    // exec returns once the dialog is closed; the choice is read while the dialog, a local, still
    // exists.
    dialog.exec();
    return dialog.chosen();
}

}  // namespace qv::ui
