#include "Ranges.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Fonts.h"
#include "GoToLine.h"
#include "Placement.h"
#include "Session.h"
#include "Unit1.h"
#include "quorvant/errors.h"
#include "quorvant/generator.h"
#include "quorvant/glob.h"
#include "quorvant/list_model.h"

namespace qv::ui {

namespace {

// Every line of a pattern's list ends as the counters' list's lines do.
const std::string& Eol() {
    static const std::string eol = qv::Plan().eol;
    return eol;
}

// How long a key waits for its pattern to be read before the window shows
// that it is being read: a pattern without a file of values is read well
// within it, whatever the number of its links.
constexpr std::chrono::milliseconds kInstant{8};
// Patterns read at a time; a newer text waits for one of them to end.
constexpr int kWorkers = 2;

const QString kNoCount = QStringLiteral("Ссылок: —");

}  // namespace

void LinkField::setLink(const QString& link) {
    link_ = link;
    setText(hasFocus() || link.size() <= kShown ? link : link.left(kShown));
    setCursorPosition(0);
}

void LinkField::focusInEvent(QFocusEvent* event) {
    if (text().size() != link_.size()) {
        setText(link_);
        setCursorPosition(0);
    }
    QLineEdit::focusInEvent(event);
}

QString LinksText(uint64_t links) {
    return QStringLiteral("Ссылок: ") + GroupedNumber(links);
}

struct TFranges::Reckoning {
    uint64_t id = 0;  // the number of the text it is of
    bool counted = false;
    uint64_t lines = 0;
    std::string refusal;  // why there is no list, when there is none
    std::string first, last;
    std::shared_ptr<const qv::ListModel> list;
};

namespace {

// What the window shows of the pattern `text`. Reading it may take long:
// a file of values is read whole to count its lines.
TFranges::Reckoning Reckon(uint64_t id, const std::string& text) {
    TFranges::Reckoning r;
    r.id = id;
    try {
        try {
            auto list = std::make_shared<qv::ListModel>(qv::ListModel::OfPattern(text, Eol()));
            r.lines = list->lines();
            r.counted = true;
            if (r.lines > 0) {
                r.first = list->line(0);
                r.last = list->line(r.lines - 1);
            }
            r.list = std::move(list);
        } catch (const std::length_error&) {
            // Its lines fit in 64 bits, its bytes do not: counted, never written.
            r.lines = qv::GlobPattern(text).lines();
            r.counted = true;
            r.refusal = "Список не записать: в нем больше " + std::to_string(UINT64_MAX) + " байт.";
        }
    } catch (const qv::GlobError& e) {
        r.counted = false;
        r.refusal = qv::GlobErrorText(text, e);
    } catch (const std::exception& e) {
        // Nothing else is known to come; a worker must not end the program.
        r.counted = false;
        r.refusal = qv::ErrorDisplayText(e.what());
    }
    return r;
}

}  // namespace

// What the window and its workers share; it outlives the window while a
// worker still reads.
struct TFranges::Shared {
    std::mutex m;
    std::condition_variable ready;
    TFranges* window = nullptr;  // null once the window is gone
    int running = 0;
    // The newest text waiting for a worker.
    std::optional<std::pair<uint64_t, std::string>> waiting;
    // The newest outcome the window has not taken.
    std::optional<Reckoning> done;

    static void Work(std::shared_ptr<Shared> s, uint64_t id, std::string text) {
        for (;;) {
            Reckoning r = Reckon(id, text);
            std::unique_lock lock(s->m);
            if (!s->done || s->done->id < r.id) s->done = std::move(r);
            s->ready.notify_all();
            // Posted under the lock: the window, gone, posts no more and
            // drops what was posted to it.
            if (TFranges* w = s->window)
                QMetaObject::invokeMethod(
                    w, [w] { w->taken(); }, Qt::QueuedConnection);
            if (!s->waiting) {
                --s->running;
                return;
            }
            id = s->waiting->first;
            text = std::move(s->waiting->second);
            s->waiting.reset();
        }
    }
};

TFranges::TFranges(TForm1* form)
    : QWidget(form, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                        Qt::MSWindowsFixedSizeDialogHint),
      form_(form),
      shared_(std::make_shared<Shared>()) {
    shared_->window = this;
    setObjectName(QStringLiteral("Franges"));
    setWindowTitle(QStringLiteral("Quorvant - Диапазоны"));

    // A fixed layout as the other windows have: the labels in a column of
    // their own, each on its field's baseline; the fields beside them; the
    // buttons at the lower right.
    constexpr int kLeft = 8, kFields = 80, kRight = 517;
    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        FitText(l, text, kFields - kLeft - 4);
        l->adjustSize();
        l->move(kLeft, 0);
        return l;
    };
    Lpattern = label("Lpattern", QStringLiteral("Шаблон:"));
    Epattern = new QLineEdit(this);
    Epattern->setObjectName(QStringLiteral("Epattern"));
    Epattern->setGeometry(kFields, 8, kRight - kFields, 21);
    Epattern->setPlaceholderText(QStringLiteral("http://example.com/[1-100]/{a,b}.jpg"));
    Lpattern->setBuddy(Epattern);
    Epattern->setAccessibleName(QStringLiteral("Шаблон"));
    Epattern->setAccessibleDescription(
        QStringLiteral("Ссылка с диапазонами [1-100], [a-z] и наборами {a,b}: по ссылке на "
                       "каждое их сочетание, как у quorvant-gen --glob"));

