/*
 * Copies the user's QtProject keys and values on construction; on destruction empties the store
 * and writes the copy back.
 */
#include "QtSettingsGuard.h"

#include <QSettings>

namespace qv::ui {

QtSettingsGuard::QtSettingsGuard() {
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.setFallbacksEnabled(false);  // the user's own, not the system's
    for (const QString& key : settings.allKeys()) before_.append({key, settings.value(key)});
}

QtSettingsGuard::~QtSettingsGuard() {
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.setFallbacksEnabled(false);
    // Keys added since the copy would outlast the loop below, which only sets old ones.
    settings.clear();
    for (const auto& [key, value] : before_) settings.setValue(key, value);
    settings.sync();
}

}  // namespace qv::ui
