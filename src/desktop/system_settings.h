#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace zelm {

// The anchor of the accessibility pane.
inline constexpr QLatin1String kAccessibilityPaneAnchor{"Privacy_Accessibility"};

// The settings address of an anchor: the security pane at that anchor, or the settings alone.
QString systemSettingsAddress(const std::optional<QString>& anchor);

// The desktop's own settings program for an address on this desktop ($XDG_CURRENT_DESKTOP,
// colon-separated), program first; empty when none is known. Only the accessibility anchor and
// the bare address name something here.
QStringList desktopSettingsCommand(const QUrl& address, const QString& currentDesktop);

// Receives every address that forms a URL. The default one starts the desktop's settings program
// where one is known and does nothing otherwise.
using SystemSettingsOpener = std::function<void(const QUrl& address)>;
void setSystemSettingsOpener(SystemSettingsOpener opener);

// Opens the settings, optionally at a pane; does not report whether anything opened.
void openSystemSettings(const std::optional<QString>& anchor = std::nullopt);

} // namespace zelm
