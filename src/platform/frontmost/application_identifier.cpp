/*
 * Turns what a window says about itself into the application identifier used by the context
 * tables. identify() tries the sources in order: the GTK application id, the KDE desktop file, a
 * known window class, a match among the installed desktop files, and finally the bare class or
 * instance name. Whatever it finds passes through alias(), which swaps known Linux names for table
 * identifiers and returns others unchanged. The desktop file search reads the folders in order of
 * precedence and keeps the parsed entries in one process-wide cache, guarded by a mutex and
 * checked against folder times on each search.
 */
#include "platform/frontmost/application_identifier.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

namespace zelm::ApplicationIdentifier {

namespace {

// Linux names (WM_CLASS, desktop file ids, Flatpak ids), lower case, to the identifiers of the
// context tables.
const QHash<QString, QString>& aliases()
{
    // Built once, on first use. Keys must be lower case, because alias() lowers its argument
    // before the lookup and a key with a capital would never match. Some entries only restore
    // capitals, such as "com.google.chrome" to "com.google.Chrome".
    static const QHash<QString, QString> table{
        // e-mail
        {QStringLiteral("thunderbird"), QStringLiteral("org.mozilla.thunderbird")},
        {QStringLiteral("thunderbird-esr"), QStringLiteral("org.mozilla.thunderbird")},
        {QStringLiteral("mozilla-thunderbird"), QStringLiteral("org.mozilla.thunderbird")},
        {QStringLiteral("org.mozilla.thunderbird"), QStringLiteral("org.mozilla.thunderbird")},
        {QStringLiteral("net.thunderbird.thunderbird"), QStringLiteral("org.mozilla.thunderbird")},
        {QStringLiteral("proton mail"), QStringLiteral("ch.protonmail.desktop")},
        {QStringLiteral("proton-mail"), QStringLiteral("ch.protonmail.desktop")},
        {QStringLiteral("me.proton.mail"), QStringLiteral("ch.protonmail.desktop")},
        // messengers
        {QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("com.slack.slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("com.discordapp.discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("telegramdesktop"), QStringLiteral("ru.keepcoder.Telegram")},
        {QStringLiteral("telegram-desktop"), QStringLiteral("ru.keepcoder.Telegram")},
        {QStringLiteral("org.telegram.desktop"), QStringLiteral("ru.keepcoder.Telegram")},
        {QStringLiteral("signal"), QStringLiteral("org.whispersystems.signal-desktop")},
        {QStringLiteral("signal-desktop"), QStringLiteral("org.whispersystems.signal-desktop")},
        {QStringLiteral("org.signal.signal"), QStringLiteral("org.whispersystems.signal-desktop")},
        {QStringLiteral("whatsapp"), QStringLiteral("desktop.WhatsApp")},
        {QStringLiteral("whatsapp-for-linux"), QStringLiteral("desktop.WhatsApp")},
        {QStringLiteral("com.github.eneshecan.whatsappforlinux"), QStringLiteral("desktop.WhatsApp")},
        {QStringLiteral("teams"), QStringLiteral("com.microsoft.skype.teams")},
        {QStringLiteral("teams-for-linux"), QStringLiteral("com.microsoft.skype.teams")},
        {QStringLiteral("microsoft teams - preview"), QStringLiteral("com.microsoft.skype.teams")},
        {QStringLiteral("skype"), QStringLiteral("com.skype.skype")},
        {QStringLiteral("skypeforlinux"), QStringLiteral("com.skype.skype")},
        {QStringLiteral("com.skype.client"), QStringLiteral("com.skype.skype")},
        {QStringLiteral("viber"), QStringLiteral("com.viber.osx")},
        {QStringLiteral("com.viber.viber"), QStringLiteral("com.viber.osx")},
        {QStringLiteral("caprine"), QStringLiteral("com.facebook.archon")},
        {QStringLiteral("wechat"), QStringLiteral("com.tencent.xinWeChat")},
        // browsers
        {QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("mozilla-firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("google-chrome-stable"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("com.google.chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("google-chrome-unstable"), QStringLiteral("com.google.Chrome.canary")},
        {QStringLiteral("google-chrome-beta"), QStringLiteral("com.google.Chrome.canary")},
        {QStringLiteral("chromium"), QStringLiteral("org.chromium.Chromium")},
        {QStringLiteral("chromium-browser"), QStringLiteral("org.chromium.Chromium")},
        {QStringLiteral("org.chromium.chromium"), QStringLiteral("org.chromium.Chromium")},
        {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("microsoft-edge-stable"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("microsoft-edge-beta"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("microsoft-edge-dev"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("com.microsoft.edge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("com.brave.browser"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("opera"), QStringLiteral("com.operasoftware.Opera")},
        {QStringLiteral("com.opera.opera"), QStringLiteral("com.operasoftware.Opera")},
        {QStringLiteral("vivaldi"), QStringLiteral("com.vivaldi.Vivaldi")},
        {QStringLiteral("vivaldi-stable"), QStringLiteral("com.vivaldi.Vivaldi")},
        {QStringLiteral("com.vivaldi.vivaldi"), QStringLiteral("com.vivaldi.Vivaldi")},
        {QStringLiteral("epiphany"), QStringLiteral("org.gnome.Epiphany")},
        {QStringLiteral("org.gnome.epiphany"), QStringLiteral("org.gnome.Epiphany")},
    };
    return table;
}

struct DesktopEntry {
    QString id;
    // Empty when the file has no such line or couldn't be read; desktopFileId() never matches an
    // empty field.
    QString startupWmClass;
    QString program; // base name of the first word of Exec
};

QString programOf(const QString& exec)
{
    const QStringList words = exec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The first word that is neither "env" nor an assignment is the program: "env GDK_BACKEND=x11
    // /usr/bin/foo %U" gives "foo". A line with no such word gives an empty string.
    for (const QString& word : words) {
        // Skip "env VAR=value" prefixes.
        if (word == QLatin1String("env") || word.contains(QLatin1Char('=')))
            continue;
        QString program = QFileInfo(word).fileName();
        // A quoted path such as "/opt/foo/foo" leaves its closing quote on the base name, which
        // would spoil the comparison with a window class.
        program.remove(QLatin1Char('"'));
        return program;
    }
    return {};
}

DesktopEntry readEntry(const QString& path, const QString& id)
{
    DesktopEntry entry;
    entry.id = id;
    QFile file(path);
    // A file that can't be opened or is larger than 1 MiB still yields an entry with its id, but
    // with nothing to match on.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > 1024 * 1024)
        return entry;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as those of desktop actions, can carry Exec lines of their own,
            // which would overwrite the program of the main group.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        // 15 and 5 are the lengths of "StartupWMClass=" and "Exec=". Matching at the start of the
        // line keeps "TryExec=" out.
        if (line.startsWith(QLatin1String("StartupWMClass=")))
            entry.startupWmClass = line.mid(15).trimmed();
        else if (line.startsWith(QLatin1String("Exec=")))
            entry.program = programOf(line.mid(5));
    }
    return entry;
}

// Parsed desktop files per set of folders, read again when a folder changes.
struct DesktopCache {
    // Held by desktopFileId() from the check of the stamps to the end of the search, so no other
    // thread can replace the entries during the loops.
    QMutex mutex;
    // Compared along with the stamps, because the hash has no order and the order of the folders
    // decides which entry wins.
    QStringList directories;
    QHash<QString, qint64> stamps;
    QList<DesktopEntry> entries;
};

QHash<QString, qint64> stampsOf(const QStringList& directories)
{
    QHash<QString, qint64> stamps;
    for (const QString& dir : directories) {
        QFileInfo info(dir + QStringLiteral("/applications"));
        // A missing folder is stamped -1, so its later creation changes the stamp and causes a
        // reload.
        stamps.insert(dir, info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1);
    }
    return stamps;
}

QList<DesktopEntry> loadEntries(const QStringList& directories)
{
    QList<DesktopEntry> entries;
    QSet<QString> seen;
    for (const QString& dir : directories) {
        const QString root = dir + QStringLiteral("/applications");
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(root).relativeFilePath(path);
            // Drops ".desktop" (8 characters) and joins subfolders with dashes, as desktop file
            // ids are formed: "kde/foo.desktop" becomes "kde-foo".
            id.chop(8);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id)) // an earlier folder overrides
                continue;
            // Recorded before the file is read, so even an unreadable file hides those of the same
            // id in later folders.
            seen.insert(id);
            entries.append(readEntry(path, id));
        }
    }
    return entries;
}

} // namespace

QString alias(const QString& linuxIdentifier)
{
    const auto& table = aliases();
    auto it = table.constFind(linuxIdentifier.toLower());
    // An unknown name comes back with its own capitals, not in the lower case used for the lookup.
    return it == table.constEnd() ? linuxIdentifier : it.value();
}

QStringList dataDirectories()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // An empty variable counts as unset, here and for the system folders below.
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs.append(home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // The user's folder stays first and a repeated folder keeps its earliest place, so
        // "/usr/share:/usr/share" is searched once. loadEntries() takes this order as precedence.
        if (!dirs.contains(dir))
            dirs.append(dir);
    }
    return dirs;
}

QString desktopFileId(const QString& wmClassInstance, const QString& wmClassClass,
                      const QStringList& dataDirectories)
{
    if (wmClassInstance.isEmpty() && wmClassClass.isEmpty())
        return {};
    static DesktopCache cache;
    QMutexLocker lock(&cache.mutex);
    // Taken before the files are read: if a folder's time changes during the load, the next call
    // sees a different stamp and loads again.
    const auto stamps = stampsOf(dataDirectories);
    if (cache.directories != dataDirectories || cache.stamps != stamps) {
        cache.directories = dataDirectories;
        cache.stamps = stamps;
        cache.entries = loadEntries(dataDirectories);
    }
    auto matches = [&](const QString& value) {
        // Without the check for empty, an entry lacking the field would match a window whose class
        // or instance is empty.
        return !value.isEmpty()
            && (value.compare(wmClassClass, Qt::CaseInsensitive) == 0
                || value.compare(wmClassInstance, Qt::CaseInsensitive) == 0);
    };
    // All declared window classes are tried before any program name, so an explicit StartupWMClass
    // in a late entry beats a mere Exec match in an earlier one.
    for (const DesktopEntry& entry : cache.entries) {
        if (matches(entry.startupWmClass))
            return entry.id;
    }
    for (const DesktopEntry& entry : cache.entries) {
        if (matches(entry.program))
            return entry.id;
    }
    return {};
}

QString identify(const WindowIdentity& identity, const QStringList& dataDirectories)
{
    QString own = identity.gtkApplicationId.trimmed();
    if (own.isEmpty()) {
        // The value may be a bare id or a file name: "org.kde.dolphin.desktop" and
        // "org.kde.dolphin" give the same result.
        own = identity.kdeDesktopFile.trimmed();
        if (own.endsWith(QLatin1String(".desktop")))
            own.chop(8);
    }
    if (own.isEmpty()) {
        // A known class needs no search of the desktop files.
        const QString byClass = identity.wmClassClass.toLower();
        // Only an alias that changes the name ends the search here. "org.mozilla.firefox" maps to
        // itself, so it goes on to the desktop files, and if none matches, the fallback below
        // still returns it.
        if (!byClass.isEmpty() && alias(byClass) != byClass)
            return alias(byClass);
        own = desktopFileId(identity.wmClassInstance, identity.wmClassClass, dataDirectories);
    }
    // Without a matching desktop file the lower-case class stands in, then the instance; if both
    // are empty, so is the result.
    if (own.isEmpty())
        own = identity.wmClassClass.toLower();
    if (own.isEmpty())
        own = identity.wmClassInstance.toLower();
    // Ids from the window's own properties or a desktop file are mapped here too, for example
    // "org.telegram.desktop" to "ru.keepcoder.Telegram".
    return alias(own);
}

} // namespace zelm::ApplicationIdentifier
