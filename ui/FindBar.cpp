#include "FindBar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include "GoToLine.h"
#include "ListView.h"

namespace qv::ui {

QString FoundText(uint64_t hits) {
    return QStringLiteral("Найдено: ") + GroupedNumber(hits);
}

FindBar::FindBar(ListView* view, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      view_(view) {
    setObjectName(QStringLiteral("Ffind"));
    setWindowTitle(QStringLiteral("Найти"));

    Efind = new QLineEdit(this);
    Efind->setObjectName(QStringLiteral("Efind"));
    Efind->setAccessibleName(QStringLiteral("Текст для поиска"));
    Efind->setMinimumWidth(220);
    Bnext = new QPushButton(QStringLiteral("Далее"), this);
    Bnext->setObjectName(QStringLiteral("Bnext"));
    Bnext->setAccessibleDescription(QStringLiteral("Следующее вхождение (F3)"));
    Bprev = new QPushButton(QStringLiteral("Назад"), this);
    Bprev->setObjectName(QStringLiteral("Bprev"));
    Bprev->setAccessibleDescription(QStringLiteral("Предыдущее вхождение (Shift+F3)"));
    // Enter presses the button that has the focus, as Space does; anywhere
    // else in the window (the field, the box) it is "Далее" (keyPressEvent).
    Bnext->setAutoDefault(true);
    Bprev->setAutoDefault(true);
    CBcase = new QCheckBox(QStringLiteral("С учетом регистра"), this);
    CBcase->setObjectName(QStringLiteral("CBcase"));
    Lfound = new QLabel(this);
    Lfound->setObjectName(QStringLiteral("Lfound"));
    Lfound->setTextFormat(Qt::PlainText);
    Lfound->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Read by what it says ("Найдено: 5", "Не найдено"), as it changes.
    Lfound->setAccessibleDescription(QStringLiteral("Сколько раз текст есть в списке"));
    // Room for the largest count the field's text can have in a list of
    // 2^64 bytes, so the window keeps its size while the count grows.
    Lfound->setMinimumWidth(
        Lfound->fontMetrics().horizontalAdvance(FoundText(UINT64_MAX) + u'…') + 4);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->addWidget(Efind, 0, 0, 1, 2);
    grid->addWidget(Bnext, 0, 2);
    grid->addWidget(Bprev, 0, 3);
    grid->addWidget(CBcase, 1, 0);
    grid->addWidget(Lfound, 1, 1, 1, 3);
    setTabOrder(Efind, Bnext);
    setTabOrder(Bnext, Bprev);
    setTabOrder(Bprev, CBcase);
    grid->activate();
    setFixedSize(sizeHint());

    counting_.setInterval(100);
    connect(&counting_, &QTimer::timeout, this, &FindBar::showCount);
    connect(Efind, &QLineEdit::textChanged, this, &FindBar::restart);
    connect(CBcase, &QCheckBox::toggled, this, &FindBar::restart);
    connect(Bnext, &QPushButton::clicked, this, &FindBar::findNext);
    connect(Bprev, &QPushButton::clicked, this, &FindBar::findPrevious);
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(next, &QShortcut::activated, this, &FindBar::findNext);
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(previous, &QShortcut::activated, this, &FindBar::findPrevious);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &FindBar::stopAndClose);
    // An edit, an undo or a new list: the hits are those of the new text.
    connect(
        view_, &ListView::markedTextChanged, this,
        [this] {
            if (isVisible() && made_ && revision_ != view_->document().revision()) restart();
        },
        Qt::QueuedConnection);
}

// The tasks stop and their workers end before the window is gone: a worker's
// last call posts to it.
FindBar::~FindBar() {
    count_.reset();
    move_.reset();
}

void FindBar::open() {
    if (!isVisible()) {
        // Over the list's lower right, clear of its scroll bars.
        QWidget* owner = parentWidget();
        const QPoint corner = owner->mapToGlobal(QPoint(owner->width(), owner->height()));
        move(corner - QPoint(width() + 28, height() + 48));
        show();
        if (!Efind->text().isEmpty()) restart();
    }
    raise();
    activateWindow();
    Efind->setFocus();
    Efind->selectAll();
}

bool FindBar::searching() const {
    return (count_ && !count_->finished()) || (move_ && !move_->finished());
}

void FindBar::makeCurrent() {
    const std::string needle = Efind->text().toStdString();
    const bool matchCase = CBcase->isChecked();
    const qv::Document& doc = view_->document();
    if (made_ && needle == needle_ && matchCase == matchCase_ && revision_ == doc.revision())
        return;
    count_.reset();
    move_.reset();
    current_.reset();
    notFound_ = false;
    needle_ = needle;
    matchCase_ = matchCase;
    revision_ = doc.revision();
    const uint64_t last = doc.lineCount() - 1;
    find_ = qv::TextFind(doc.snapshot({0, 0}, {last, doc.lineLength(last)}), needle_, matchCase_);
    made_ = true;
}

void FindBar::restart() {
    made_ = false;
    makeCurrent();
    // F3 in the view with the window closed only steps to the next hit.
    if (!isVisible()) return;
    showMarks();
    startCount();
}

void FindBar::startCount() {
    counting_.stop();
    count_.reset();
    if (!needle_.empty()) {
        countId_ = ++nextId_;
        const uint64_t id = countId_;
        count_ = std::make_unique<qv::FindTask>(find_, qv::FindTask::Kind::Count, qv::TextPos{},
                                                [this, id] {
                                                    QMetaObject::invokeMethod(
                                                        this, [this, id] { taskDone(id); },
                                                        Qt::QueuedConnection);
                                                });
        counting_.start();
    }
    showCount();
}

void FindBar::startMove(qv::FindTask::Kind kind, qv::TextPos from, bool wrapped) {
    moveId_ = ++nextId_;
    moveKind_ = kind;
    wrapped_ = wrapped;
    const uint64_t id = moveId_;
    move_.reset();
    move_ = std::make_unique<qv::FindTask>(find_, kind, from, [this, id] {
        QMetaObject::invokeMethod(this, [this, id] { taskDone(id); }, Qt::QueuedConnection);
    });
}

void FindBar::findNext() {
    step(qv::FindTask::Kind::Next);
}

void FindBar::findPrevious() {
    step(qv::FindTask::Kind::Previous);
}

void FindBar::step(qv::FindTask::Kind kind) {
    if (Efind->text().isEmpty()) {
        open();
        return;
    }
    if (!made_ || revision_ != view_->document().revision()) restart();
    if (move_ && !move_->finished() && moveKind_ == kind) return;
    // From the selection's end forward, from its start back; from the text's
    // own end there is no other end to go on from.
    const bool next = kind == qv::FindTask::Kind::Next;
    const qv::TextPos from = next ? view_->selectionEnd() : view_->selectionStart();
    startMove(kind, from, next ? from == qv::TextPos{} : from >= view_->endPos());
}

void FindBar::taskDone(uint64_t id) {
    if (count_ && id == countId_) showCount();
    if (!move_ || id != moveId_ || !move_->finished() || move_->stopped()) return;
    const std::optional<qv::FindHit> hit = move_->hit();
    if (!hit && !wrapped_) {
        // Past the end: on from the other end of the text.
        startMove(moveKind_,
                  moveKind_ == qv::FindTask::Kind::Next ? qv::TextPos{} : view_->endPos(), true);
        return;
    }
    move_.reset();
    notFound_ = !hit;
    if (hit) {
        current_ = hit;
        view_->setSelection(hit->from, hit->to);
    }
    showMarks();
    showCount();
    emit searchEnded();
}

void FindBar::showCount() {
    if (needle_.empty()) {
        Lfound->clear();
    } else if (notFound_ || (count_ && count_->finished() && !count_->stopped() &&
                             count_->counted() == 0)) {
        Lfound->setText(QStringLiteral("Не найдено"));
    } else if (count_) {
        const bool done = count_->finished();
        Lfound->setText(FoundText(count_->counted()) + (done ? QString() : QStringLiteral("…")));
    }
    if (!count_ || count_->finished()) counting_.stop();
}

void FindBar::showMarks() {
    view_->setFindMarks(find_.valid() && isVisible() ? needle_ : std::string(), matchCase_,
                        current_);
}

void FindBar::stopAndClose() {
    hide();
    if (QWidget* owner = parentWidget()) {
        owner->activateWindow();
        view_->setFocus();
    }
}

void FindBar::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        !(e->modifiers() & ~Qt::KeypadModifier)) {
        findNext();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void FindBar::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    counting_.stop();
    count_.reset();
    move_.reset();
    made_ = false;
    view_->setFindMarks(std::string(), false);
}

}  // namespace qv::ui
