// The list view's keys: one table from a key to a movement of the caret or a
// command. The view looks a key up here and does what the entry says; a key
// no entry takes types its text, if it has any.
#pragma once

#include <QKeySequence>
#include <optional>
#include <variant>

class QKeyEvent;

namespace qv::ui {

enum class Move {
    NextChar,
    PreviousChar,
    NextLine,
    PreviousLine,
    StartOfLine,
    EndOfLine,
    NextPage,
    PreviousPage,
    StartOfDocument,
    EndOfDocument,
    NextWord,
    PreviousWord,
};

// The caret moved, the anchor left behind (`select`) or brought along.
struct Movement {
    Move to;
    bool select;
    friend bool operator==(const Movement&, const Movement&) = default;
};

enum class Command {
    SelectAll,
    Copy,
    Cut,
    Paste,
    PastePrimary,  // the primary selection where the system has one, else the clipboard
    Undo,
    Redo,
    DeleteNextChar,
    DeletePreviousChar,
    DeleteEndOfWord,
    DeleteStartOfWord,
    DeleteEndOfLine,
    NewLine,
};

using KeyAction = std::variant<Movement, Command>;

struct KeyBinding {
    // The key: one of the system's standard keys, a key with modifiers, or
    // both (a standard key only as that key). UnknownKey: any standard key;
    // no key: any key; no modifiers: any modifiers.
    QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
    int key = 0;
    std::optional<Qt::KeyboardModifiers> modifiers;
    KeyAction action;
    // The view takes the key before the window's shortcuts.
    bool overShortcuts = false;

    bool matches(const QKeyEvent& e) const;
};

// The entry for a key: the table is read in its order, the first entry that
// matches wins; null when none does.
const KeyBinding* BindingOf(const QKeyEvent& e);
// Text typed: a printable character, without Ctrl or Meta.
bool IsTyped(const QKeyEvent& e);
// The key is the view's own whatever the window's shortcuts: an entry that
// says so, or typed text.
bool TakesOverShortcuts(const QKeyEvent& e);

}  // namespace qv::ui
