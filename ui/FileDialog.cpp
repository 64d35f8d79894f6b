#include "FileDialog.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QSettings>
#include <optional>
#include <utility>

#include "QtSettingsGuard.h"

namespace qv::ui {

namespace {

std::optional<FileDialog::Answer> gNextFileAnswer;
FileDialog::Request gLastFileRequest;

// Files typed by their names alone: the dialog's list never opens a file to
// guess its type, so no file (a named pipe, a device, /proc) can block it.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder
                                                    : QFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QFileIconProvider::type(info);
        return QMimeDatabase()
            .mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension)
            .comment();
    }
};

// The filter of `filters` the dialog names `chosen`. With their details hidden
// the dialog gives a filter's name alone ("List" for "List (*.list)"), which
// would select none of them when offered again.
QString FullFilter(const QStringList& filters, const QString& chosen) {
    for (const QString& filter : filters) {
        const qsizetype details = filter.indexOf(QLatin1String(" ("));
        if (filter == chosen || (details > 0 && QStringView(filter).left(details) == chosen))
            return filter;
    }
    return chosen;
}

}  // namespace

void KeepNoSettings() {
    // Qt's file dialog keeps its history and last folder in a settings file of
    // the user's; the program keeps nothing between runs, so settings of the
    // user's scope are read from and written to a place where no file can be.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

FileDialog::Answer FileDialog::getSaveFileName(QWidget* parent, const Request& request) {
    gLastFileRequest = request;
    if (gNextFileAnswer) {
        Answer answer = *gNextFileAnswer;
        gNextFileAnswer.reset();
        if (!answer.fileName.isEmpty() && QFileInfo(answer.fileName).suffix().isEmpty())
            answer.fileName += QLatin1Char('.') + request.defaultSuffix;
        return answer;
    }
    KeepNoSettings();
    const QtSettingsGuard keepQtSettings;  // outlives the dialog, which writes them
    QFileDialog dialog(parent, request.caption);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setIconProvider(iconProvider());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // On Windows the system's own dialog, in the system's language. Elsewhere
    // Qt's own, whatever the desktop, so its texts are the program's Russian
    // ones. An existing file is replaced without a question. The filters show
    // their names alone ("TXT", "List") and filter by their patterns.
#ifndef Q_OS_WIN
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(request.filters);
    dialog.selectNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.selectFile(request.fileName);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Names for screen readers where Qt gives none (its combo boxes), none
    // of their own (its two views of the files) or a label's colon.
    const std::pair<const char*, QString> names[] = {
        {"lookInCombo", QStringLiteral("Папка")},
        {"fileNameEdit", QStringLiteral("Имя файла")},
        {"fileTypeCombo", QStringLiteral("Тип файла")},
        {"listView", QStringLiteral("Файлы списком")},
        {"treeView", QStringLiteral("Файлы таблицей")},
    };
    for (const auto& [child, name] : names)
        if (auto* w = dialog.findChild<QWidget*>(QLatin1String(child))) w->setAccessibleName(name);
    // The fields are read with their labels.
    const std::pair<const char*, const char*> buddies[] = {
        {"lookInLabel", "lookInCombo"},
        {"fileNameLabel", "fileNameEdit"},
        {"fileTypeLabel", "fileTypeCombo"},
    };
    for (const auto& [label, field] : buddies) {
        auto* l = dialog.findChild<QLabel*>(QLatin1String(label));
        if (l && !l->buddy()) l->setBuddy(dialog.findChild<QWidget*>(QLatin1String(field)));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return {dialog.selectedFiles().constFirst(),
            FullFilter(request.filters, dialog.selectedNameFilter())};
}

void FileDialog::setNextAnswer(const QString& fileName, const QString& filter) {
    gNextFileAnswer = Answer{fileName, filter};
}

QAbstractFileIconProvider* FileDialog::iconProvider() {
    static NameOnlyIconProvider provider;
    return &provider;
}

FileDialog::Request FileDialog::lastRequest() {
    return gLastFileRequest;
}

}  // namespace qv::ui
