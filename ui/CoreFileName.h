// A file name as the core takes it: the system's own bytes on POSIX (which
// may not be UTF-8), UTF-8 on Windows, where the core speaks UTF-16 to the
// system (the local 8-bit code page cannot name every file there).
#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace qv::ui {

inline std::string CoreFileName(const QString& name) {
#ifdef Q_OS_WIN
    return name.toStdString();
#else
    return QFile::encodeName(name).toStdString();
#endif
}

}  // namespace qv::ui
