/*
 * Reports a settings file that fails to open, first as a line on stderr and then as an alert over
 * a window of the application.
 */
#include "desktop/settings_file_alert.h"

#include "desktop/sheet_overlay.h"
#include "platform/defaults/sqlite_defaults.h"

#include <QDir>

#include <cstdio>

namespace zelm {

void tellUnopenableSettings(QWidget* host, const QString& path, const QString& reason)
{
    if (!host)
        return;
    // The empty handler at the end means that OK does nothing but close the alert.
    showAlert(host, QStringLiteral("Zelm cannot read its settings"),
              QStringLiteral("The settings file %1 cannot be opened (%2). Zelm goes on with its default settings and "
                             "does not save changes to them; the file is left as it is, so you can repair or remove it.")
                  .arg(QDir::toNativeSeparators(path), reason),
              {{QStringLiteral("OK"), AlertAction::Role::preferred}}, {});
}

void installSettingsFileAlerts()
{
    SqliteDefaults::setOpenFailureNotice([](const QString& path, const QString& reason) {
        std::fprintf(stderr, "Zelm: the settings file %s cannot be opened (%s)\n", qPrintable(path), qPrintable(reason));
        // Without a host window no alert appears, and the stderr line is the only report.
        tellUnopenableSettings(alertHostWindow(), path, reason);
    });
}

} // namespace zelm
