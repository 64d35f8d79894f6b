// Going to a line of the list: the number asked for in a small dialog, and
// the texts that tell a line of how many.
#pragma once

#include <QDialog>
#include <QValidator>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

// A number as the user reads it, its thousands apart by no-break spaces.
QString GroupedNumber(uint64_t n);
// "Строка 5 из 10": where the caret is, lines counted from 1.
QString CaretLineText(uint64_t line, uint64_t lines);

// A line number from 1 to `last`, 64-bit: digits only (spaces between them
// are let through, as the numbers are shown grouped). Anything else, or a
// number past `last`, is refused as it is typed; nothing (or 0) is not yet a
// line.
class LineNumberValidator : public QValidator {
    Q_OBJECT
public:
    LineNumberValidator(uint64_t last, QObject* parent) : QValidator(parent), last_(last) {}
    State validate(QString& input, int& pos) const override;
    // The line a text names, when it is acceptable.
    std::optional<uint64_t> lineOf(const QString& input) const;

private:
    uint64_t last_;
};

// The dialog: "Строка (1–N):", the number, OK and "Отмена". Application
// modal, owned by the list window.
class GoToLineDialog : public QDialog {
    Q_OBJECT
public:
    // `lines` lines in the list, the caret on `current` (both counted from 1).
    GoToLineDialog(QWidget* owner, uint64_t lines, uint64_t current);

    // The line chosen (from 1), or nothing when the dialog was cancelled.
    static std::optional<uint64_t> Ask(QWidget* owner, uint64_t lines, uint64_t current);
    std::optional<uint64_t> chosen() const;

    QLabel* Lline;
    QLineEdit* Eline;
    QLabel* Lrefused;  // why the last key was refused, in the dialog itself
    QPushButton* Bok;
    QPushButton* Bcancel;

private:
    void textChanged();
    LineNumberValidator* validator_;
    QString range_;    // "1–N"
    QString refusal_;  // why a key was refused
};

}  // namespace qv::ui
