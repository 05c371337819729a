/*
 * Builds a settings address in the macOS form and hands it to a replaceable opener. The default
 * opener translates the address into a command for the running desktop, looked up in a fixed
 * table, and starts it as a separate process. The one piece of changeable state is the function
 * kept in opener().
 */
#include "desktop/system_settings.h"

#include <QProcess>
#include <QStandardPaths>

namespace zelm {

namespace {

const QString kBareAddress = QStringLiteral("x-apple.systempreferences:");
const QString kSecurityAddress = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");

// In both lists the program comes first and its arguments follow.
struct DesktopSettings {
    QString desktop; // as $XDG_CURRENT_DESKTOP names it
    QStringList settings;
    QStringList accessibility;
};

const QList<DesktopSettings>& knownDesktops()
{
    static const QList<DesktopSettings> desktops{
        {QStringLiteral("GNOME"), {QStringLiteral("gnome-control-center")},
         {QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")}},
        {QStringLiteral("Unity"), {QStringLiteral("gnome-control-center")},
         {QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")}},
        {QStringLiteral("KDE"), {QStringLiteral("systemsettings")},
         {QStringLiteral("systemsettings"), QStringLiteral("kcm_access")}},
        {QStringLiteral("XFCE"), {QStringLiteral("xfce4-settings-manager")},
         {QStringLiteral("xfce4-accessibility-settings")}},
        {QStringLiteral("MATE"), {QStringLiteral("mate-control-center")},
         {QStringLiteral("mate-at-properties")}},
        {QStringLiteral("X-Cinnamon"), {QStringLiteral("cinnamon-settings")},
         {QStringLiteral("cinnamon-settings"), QStringLiteral("universal-access")}},
    };
    return desktops;
}

void openWithDesktop(const QUrl& address)
{
    const QStringList command =
        desktopSettingsCommand(address, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    // Nothing is started when the address or desktop is unknown or the program is not installed.
    if (command.isEmpty() || QStandardPaths::findExecutable(command.first()).isEmpty())
        return;
    QProcess::startDetached(command.first(), command.mid(1));
}

// Returns a reference so that setSystemSettingsOpener() can replace the stored function.
SystemSettingsOpener& opener()
{
    static SystemSettingsOpener current = openWithDesktop;
    return current;
}

} // namespace

QString systemSettingsAddress(const std::optional<QString>& anchor)
{
    return anchor ? kSecurityAddress + *anchor : kBareAddress;
}

QStringList desktopSettingsCommand(const QUrl& address, const QString& currentDesktop)
{
    // Compared as whole text, so another anchor of the security pane matches neither form and
    // yields an empty command.
    const QString text = address.toString(QUrl::FullyEncoded);
    const bool bare = text == kBareAddress;
    const bool accessibility = text == kSecurityAddress + kAccessibilityPaneAnchor;
    if (!bare && !accessibility)
        return {};
    // Names are tried in the order given and the first known one wins. For "ubuntu:GNOME",
    // "ubuntu" matches nothing and "GNOME" gives gnome-control-center, with universal-access added
    // for the accessibility anchor.
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        for (const DesktopSettings& desktop : knownDesktops()) {
            if (desktop.desktop.compare(name, Qt::CaseInsensitive) == 0)
                return bare ? desktop.settings : desktop.accessibility;
        }
    }
    return {};
}

void setSystemSettingsOpener(SystemSettingsOpener newOpener)
{
    // An empty function restores the default, so opener() stays callable; calling an empty
    // std::function would throw.
    opener() = newOpener ? std::move(newOpener) : SystemSettingsOpener(openWithDesktop);
}

void openSystemSettings(const std::optional<QString>& anchor)
{
    // An anchor is appended without escaping, so one with characters a URL does not allow fails
    // here and the opener is not called.
    const QUrl address(systemSettingsAddress(anchor), QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty())
        return;
    opener()(address);
}

} // namespace zelm
