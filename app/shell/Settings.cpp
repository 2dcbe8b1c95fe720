/*
 * Opens the per-user settings under an organisation name that can be replaced at run time.
 */
#include "shell/Settings.h"

#include <QSettings>

namespace korvel {

namespace {

// Returns a reference, so that UseSettingsOrganization changes what later UserSettings calls read.
QString& SettingsOrganization() {
    static QString organization = QStringLiteral("Korvel");
    return organization;
}

} // namespace

std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, SettingsOrganization(),
                                       QStringLiteral("korvel"));
}

void UseSettingsOrganization(const QString& organization) { SettingsOrganization() = organization; }

} // namespace korvel
