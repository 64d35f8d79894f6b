/*
 * Turns key events into caret movements or commands by one ordered table. BindingOf gives the
 * action for a key press, while TakesOverShortcuts tells beforehand whether the view claims the
 * key from the window's shortcuts. Both go through KeyBinding::matches, so a new entry in the
 * table serves both. Keys that carry plain text need no entry: IsTyped recognises them.
 */
#include "ListKeys.h"

#include <QKeyEvent>
#include <algorithm>
#include <iterator>

namespace qv::ui {

namespace {

using K = QKeySequence;
using M = Move;
using C = Command;
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
constexpr std::nullopt_t kAny = std::nullopt;

// A standard key brings its own modifiers, so none are asked for here. The entry does not claim
// the key over the window's shortcuts.
KeyBinding Moving(K::StandardKey key, M to, bool select) {
    return {key, 0, kAny, Movement{to, select}, false};
}

// The editing keys the view takes before the window's shortcuts.
KeyBinding Editing(K::StandardKey key, C command) {
    return {key, 0, kAny, command, true};
}

// Order decides where two entries match one event: the Ctrl+Shift+Insert entry stands before the
// plain Paste entry, which would otherwise take the key first. Entries with UnknownKey name their
// key directly.
const KeyBinding kTable[] = {
    Moving(K::MoveToNextChar, M::NextChar, false),
    Moving(K::SelectNextChar, M::NextChar, true),
    Moving(K::MoveToPreviousChar, M::PreviousChar, false),
    Moving(K::SelectPreviousChar, M::PreviousChar, true),
    Moving(K::MoveToNextLine, M::NextLine, false),
    Moving(K::SelectNextLine, M::NextLine, true),
    Moving(K::MoveToPreviousLine, M::PreviousLine, false),
    Moving(K::SelectPreviousLine, M::PreviousLine, true),
    Moving(K::MoveToStartOfLine, M::StartOfLine, false),
    Moving(K::SelectStartOfLine, M::StartOfLine, true),
    Moving(K::MoveToEndOfLine, M::EndOfLine, false),
    Moving(K::SelectEndOfLine, M::EndOfLine, true),
    Moving(K::MoveToNextPage, M::NextPage, false),
    Moving(K::SelectNextPage, M::NextPage, true),
    Moving(K::MoveToPreviousPage, M::PreviousPage, false),
    Moving(K::SelectPreviousPage, M::PreviousPage, true),
    Moving(K::MoveToStartOfDocument, M::StartOfDocument, false),
    Moving(K::SelectStartOfDocument, M::StartOfDocument, true),
    Moving(K::MoveToEndOfDocument, M::EndOfDocument, false),
    Moving(K::SelectEndOfDocument, M::EndOfDocument, true),
    Moving(K::MoveToNextWord, M::NextWord, false),
    Moving(K::SelectNextWord, M::NextWord, true),
    Moving(K::MoveToPreviousWord, M::PreviousWord, false),
    Moving(K::SelectPreviousWord, M::PreviousWord, true),

    Editing(K::SelectAll, C::SelectAll),
    Editing(K::Copy, C::Copy),
    Editing(K::Cut, C::Cut),
    // Where Ctrl+Shift+Insert pastes, it pastes the primary selection.
    {K::Paste, Qt::Key_Insert, kCtrlShift, C::PastePrimary, true},
    Editing(K::Paste, C::Paste),
    Editing(K::Undo, C::Undo),
    // Redo: the system's keys, and on every system both Ctrl+Y and
    // Ctrl+Shift+Z (X11's keys have only the second, Windows users press the
    // first).
    Editing(K::Redo, C::Redo),
    {K::UnknownKey, Qt::Key_Y, kCtrl, C::Redo, true},
    {K::UnknownKey, Qt::Key_Z, kCtrlShift, C::Redo, true},
    Editing(K::Delete, C::DeleteNextChar),
    {K::UnknownKey, Qt::Key_Backspace, kNone, C::DeletePreviousChar, false},
    {K::UnknownKey, Qt::Key_Backspace, kShift, C::DeletePreviousChar, false},
    Editing(K::DeleteEndOfWord, C::DeleteEndOfWord),
    Editing(K::DeleteStartOfWord, C::DeleteStartOfWord),
    Editing(K::DeleteEndOfLine, C::DeleteEndOfLine),
    {K::UnknownKey, Qt::Key_Return, kAny, C::NewLine, false},
    {K::UnknownKey, Qt::Key_Enter, kAny, C::NewLine, false},
};

}  // namespace

// A field left at its default passes its test. Modifiers are compared as a whole, so Ctrl+Shift+Y
// does not match the Ctrl+Y entry. A keypad key carries a modifier flag of its own, so the entry
// for Enter has to accept any.
bool KeyBinding::matches(const QKeyEvent& e) const {
    if (standard != K::UnknownKey && !e.matches(standard)) return false;
    if (key != 0 && e.key() != key) return false;
    return !modifiers || e.modifiers() == *modifiers;
}

const KeyBinding* BindingOf(const QKeyEvent& e) {
    const auto* it = std::find_if(std::begin(kTable), std::end(kTable),
                                  [&e](const KeyBinding& b) { return b.matches(e); });
    return it == std::end(kTable) ? nullptr : it;
}

bool IsTyped(const QKeyEvent& e) {
    // The test for emptiness comes before text[0] is read. Tab and Escape may carry text too, but
    // control characters are not printable, so they do not count as typed.
    const QString text = e.text();
    return !text.isEmpty() && text[0].isPrint() &&
           !(e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

// Asked at ShortcutOverride, before the key press itself. The Backspace and Enter entries do not
// claim their keys, so a window shortcut on one of these comes first.
bool TakesOverShortcuts(const QKeyEvent& e) {
    // Any entry that says so, not only the first that matches: a key the
    // view moves by is still kept from the window when it is an editing key too.
    return IsTyped(e) ||
           std::any_of(std::begin(kTable), std::end(kTable),
                       [&e](const KeyBinding& b) { return b.overShortcuts && b.matches(e); });
}

}  // namespace qv::ui
