#pragma once

#include <QString>

class QWidget;

namespace zelm {

// Tells the user of a settings file that cannot be opened, in an alert over `host`'s window:
// Zelm goes on with the default settings and leaves the file as it is.
void tellUnopenableSettings(QWidget* host, const QString& path, const QString& reason);

// From now on every settings file that cannot be opened is told once, over the application's
// window (and on stderr, as the suite itself says).
void installSettingsFileAlerts();

} // namespace zelm