    // The message lines up its caret under the pattern's character: one
    // width for every character (the one text of the program in a face of
    // its own), no wrapping, room for three lines and the scroll bar a long
    // pattern needs.
    Mrefusal = new QPlainTextEdit(this);
    Mrefusal->setObjectName(QStringLiteral("Mrefusal"));
    Mrefusal->setReadOnly(true);
    Mrefusal->setLineWrapMode(QPlainTextEdit::NoWrap);
    Mrefusal->setTabChangesFocus(true);
    Mrefusal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Two pixels above the window's text: at its size a fixed-width face
    // draws the three stems of "Ш" in a blur.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(QFontInfo(font()).pixelSize() + 2);
    Mrefusal->setFont(fixed);
    const int frame = 2 * Mrefusal->frameWidth();
    const int margin = 2 * static_cast<int>(Mrefusal->document()->documentMargin());
    const int refusalHeight = 3 * QFontMetrics(fixed).lineSpacing() + frame + margin +
                              Mrefusal->horizontalScrollBar()->sizeHint().height();
    Mrefusal->setGeometry(kFields, 33, kRight - kFields, refusalHeight);
    Mrefusal->setAccessibleName(QStringLiteral("Почему шаблон не принят"));
    Mrefusal->setAccessibleDescription(
        QStringLiteral("Что не так в шаблоне и где: позиция и знак ^ под этим местом"));

    int top = 33 + refusalHeight + 4;
    LcountN = new QLabel(kNoCount, this);
    LcountN->setObjectName(QStringLiteral("LcountN"));
    LcountN->setTextFormat(Qt::PlainText);
    LcountN->setGeometry(kFields, top, kRight - kFields, LcountN->sizeHint().height());
    LcountN->setAccessibleDescription(QStringLiteral("Сколько ссылок дает шаблон"));
    top += LcountN->height() + 4;

    const auto line = [&](const char* name, const QString& speak) {
        auto* e = new LinkField(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setGeometry(kFields, top, kRight - kFields, 21);
        e->setAccessibleName(speak);
        top += 25;
        return e;
    };
    Lfirst = label("Lfirst", QStringLiteral("Первая:"));
    Efirst = line("Efirst", QStringLiteral("Первая ссылка"));
    Lfirst->setBuddy(Efirst);
    Llast = label("Llast", QStringLiteral("Последняя:"));
    Elast = line("Elast", QStringLiteral("Последняя ссылка"));
    Llast->setBuddy(Elast);
    for (QLabel* l : {Lpattern, Lfirst, Llast}) PutOnBaseline(l, l->buddy());

    top += 4;
    const auto button = [&](const char* name, const QString& text, const QString& speak,
                            const QString& description, int left, int width) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, top, width, 20);
        b->setAutoDefault(true);  // Enter presses it, as Space does
        b->setAccessibleName(speak);
        b->setAccessibleDescription(description);
        FitButtonText(b);
        return b;
    };
    // The main window's two buttons as they are there; "Закрыть" as the list window's.
    Bgenf = button("Bgenf", QStringLiteral("В файл >>"), QStringLiteral("В файл"),
                   QStringLiteral("Записать список шаблона в файл list.txt и показать его в "
                                  "окне списка"),
                   kRight - 75 - 12 - 80 - 10 - 80, 80);
    Bgenb = button("Bgenb", QStringLiteral("В буфер >>"), QStringLiteral("В буфер"),
                   QStringLiteral("Записать список шаблона в файл list.txt и скопировать его в "
                                  "буфер обмена"),
                   kRight - 75 - 12 - 80, 80);
    Bexit = button("Bexit", QStringLiteral("Закрыть"), QStringLiteral("Закрыть"),
                   QStringLiteral("Закрыть окно диапазонов"), kRight - 75, 75);
    setFixedSize(kRight + kLeft, top + 20 + 8);

    const QList<QWidget*> order = {Epattern, Mrefusal, Efirst, Elast, Bgenf, Bgenb, Bexit};
    for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    connect(Epattern, &QLineEdit::textChanged, this, &TFranges::EpatternChange);
    connect(Bgenf, &QPushButton::clicked, this, &TFranges::BgenfClick);
    connect(Bgenb, &QPushButton::clicked, this, &TFranges::BgenbClick);
    connect(Bexit, &QPushButton::clicked, this, &TFranges::BexitClick);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TFranges::BexitClick);

    WatchCloseRequests(this);
    EpatternChange();
}

