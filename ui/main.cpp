#include <QApplication>
#include <QDir>
#include <string>

#include "Session.h"
#include "Unit1.h"
#include "quorvant/output.h"
#include "quorvant/working_folder.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    qv::ui::InitApplication(app);
    qv::ui::CatchEndRequests(app);
    // The program works in the folder it was started in, or, where the user
    // may not create a file there (its install folder, "/"), in the user's
    // documents folder; list.txt lies there.
    const std::string start = QDir::currentPath().toStdString();
    const std::string working = qv::WorkingFolder(start);
    if (working != start) QDir::setCurrent(QString::fromStdString(working));
    qv::ui::TForm1 form1(QDir::current().absoluteFilePath(QStringLiteral("list.txt")));
    form1.show();
    const int status = app.exec();
    // A cancelled list's temporary file is gone before the program ends.
    qv::WaitForRemovals();
    return status;
}
