// Qt's file dialog keeps its history in Qt's shared settings of the user's,
// always in the system's native store: on Windows the registry, which no
// settings path can move. While a guard lives, whatever is written there is
// undone when it ends: the store is left as it was found.
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>
#include <utility>

namespace qv::ui {

class QtSettingsGuard {
public:
    QtSettingsGuard();
    ~QtSettingsGuard();
    QtSettingsGuard(const QtSettingsGuard&) = delete;
    QtSettingsGuard& operator=(const QtSettingsGuard&) = delete;

private:
    QVector<std::pair<QString, QVariant>> before_;
};

}  // namespace qv::ui
