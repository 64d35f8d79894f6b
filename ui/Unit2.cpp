#include "Unit2.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

#include "CoreFileName.h"
#include "FileDialog.h"
#include "Fonts.h"
#include "GenerationProgress.h"
#include "Messages.h"
#include "Placement.h"
#include "quorvant/errors.h"
#include "quorvant/output.h"

namespace qv::ui {

namespace {

// A size as the user reads it: bytes, КБ, МБ or ГБ, with one decimal; the
// number and its unit never part at the end of a line.
QString SizeText(uint64_t bytes) {
    const QLocale ru(QLocale::Russian);
    if (bytes < 1024) return QStringLiteral("%1\u00A0байт").arg(bytes);
    const char16_t* units[] = {u"КБ", u"МБ", u"ГБ", u"ТБ"};
    double size = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (size >= 1024 && unit < 3) {
        size /= 1024;
        ++unit;
    }
    return ru.toString(size, 'f', 1) + u'\u00A0' + QString::fromUtf16(units[unit]);
}

}  // namespace

TFpad::TFpad(const QString& listPath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      listPath_(listPath) {
    setObjectName(QStringLiteral("Fpad"));
    setWindowTitle(QStringLiteral("Quorvant - List"));
    setFixedSize(535, 425);

    Plist = new QLabel(this);
    Plist->setObjectName(QStringLiteral("Plist"));
    Plist->setGeometry(0, 0, 535, 25);
    Plist->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Plist->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Bexit = new QPushButton(QStringLiteral("Закрыть"), this);
    Bexit->setObjectName(QStringLiteral("Bexit"));
    Bexit->setGeometry(455, 3, 75, 20);
    Bexit->setAutoDefault(true);  // Enter presses it, as Space does
    FitButtonText(Bexit);

    Mlist = new ListView(this);
    Mlist->setObjectName(QStringLiteral("Mlist"));
    Mlist->setGeometry(0, 25, 535, 400);
    Mlist->setContextMenuPolicy(Qt::CustomContextMenu);
    // The panel's path is the view's description for screen readers; the
    // panel is no buddy, as a buddy's text would show "&" in a path as a mnemonic.
    Mlist->setAccessibleName(QStringLiteral("Список ссылок"));
    Bexit->setAccessibleDescription(QStringLiteral("Закрыть окно списка"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("Копировать"));
    N2 = PopupMenu1->addSeparator();
    N3 = PopupMenu1->addAction(QStringLiteral("Копировать Все"));
    N4 = PopupMenu1->addAction(QStringLiteral("Выделить Все"));
    N5 = PopupMenu1->addSeparator();
    N6 = PopupMenu1->addAction(QStringLiteral("Сохранить"));
    const char* names[] = {"N1", "N2", "N3", "N4", "N5", "N6"};
    QAction* items[] = {N1, N2, N3, N4, N5, N6};
    for (int i = 0; i < 6; ++i) items[i]->setObjectName(QLatin1String(names[i]));

    setTabOrder(Bexit, Mlist);

    connect(Bexit, &QPushButton::clicked, this, &TFpad::BexitClick);
    connect(N1, &QAction::triggered, this, &TFpad::N1Click);
    connect(N3, &QAction::triggered, this, &TFpad::N3Click);
    connect(N4, &QAction::triggered, this, &TFpad::N4Click);
    connect(N6, &QAction::triggered, this, &TFpad::N6Click);
    connect(Mlist, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->exec(Mlist->viewport()->mapToGlobal(at)); });
    connect(Mlist, &ListView::copyTooLarge, this, [this](uint64_t bytes) {
        const bool wholeList =
            Mlist->selectionStart() == ListView::Pos{} && Mlist->selectionEnd() >= Mlist->listEnd();
        offerSave(bytes, wholeList, isVisible() ? static_cast<QWidget*>(this) : parentWidget());
    });
}

void TFpad::showList() {
    show();
    raise();
    activateWindow();
}

void TFpad::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFpad::FormShow() {
    shownPath_ = QDir::toNativeSeparators(listPath_);
    showPanel();
    Mlist->setAccessibleDescription(shownPath_);
    CentreOnScreen(this);
}

void TFpad::showPanel() {
    Plist->setText(QStringLiteral("  ") + shownPath_);
}

void TFpad::BexitClick() {
    close();
}

void TFpad::N1Click() {
    Mlist->copy();
}

void TFpad::N3Click() {
    Mlist->selectAll();
    Mlist->copy();
    Mlist->setCaret(Mlist->endPos());
}

void TFpad::N4Click() {
    Mlist->selectAll();
}

void TFpad::N6Click() {
    save(false);
}

void TFpad::offerSave(uint64_t bytes, bool wholeList, QWidget* owner) {
    // The whole list ("Копировать Все", "В буфер >>") is no selection the user made.
    const QString text =
        wholeList ? QStringLiteral("Список занимает %1, а через буфер обмена можно передать не "
                                   "больше %2.\r\nСохранить список в файл?")
                  : QStringLiteral("Выделено %1, а через буфер обмена можно передать не больше "
                                   "%2.\r\nСохранить выделенное в файл?");
    QMessageBox box(QMessageBox::Question, AppTitle(),
                    text.arg(SizeText(bytes), SizeText(ListView::copyLimit())),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setObjectName(QStringLiteral("CopyTooLarge"));
    box.setAccessibleDescription(box.text());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    if (box.exec() == QMessageBox::Yes) save(true);
}

void TFpad::save(bool selectionOnly) {
    RunShowingErrors(this, [this, selectionOnly] {
        const FileDialog::Answer answer = FileDialog::getSaveFileName(
            this, {QStringLiteral("Сохранить список"),
                   lastSaveName_.isEmpty() ? QStringLiteral("List") : lastSaveName_,
                   {QStringLiteral("TXT (*.txt)"), QStringLiteral("List (*.list)")},
                   lastSaveFilter_.isEmpty() ? QStringLiteral("TXT (*.txt)") : lastSaveFilter_,
                   QStringLiteral("txt")});
        if (answer.fileName.isEmpty()) return;
        lastSaveName_ = answer.fileName;
        if (!answer.filter.isEmpty()) lastSaveFilter_ = answer.filter;

        // The whole list: every line followed by CR LF, as in the working
        // file (an empty last line is no line of it); a selection as it is
        // copied. Streamed from the document by the same rule as the working
        // file: on any failure the old file stays as it was (when it is
        // replaced) and the user is told. The document reads no file, so any
        // file may be the one written, the working file itself included.
        qv::Document& doc = Mlist->document();
        const bool whole = !selectionOnly || (Mlist->selectionStart() == ListView::Pos{} &&
                                              Mlist->selectionEnd() >= Mlist->listEnd());
        bool saved = false, cancelled = false;
        {
            GenerationProgress progress(isVisible() ? static_cast<QWidget*>(this) : parentWidget(),
                                        QStringLiteral("Сохранение списка…"));
            auto report = [&](uint64_t done, uint64_t total) {
                cancelled = !progress.report(done, total);
                return !cancelled;
            };
            const ListView::Pos from = Mlist->selectionStart(), to = Mlist->selectionEnd();
            qv::OutputOptions options;
            options.regularOnly = true;
            try {
                saved = qv::WriteOutput(
                    CoreFileName(answer.fileName),
                    [&](qv::Writer& out) {
                        if (whole) return doc.save(out, report);
                        const uint64_t total = doc.copySize(from, to);
                        uint64_t done = 0, reported = 0;
                        return doc.copy(from, to, [&](std::string_view piece) {
                            out.write(piece.data(), piece.size());
                            done += piece.size();
                            if (done - reported < (uint64_t{4} << 20)) return true;
                            reported = done;
                            return report(done, total);
                        });
                    },
                    options);
            } catch (const std::exception&) {
                saved = false;
            }
        }
        if (saved && whole) doc.markSaved();
        if (!saved && !cancelled)
            Messages::errorBox(QStringLiteral("Не могу сохранить список."),
                               QStringLiteral("Ошибка"), this);
    });
}

}  // namespace qv::ui
