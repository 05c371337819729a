// The program: one instance per user, which builds ZelmApp and wires every screen and
// controller of the libraries above src/app into it.

#include "app/defaults_file_watcher.h"
#include "app/home_view.h"
#include "app/zelm_app.h"
#include "desktop/dictation_handoff_view.h"
#include "desktop/mac_translation_manager.h"
#include "desktop/settings_file_alert.h"
#include "desktop/sheet_overlay.h"
#include "desktop/software_updater.h"
#include "desktop/startup_failure_alert.h"
#include "desktop/web_auth_waiting_sheet.h"
#include "dictation/dictation_session.h"
#include "onboarding/onboarding_view.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/audio/audio_input.h"
#include "platform/clipboard/clipboard.h"
#include "platform/defaults/sqlite_defaults.h"
#include "platform/single_instance/single_instance.h"
#include "platform/web_auth/browser_web_auth_session.h"
#include "platform/window_manager/display_connection.h"
#include "screens/dictionary_view.h"
#include "screens/notes_view.h"
#include "screens/settings_view.h"
#include "screens/snippets_view.h"
#include "settings/app_settings.h"
#include "settings/network_monitor.h"
#include "settings/note_store.h"
#include "ui/fonts.h"
#include "zelm_config.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {
Q_LOGGING_CATEGORY(lcStartup, "app.Zelm.startup", QtWarningMsg)

// Where a start spends its time: QT_LOGGING_RULES="app.Zelm.startup.debug=true".
class StartupTrace {
public:
    StartupTrace() { m_clock.start(); }
    void mark(const char* step) const
    {
        if (!lcStartup().isDebugEnabled())
            return;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        qCDebug(lcStartup, "%s: %.1f ms since main, %.1f ms CPU", step, double(m_clock.nsecsElapsed()) / 1e6, cpuMs);
    }

private:
    QElapsedTimer m_clock;
};
} // namespace

