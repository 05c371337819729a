// Selection translation as the zelm program runs it, except that the remote service is the one
// named on the command line. Every step is logged to stdout with its CLOCK_MONOTONIC time in ns:
//   ready                      the shortcut and the key monitors are installed
//   press <ns>                 the translation took a press of its shortcut (through the grab or
//                              the monitor)
//   log <ns> <line>            each step the translation and the accessibility reader log
//   selected <text>            the selection that was read
//   shown <ns>                 the panel is on screen with it
//   cell <code> <x> <y>        the centre of a language cell on the screen, once the card rests
//   frontmost <pid>            the application with the keyboard focus, once the panel is shown
//   hidden <ns>                the panel was dismissed
//   pasted <text>              a translation was pasted
//   final-text <text>          the clipboard, once the flow is over and the restore has run
//   final-image <w>x<h>        its image, when it holds one
//   final-primary <text>       PRIMARY then
// Options: --service-url, --token, --ca (the service); --shortcut RAW (stored "macTranslationKey");
// --languages en,de (enabled languages); --no-accessibility (the selection only by the copy);
// --previous-text T, --previous-image (the clipboard before the shortcut).
#include "common/helper_program.h"
#include "desktop/mac_translation_manager.h"
#include "desktop/translation_client.h"
#include "desktop/translation_panel.h"
#include "platform/accessibility/accessibility_reader.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/accessibility/fake_accessibility_reader.h"
#include "platform/clipboard/clipboard.h"
#include "platform/defaults/user_defaults.h"
#include "platform/frontmost/frontmost_application.h"
#include "platform/keys/key_hub.h"
#include "settings/app_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QTimer>

#include <memory>

