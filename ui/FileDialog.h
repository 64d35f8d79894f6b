// The save dialog, behind a wrapper whose next answer a test can set.
#pragma once

#include <QAbstractFileIconProvider>
#include <QString>
#include <QStringList>

class QWidget;

namespace qv::ui {

// Keeps Qt from reading or writing any settings file of the user's.
void KeepNoSettings();

// The save dialog.
class FileDialog {
public:
    struct Request {
        QString caption;
        QString fileName;  // offered name (may be a full path)
        QStringList filters;
        QString filter;  // preselected filter
        QString defaultSuffix;
    };
    struct Answer {
        QString fileName;  // empty: cancelled
        QString filter;
    };

    static Answer getSaveFileName(QWidget* parent, const Request& request);

    // The next call returns this answer without showing anything; the default
    // suffix is added as the dialog would. An empty name stands for Cancel.
    static void setNextAnswer(const QString& fileName, const QString& filter = QString());
    // The request of the last call, answered or not.
    static Request lastRequest();
    // How the dialog's list types files: by their names alone.
    static QAbstractFileIconProvider* iconProvider();
};

}  // namespace qv::ui
