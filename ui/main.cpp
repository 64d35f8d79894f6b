#include <QApplication>
#include <QDir>

#include "Session.h"
#include "Unit1.h"
#include "quorvant/output.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    qv::ui::InitApplication(app);
    qv::ui::CatchEndRequests(app);
    // The working file lies in the folder the program was started in.
    qv::ui::TForm1 form1(QDir::current().absoluteFilePath(QStringLiteral("list.txt")));
    form1.show();
    const int status = app.exec();
    // A cancelled list's temporary file is gone before the program ends.
    qv::WaitForRemovals();
    return status;
}
