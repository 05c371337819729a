#include "desktop/host_context_detection.h"

#include "platform/accessibility/accessibility_reader.h"
#include "platform/clipboard/clipboard.h"
#include "platform/frontmost/frontmost_application.h"
#include "platform/input_synthesis/synthetic_keys.h"

#include <QPointer>

namespace zelm {

const QSet<QString>& browserBundleIdentifiers()
{
    static const QSet<QString> identifiers{
        QStringLiteral("com.apple.Safari"),
        QStringLiteral("com.google.Chrome"),
        QStringLiteral("com.google.Chrome.canary"),
        QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("company.thebrowser.Browser"),
        // Browsers that only Linux users meet, under the identifiers the alias table gives them.
        QStringLiteral("org.chromium.Chromium"),
        QStringLiteral("com.brave.Browser"),
        QStringLiteral("com.vivaldi.Vivaldi"),
    };
    return identifiers;
}

const QStringList& webmailTitleMarkers()
{
    static const QStringList markers{
        QStringLiteral("gmail"),         QStringLiteral("outlook"),   QStringLiteral("proton mail"),
        QStringLiteral("protonmail"),    QStringLiteral("mail.proton"), QStringLiteral("fastmail"),
        QStringLiteral("zoho mail"),     QStringLiteral("yahoo mail"), QStringLiteral("roundcube"),
        QStringLiteral("poczta"),        QStringLiteral("webmail"),   QStringLiteral("superhuman"),
        QStringLiteral("hey.com"),       QStringLiteral("tutanota"),  QStringLiteral("mailbox.org"),
    };
    return markers;
}

const QStringList& composeTitleMarkers()
{
    static const QStringList markers{
        QStringLiteral("new message"),    QStringLiteral("compose"),
        QStringLiteral("message body"),   QStringLiteral("subject"),
        QStringLiteral("to recipients"),  QStringLiteral("temat"),
        QStringLiteral("treść wiadomości"), QStringLiteral("nowa wiadomość"),
        QStringLiteral("do odbiorcy"),    QStringLiteral("odpowiedz"),
    };
    return markers;
}

bool looksLikeWebmail(const QString& loweredText)
{
    for (const QString& marker : webmailTitleMarkers()) {
        if (loweredText.contains(marker))
            return true;
    }
    for (const QString& marker : composeTitleMarkers()) {
        if (loweredText.contains(marker))
            return true;
    }
    return false;
}

QCoro::Task<HostAppContext> detectHostContext(FrontmostApplication& frontmost, AccessibilityReader& reader)
{
    const std::optional<FrontmostApp> app = frontmost.frontmost();
    if (!app)
        co_return HostAppContext::generic;
    const HostAppContext byIdentifier = hostAppContextForBundleIdentifier(app->bundleIdentifier);
    if (byIdentifier != HostAppContext::generic)
        co_return byIdentifier;
    if (app->bundleIdentifier.isEmpty() || !browserBundleIdentifiers().contains(app->bundleIdentifier))
        co_return HostAppContext::generic;

    // The window title names the page on X11 even when the browser keeps its accessibility off.
    if (looksLikeWebmail(app->windowTitle.toLower()))
        co_return HostAppContext::email;
    if (app->processId <= 0)
        co_return HostAppContext::generic;
    QPointer<AccessibilityReader> guard(&reader);
    const AccessibilityTexts texts = co_await reader.texts(app->processId);
    if (!guard)
        co_return HostAppContext::generic;
    co_return looksLikeWebmail(texts.joined().toLower()) ? HostAppContext::email : HostAppContext::generic;
}

bool insertText(const QString& text, Clipboard& clipboard, SyntheticKeys& keys, KeystrokeConvention convention,
                const ClipboardFetcher& target, ClipboardGiveBack timing)
{
    const ClipboardLoan loan = clipboard.lendForText(text, EmptyClipboard::keepsText, target);
    if (!keys.send(pasteKeystroke(convention))) {
        clipboard.keep(loan);
        return false;
    }
    clipboard.giveBackWhenFetched(loan, timing);
    return true;
}

} // namespace zelm
