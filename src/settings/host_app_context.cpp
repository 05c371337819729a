/*
 * Sorts an app's bundle identifier into one of three contexts and converts contexts to and from
 * their text names. The lookup goes through two fixed sets, mail before messengers, and falls back
 * to generic, so an unlisted app still gets a usable context. The names come from caseName()
 * alone, and the reverse conversion searches through it, so the two directions cannot disagree on
 * spelling.
 */
#include "settings/host_app_context.h"

namespace zelm {

QString caseName(HostAppContext context)
{
    // There is no default branch, so a compiler that checks enum switches can point out an
    // enumerator added without a name.
    switch (context) {
    case HostAppContext::email:
        return QStringLiteral("email");
    case HostAppContext::messaging:
        return QStringLiteral("messaging");
    case HostAppContext::generic:
        return QStringLiteral("generic");
    }
    // Reached only by a value outside the enumerators, for instance one cast from an integer; the
    // result is a null string.
    return {};
}

std::optional<HostAppContext> hostAppContextFromCaseName(const QString& name)
{
    // An enumerator added later must join this list as well, or its name will not convert back.
    // The comparison is case-sensitive, so "Email" finds nothing.
    for (const auto context : {HostAppContext::email, HostAppContext::messaging, HostAppContext::generic}) {
        if (caseName(context) == name)
            return context;
    }
    // An unknown name is reported to the caller and not turned into generic, unlike an unknown
    // bundle identifier.
    return std::nullopt;
}

const QSet<QString>& mailAppBundleIdentifiers()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid until
    // the program's static objects are destroyed. An app that uses different identifiers on phone
    // and desktop needs an entry for each, because lookup knows no prefixes.
    static const QSet<QString> identifiers{
        QStringLiteral("com.apple.mobilemail"),
        QStringLiteral("com.apple.mail"),
        QStringLiteral("com.google.Gmail"),
        QStringLiteral("com.microsoft.Office.Outlook"),
        QStringLiteral("com.microsoft.Outlook"),
        QStringLiteral("com.readdle.smartemail"),
        QStringLiteral("com.yahoo.Aerogram"),
        QStringLiteral("ch.protonmail.protonmail"),
        QStringLiteral("com.fastmail.app"),
        QStringLiteral("it.bloop.airmail2"),
        QStringLiteral("com.superhuman.mail"),
        QStringLiteral("com.easilydo.mail"),
        QStringLiteral("de.gmx.mobile.ios.mail"),
        QStringLiteral("de.web.mobile.ios.mail"),
        QStringLiteral("pl.wp.wppoczta"),
        QStringLiteral("pl.onet.poczta"),
        QStringLiteral("com.google.inbox"),
        QStringLiteral("com.mimestream.Mimestream"),
        QStringLiteral("com.readdle.smartemail-Mac"),
        QStringLiteral("org.mozilla.thunderbird"),
        QStringLiteral("io.canarymail.mac"),
        QStringLiteral("com.freron.MailMate"),
        QStringLiteral("com.postbox-inc.postbox"),
        QStringLiteral("com.missiveapp.mac"),
        QStringLiteral("com.shortwave.desktop"),
        QStringLiteral("notion.id.mail"),
        QStringLiteral("ch.protonmail.desktop"),
        QStringLiteral("it.bloop.airmail2-Mac"),
    };
    return identifiers;
}

const QSet<QString>& messengerBundleIdentifiers()
{
    // An identifier also listed among the mail apps would have no effect here, since the mail set
    // is asked first.
    static const QSet<QString> identifiers{
        QStringLiteral("com.apple.MobileSMS"),
        QStringLiteral("net.whatsapp.WhatsApp"),
        QStringLiteral("ph.telegra.Telegraph"),
        QStringLiteral("org.whispersystems.signal"),
        QStringLiteral("com.facebook.Messenger"),
        QStringLiteral("com.burbn.instagram"),
        QStringLiteral("com.tinyspeck.chatlyio"),
        QStringLiteral("com.hammerandchisel.discord"),
        QStringLiteral("com.microsoft.skype.teams"),
        QStringLiteral("com.skype.skype"),
        QStringLiteral("com.viber"),
        QStringLiteral("jp.naver.line"),
        QStringLiteral("com.tencent.xin"),
        QStringLiteral("com.toyopagroup.picaboo"),
        QStringLiteral("com.zhiliaoapp.musically"),
        QStringLiteral("com.atebits.Tweetie2"),
        QStringLiteral("com.apple.iChat"),
        QStringLiteral("desktop.WhatsApp"),
        QStringLiteral("com.tinyspeck.slackmacgap"),
        QStringLiteral("com.hnc.Discord"),
        QStringLiteral("ru.keepcoder.Telegram"),
        QStringLiteral("com.tdesktop.Telegram"),
        QStringLiteral("org.whispersystems.signal-desktop"),
        QStringLiteral("com.facebook.archon"),
        QStringLiteral("com.viber.osx"),
        QStringLiteral("jp.naver.line.mac"),
        QStringLiteral("com.tencent.xinWeChat"),
    };
    return identifiers;
}

HostAppContext hostAppContextForBundleIdentifier(const std::optional<QString>& bundleIdentifier)
{
    // An unknown host is a normal case, not an error, and this test must come before the optional
    // is dereferenced below.
    if (!bundleIdentifier || bundleIdentifier->isEmpty())
        return HostAppContext::generic;
    // Matching is exact and case-sensitive: "com.apple.mail" gives email, while "com.apple.Mail"
    // or a longer identifier that begins with it passes both sets and ends as generic.
    if (mailAppBundleIdentifiers().contains(*bundleIdentifier))
        return HostAppContext::email;
    if (messengerBundleIdentifiers().contains(*bundleIdentifier))
        return HostAppContext::messaging;
    return HostAppContext::generic;
}

} // namespace zelm