namespace {

using namespace zelm;

using test::monotonicNs;
using test::say;

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

void reportClipboard()
{
    const ClipboardSnapshot content = Clipboard::shared().snapshot();
    say(QStringLiteral("final-text ") + oneLine(Clipboard::shared().text()));
    if (!content.image.isNull())
        say(QStringLiteral("final-image %1x%2").arg(content.image.width()).arg(content.image.height()));
    say(QStringLiteral("final-primary ") + oneLine(Clipboard::shared().text(ClipboardMode::primary)));
}

// The translation's own log, each line with the time it was written: the press is timed from the
// moment the translation took the key event.
void logToStdout(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const qint64 now = monotonicNs();
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    if (!category.startsWith(QLatin1String("app.Zelm."))) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    if (category == QLatin1String("app.Zelm.translation") && message.contains(QLatin1String("shortcut"))
        && message.contains(QLatin1String("pressed")))
        say(QStringLiteral("press %1").arg(now));
    say(QStringLiteral("log %1 %2 %3").arg(now).arg(category, oneLine(message)));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    qInstallMessageHandler(logToStdout);
    QLoggingCategory::setFilterRules(QStringLiteral("app.Zelm.translation.debug=true\n"
                                                    "app.Zelm.accessibility.debug=true\n"
                                                    "app.Zelm.keys.debug=true\n"
                                                    "app.Zelm.clipboard.debug=true"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelm"));
    QApplication::setOrganizationDomain(QStringLiteral("app.Zelm"));
    QCommandLineParser parser;
    const QCommandLineOption serviceUrl(QStringLiteral("service-url"), QString(), QStringLiteral("url"));
    const QCommandLineOption token(QStringLiteral("token"), QString(), QStringLiteral("token"));
    const QCommandLineOption ca(QStringLiteral("ca"), QString(), QStringLiteral("file"));
    const QCommandLineOption shortcut(QStringLiteral("shortcut"), QString(), QStringLiteral("raw"));
    const QCommandLineOption languages(QStringLiteral("languages"), QString(), QStringLiteral("codes"));
    const QCommandLineOption noAccessibility(QStringLiteral("no-accessibility"));
    const QCommandLineOption previousText(QStringLiteral("previous-text"), QString(), QStringLiteral("text"));
    const QCommandLineOption previousImage(QStringLiteral("previous-image"));
    parser.addOptions({serviceUrl, token, ca, shortcut, languages, noAccessibility, previousText, previousImage});
    parser.process(app);

    QList<QSslCertificate> extraCas;
    if (parser.isSet(ca)) {
        extraCas = QSslCertificate::fromPath(parser.value(ca));
        if (extraCas.isEmpty()) {
            say(QStringLiteral("error cannot read the CA file ") + parser.value(ca));
            return 2;
        }
    }
    // Stored before the settings are read, as a user would have left it.
    if (parser.isSet(shortcut))
        DefaultsSuites::shared().standard().set(QStringLiteral("macTranslationKey"), parser.value(shortcut));
    AppSettings& settings = AppSettings::shared();
    settings.setDictationLanguages({SpeechLanguage(QStringLiteral("pl-PL"))});
    if (parser.isSet(languages))
        settings.setEnabledTranslationLanguages(parser.value(languages).split(QLatin1Char(','), Qt::SkipEmptyParts));

    if (parser.isSet(previousText) || parser.isSet(previousImage)) {
        QApplication::clipboard()->setMimeData(test::userClipboardContent(
            parser.isSet(previousText) ? std::optional(parser.value(previousText)) : std::nullopt,
            parser.isSet(previousImage)));
    }

    MacTranslationServices services = MacTranslationServices::production();
    if (parser.isSet(serviceUrl)) {
        auto client = std::make_shared<TranslationClient>(
            ServiceEndpoint{QUrl(parser.value(serviceUrl)), parser.value(token), ServiceEndpoint::trusting(extraCas)});
        services.translate = [client](QString text, QString target) {
            return client->requestTranslation(std::move(text), std::move(target));
        };
    }
    FakeAccessibilityReader silentReader;
    if (parser.isSet(noAccessibility))
        services.accessibility = &silentReader;
    MacTranslationManager manager(std::move(services));

    QObject::connect(&manager, &MacTranslationManager::selectionShown, &app, [&manager] {
        say(QStringLiteral("selected ") + oneLine(manager.currentSelectedText()));
        say(QStringLiteral("shown %1").arg(monotonicNs()));
        // Once the card rests: where its cells are, and who has the focus.
        QTimer::singleShot(TranslationPanel::kEntranceMs + 150, &manager, [&manager] {
            if (!manager.panel() || !manager.notchVisible())
                return;
            for (TranslationLanguageCell* cell : manager.panel()->view()->cells()) {
                const QPoint centre = cell->mapToGlobal(cell->rect().center());
                say(QStringLiteral("cell %1 %2 %3").arg(cell->language().code).arg(centre.x()).arg(centre.y()));
            }
            const auto front = FrontmostApplication::shared().frontmost();
            say(QStringLiteral("frontmost %1").arg(front ? front->processId : 0));
        });
    });
    QObject::connect(&manager, &MacTranslationManager::notchVisibleChanged, &app, [&manager] {
        if (!manager.notchVisible()) {
            say(QStringLiteral("hidden %1").arg(monotonicNs()));
            // Once the pasted translation has been fetched and the clipboard given back.
            auto* givenBack = new QTimer(&manager);
            QObject::connect(givenBack, &QTimer::timeout, &manager, [givenBack] {
                if (Clipboard::shared().outstandingLoans() > 0)
                    return;
                givenBack->deleteLater();
                reportClipboard();
            });
            givenBack->start(50);
        }
    });
    QObject::connect(&manager, &MacTranslationManager::pasted, &app,
                     [](const QString& text) { say(QStringLiteral("pasted ") + oneLine(text)); });

    manager.start();
    if (!manager.globalMonitorInstalled()) {
        say(QStringLiteral("error translation is off: ") + AccessibilityTrust::shared().explanation());
        return 1;
    }
    say(manager.eventTapInstalled() ? QStringLiteral("ready") : QStringLiteral("ready monitor-only"));
    return app.exec();
}
