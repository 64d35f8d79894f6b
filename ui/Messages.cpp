#include "Messages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <exception>

#include "quorvant/errors.h"

namespace qv::ui {

namespace {

QList<ShownMessage>* gMessageSink = nullptr;
QList<QUrl>* gOpenSink = nullptr;
std::optional<FileDialog::Answer> gNextFileAnswer;
FileDialog::Request gLastFileRequest;

// Lines end in CR LF in the program's texts; a label wants bare line feeds.
QString ForDisplay(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

QString AppTitle() {
    return QCoreApplication::applicationName();
}

void Messages::run(const ShownMessage& m) {
    if (gMessageSink) {
        gMessageSink->append(m);
        return;
    }
    QMessageBox box(m.icon, m.caption, ForDisplay(m.text), QMessageBox::Ok);
    box.setObjectName(m.icon == QMessageBox::NoIcon ? QStringLiteral("MessageDialog")
                                                    : QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setEscapeButton(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void Messages::showMessage(const QString& text) {
    run({AppTitle(), text, QMessageBox::NoIcon});
}

void Messages::errorBox(const QString& text, const QString& caption) {
    run({caption, text, QMessageBox::Critical});
}

void Messages::showError(const std::string& message) {
    run({AppTitle(), QString::fromStdString(qv::ErrorDisplayText(message)), QMessageBox::Critical});
}

void Messages::captureInto(QList<ShownMessage>* sink) {
    gMessageSink = sink;
}

void Guard(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        Messages::showError(e.what());
    }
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
    QFileDialog dialog(parent, request.caption);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, whatever the desktop, so its texts are the program's
    // Russian ones. An existing file is replaced without a question. The
    // filters show their names alone ("TXT", "List") and filter by their
    // patterns.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(request.filters);
    dialog.selectNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.selectFile(request.fileName);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return {dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}

void FileDialog::setNextAnswer(const QString& fileName, const QString& filter) {
    gNextFileAnswer = Answer{fileName, filter};
}

FileDialog::Request FileDialog::lastRequest() {
    return gLastFileRequest;
}

void Desktop::open(const QUrl& url) {
    if (gOpenSink) {
        gOpenSink->append(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

void Desktop::captureInto(QList<QUrl>* sink) {
    gOpenSink = sink;
}

}  // namespace qv::ui
