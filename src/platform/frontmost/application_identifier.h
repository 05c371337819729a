#pragma once

#include <QString>
#include <QStringList>

namespace zelm {

// How a window names its application on Linux, and the identifier that is made of it.
struct WindowIdentity {
    QString gtkApplicationId;   // _GTK_APPLICATION_ID
    QString kdeDesktopFile;     // _KDE_NET_WM_DESKTOP_FILE
    QString wmClassInstance;    // WM_CLASS instance
    QString wmClassClass;       // WM_CLASS class
};

namespace ApplicationIdentifier {

// The identifier of the context tables for a Linux application identifier or desktop file id
// ("firefox-esr" -> "org.mozilla.firefox"); the identifier itself when no alias is known.
QString alias(const QString& linuxIdentifier);

// The id of the desktop file whose StartupWMClass, else whose program, matches the window's
// class; empty when none does. Searches the applications folders of the given data folders.
QString desktopFileId(const QString& wmClassInstance, const QString& wmClassClass,
                      const QStringList& dataDirectories);

// The XDG data folders, $XDG_DATA_HOME first.
QStringList dataDirectories();

// The application's own identifier (GTK application id, KDE desktop file, matching desktop file,
// else the lower-cased class), then its alias.
QString identify(const WindowIdentity& identity, const QStringList& dataDirectories);

} // namespace ApplicationIdentifier

} // namespace zelm