TFranges::~TFranges() {
    std::lock_guard lock(shared_->m);
    shared_->window = nullptr;
}

void TFranges::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (placed_) return;
    placed_ = true;  // centred when first shown; the user may move it after
    CentreOnScreen(this);
}

void TFranges::showWindow() {
    show();
    raise();
    activateWindow();
    Epattern->setFocus();
}

bool TFranges::reckoning() const {
    return shown_ != asked_;
}

bool TFranges::working() const {
    std::lock_guard lock(shared_->m);
    return shared_->running > 0;
}

void TFranges::EpatternChange() {
    const uint64_t id = ++asked_;
    std::string text = Epattern->text().toStdString();
    if (text.empty()) {
        Reckoning none;
        none.id = id;
        showReckoning(none);
        return;
    }
    std::optional<Reckoning> now;
    {
        std::unique_lock lock(shared_->m);
        if (shared_->running < kWorkers) {
            ++shared_->running;
            std::thread(Shared::Work, shared_, id, std::move(text)).detach();
        } else {
            shared_->waiting.emplace(id, std::move(text));
        }
        // Shown with the key that made it, when it is read within the moment.
        shared_->ready.wait_for(lock, kInstant,
                                [&] { return shared_->done && shared_->done->id == id; });
        if (shared_->done && shared_->done->id == id) {
            now = std::move(shared_->done);
            shared_->done.reset();
        }
    }
    if (now) {
        showReckoning(*now);
        return;
    }
    // Being read: nothing of an older text stays to be written.
    list_.reset();
    Bgenf->setEnabled(false);
    Bgenb->setEnabled(false);
    LcountN->setText(QStringLiteral("Ссылок: считается…"));
}

void TFranges::taken() {
    std::optional<Reckoning> r;
    {
        std::lock_guard lock(shared_->m);
        if (!shared_->done) return;
        if (shared_->done->id == asked_) r = std::move(shared_->done);
        shared_->done.reset();  // taken, or of an older text
    }
    if (r) showReckoning(*r);
}

void TFranges::showReckoning(const Reckoning& r) {
    shown_ = r.id;
    if (r.refusal.empty()) {
        Mrefusal->clear();
    } else {
        Mrefusal->setPlainText(QString::fromStdString(r.refusal));
        // The caret under the place in sight, the message from its start.
        QTextCursor end(Mrefusal->document()->lastBlock());
        end.movePosition(QTextCursor::EndOfBlock);
        Mrefusal->setTextCursor(end);
        Mrefusal->ensureCursorVisible();
    }
    LcountN->setText(r.counted ? LinksText(r.lines) : kNoCount);
    Efirst->setLink(QString::fromStdString(r.first));
    Elast->setLink(QString::fromStdString(r.last));
    list_ = r.list;
    Bgenf->setEnabled(list_ != nullptr);
    Bgenb->setEnabled(list_ != nullptr);
}

void TFranges::deliver(bool copy) {
    if (!list_) return;
    const std::shared_ptr<const qv::ListModel> list = list_;
    form_->DeliverList(
        *list,
        [list](const std::string& path, const qv::Progress& progress,
               const qv::OutputOptions& options) {
            return qv::WriteGlobFile(*list->pattern(), list->eol(), path, progress, options);
        },
        copy ? TForm1::ListGoal::Copy : TForm1::ListGoal::Show, this);
}

void TFranges::BgenfClick() {
    deliver(false);
}

void TFranges::BgenbClick() {
    deliver(true);
}

void TFranges::BexitClick() {
    close();
}

}  // namespace qv::ui