int main(int argc, char** argv)
{
    const StartupTrace trace;
    // A later start (the desktop opening a "zelm" URL, the user starting Zelm again) hands its
    // URLs and options to the running instance and leaves.
    const QStringList arguments = zelm::SingleInstance::urlArguments(argc, argv) + zelm::ZelmApp::optionArguments(argc, argv);
    zelm::SingleInstance instance;
    if (!instance.tryLock()) {
        QCoreApplication handOff(argc, argv);
        QStringList forwarded = arguments;
        forwarded.removeAll(QLatin1String(zelm::ZelmApp::kHiddenOption));
        if (forwarded.isEmpty() && arguments.contains(QLatin1String(zelm::ZelmApp::kHiddenOption)))
            return 0; // the session's autostart while Zelm already runs
        if (zelm::SingleInstance::sendToRunning(instance.serverPath(), forwarded))
            return 0;
        std::fprintf(stderr, "zelm: another instance is running but does not answer\n");
        return 1;
    }

    QApplication app(argc, argv);
    zelm::DisplayConnection::reserveFrameBuffer();
    trace.mark("application");
    QApplication::setApplicationName(QStringLiteral("Zelm"));
    QApplication::setApplicationVersion(QStringLiteral(ZELM_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("app.Zelm"));
    QApplication::setDesktopFileName(QStringLiteral("zelm"));
    QApplication::setQuitOnLastWindowClosed(false);

    zelm::NoteStore::Container notes = zelm::NoteStore::makeContainer();
    if (!notes.store) {
        const QString message = zelm::NoteStore::fatalMessage(notes.errorDescription);
        std::fprintf(stderr, "%s\n", qPrintable(message));
        zelm::Fonts::load();
        zelm::showStartupFailure(QStringLiteral("Zelm cannot open its notes and has to stop."), notes.errorDescription);
        return 1;
    }
    zelm::NoteStore& noteStore = *notes.store;
    zelm::NoteStore::adoptShared(std::move(notes.store));
    trace.mark("notes store");

    zelm::ZelmAppConfig config = zelm::ZelmAppConfig::production(noteStore);
    using Tab = zelm::ContentView::Tab;
    config.screens[Tab::home] = [](QWidget* parent) { return new zelm::HomeView(parent); };
    config.screens[Tab::notes] = [](QWidget* parent) { return new zelm::NotesView(parent); };
    config.screens[Tab::dictionary] = [](QWidget* parent) { return new zelm::DictionaryView(parent); };
    config.screens[Tab::snippets] = [](QWidget* parent) { return new zelm::SnippetsView(parent); };
    config.screens[Tab::settings] = [](QWidget* parent) { return new zelm::SettingsView(parent); };
    config.hooks.startTranslation = [] { zelm::MacTranslationManager::shared().start(); };
    config.hooks.startDictationHandoff = [] { zelm::DictationSession::shared().start(); };
    config.hooks.dismissDictationHandoff = [] {
        zelm::DictationSession& session = zelm::DictationSession::shared();
        if (session.showHandoff())
            session.setShowHandoff(false);
    };
    config.handoffScreen = [](QWidget* parent) {
        return new zelm::DictationHandoffView(zelm::DictationSession::shared(), zelm::NetworkMonitor::shared(), parent);
    };
    config.onboarding = [](QWidget* parent, std::function<void()> finished) {
        auto* view = new zelm::OnboardingView(zelm::AppSettings::shared(), parent);
        QObject::connect(view, &zelm::OnboardingView::finished, view, std::move(finished));
        return view;
    };
    zelm::ZelmApp zelmApp(std::move(config));
    trace.mark("app");

    QObject::connect(&instance, &zelm::SingleInstance::messageReceived, &zelmApp, &zelm::ZelmApp::handleArguments);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &zelmApp,
                     &zelm::ZelmApp::handleApplicationStateChange);

    // A browser sign-in waits in an alert over the window it was started from.
    zelm::BrowserWebAuthSession::registerWaiting(zelm::WebAuthWaitingSheet::inApplicationWindow());
    zelmApp.start(arguments);
    trace.mark("push-to-talk armed");
    // A settings file that cannot be opened is told once, over the window.
    zelm::installSettingsFileAlerts();
    // The first request for trust that cannot be granted here explains why, in the window.
    zelm::AccessibilityTrust::shared().setExplanationPresenter([&zelmApp](const QString& explanation) {
        if (QWidget* window = zelmApp.window())
            zelm::showAlert(window, QStringLiteral("Dictation key unavailable"), explanation,
                            {{QStringLiteral("OK"), zelm::AlertAction::Role::preferred}}, {});
        else
            std::fprintf(stderr, "%s\n", qPrintable(explanation));
    });
    // Settings written from a shell (zelm-defaults) while Zelm runs take effect at once; the
    // key monitors read them at every key press.
    zelm::DefaultsFileWatcher settingsWatcher(
        zelm::SqliteDefaultsSuites::suitePath(zelm::SqliteDefaultsSuites::defaultDirectory(),
                                              QLatin1String(zelm::SqliteDefaultsSuites::kStandardSuiteName)),
        [] { zelm::AppSettings::shared().reloadFromDefaults(); });
    // Listening comes last: a later start waits (and retries) until the launch steps are done.
    // The first page is built on the event loop's first turn, before any later start is heard.
    if (!instance.listen())
        std::fprintf(stderr, "zelm: cannot listen for other instances\n");
    trace.mark("listening");
    // A hand-off starts only from the event loop (a "zelm" URL); its engine is made after the key is armed.
    zelm::DictationSession& handoff = zelm::DictationSession::shared();
    QObject::connect(&handoff, &zelm::DictationSession::showHandoffChanged, &zelmApp,
                     [&zelmApp, &handoff] { zelmApp.setHandoffPresented(handoff.showHandoff()); });
    // Nothing on the way to the armed key needs the app's fonts; the first page, built on the
    // event loop's first turn, does.
    zelm::Fonts::load();
    trace.mark("fonts");
    // The microphone's libraries load beside the first page, so the first dictation finds them.
    zelm::preloadDefaultAudioInput();
    // What we hold on the clipboard for the user outlives us in the clipboard manager.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { zelm::Clipboard::shared().handOverAtQuit(); });
    QTimer::singleShot(0, &app, [&trace] { trace.mark("first page built"); });
    // Looks for updates now and then once a day; setting up TLS is left until the first page is
    // built.
    QTimer::singleShot(0, &app, [] { zelm::SoftwareUpdater::shared(); });
    return app.exec();
}
