#pragma once

#include "app/content_view.h"
#include "app/main_window.h"
#include "settings/settings_enums.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QUrl;

namespace zelm {

class Appearance;
class AppSettings;
class Clock;

class NoteStore;
class NotificationCenter;
class UrlRouter;
class VoiceNoteReceiver;

// The steps the application takes at launch and on activation, and the actions behind its
// commands and URLs. Each is a plain call on a shared controller; an empty one does nothing, so
// a controller that is not wired yet leaves the others unaffected.
//
// Wiring contract (the program, src/app/main.cpp, fills these):
// - verifyCredentialState, refreshSync, installStatusItem, startPushToTalk: the landed
//   controllers (productionHooks() sets them).
// - startTranslation: MacTranslationManager::shared().start(). Called at launch after
//   push-to-talk and again on every activation; it must ignore a repeated start.
// - startDictationHandoff: DictationSession::shared().start() with no language, for
//   "zelm://dictate" (also during onboarding); it must ignore a start while one runs.
// - dismissDictationHandoff: lowers DictationSession::showHandoff (only when it is raised), for
//   "zelm://settings" and for the user closing the hand-off sheet (Escape).
// - ZelmAppConfig::handoffScreen builds DictationHandoffView; connect the session's showHandoff
//   change to ZelmApp::setHandoffPresented(session.showHandoff()).
// - checkForUpdates: SoftwareUpdater::shared().checkForUpdates().
struct ZelmAppHooks {
    std::function<void()> verifyCredentialState;
    std::function<void()> refreshSync;
    // Given the window "Open Zelm" brings back.
    std::function<void(QWidget* window)> installStatusItem;
    std::function<void()> startPushToTalk;
    std::function<void()> startTranslation;
    std::function<void()> startDictationHandoff;
    std::function<void()> dismissDictationHandoff;
    std::function<void()> checkForUpdates;
    // Follows the user's appearance choice.
    std::function<void(ColorSchemePreference)> applyColorScheme;

    // The controllers that exist in this library's dependencies; translation and the hand-off
    // stay empty until the program wires them.
    static ZelmAppHooks productionHooks();
};

// Builds the first-run flow into `parent`; the flow calls `finished` once, after it has stored
// that onboarding is complete. Registered by the program; until then the window shows the main
// content from the start.
using OnboardingFactory = std::function<QWidget*(QWidget* parent, std::function<void()> finished)>;

struct ZelmAppConfig {
    AppSettings* settings = nullptr;
    NoteStore* notes = nullptr;
    NotificationCenter* notificationCenter = nullptr;
    UrlRouter* router = nullptr;
    const Clock* clock = nullptr;
    Appearance* appearance = nullptr;
    QHash<ContentView::Tab, ContentView::ScreenFactory> screens;
    OnboardingFactory onboarding;
    // The keyboard hand-off screen, shown as a sheet over onboarding or the main content.
    std::function<QWidget*(QWidget* parent)> handoffScreen;
    ZelmAppHooks hooks;
    // Whether a tray host shows our item (closing the window then only hides it).
    std::function<bool()> hasTrayItem;
    std::function<void()> quit;
    bool hideTitleBar = false;
    // The first page (main content or onboarding) is built and the window shown on the event
    // loop's next turn, after the launch steps: push-to-talk is armed without waiting for the
    // screens.
    bool showsWindowAfterLaunch = false;

    // The shared stores and services, the landed controllers, the real tray and quit.
    static ZelmAppConfig production(NoteStore& notes);
};

// The application: owns the window and the voice-note receiver, runs the launch steps once and
// the activation steps each time the application becomes active again, and answers the "zelm"
// URLs and the arguments of later starts.
class ZelmApp : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCheckForUpdatesOption = "--check-for-updates";
    // Started by the session's autostart: stay in the tray where there is one.
    static constexpr const char* kHiddenOption = "--hidden";

    explicit ZelmApp(ZelmAppConfig config, QObject* parent = nullptr);
    ~ZelmApp() override;

    // Builds the window, shows it (unless told to start hidden and a tray item exists), runs the
    // launch steps and then the URLs and options given at start. With showsWindowAfterLaunch the
    // launch steps run first and the rest on the event loop's next turn.
    void start(const QStringList& arguments = {});
    bool isStarted() const { return m_window != nullptr; }

    // The arguments another start of `zelm` handed over: URLs and options; none means "show
    // the window".
    void handleArguments(const QStringList& arguments);
    // A URL no waiting party took: the router's output.
    void handleOpenURL(const QString& text);
    // Shows or takes away the hand-off sheet (the hand-off engine's showHandoff flag).
    void setHandoffPresented(bool presented);
    bool isHandoffPresented() const;

    // The application's state changed; each activation after the first runs the activation steps.
    void handleApplicationStateChange(Qt::ApplicationState state);

    MainWindow* window() const;
    // The main content, nullptr during onboarding.
    ContentView* contentView() const;
    bool isShowingOnboarding() const { return m_showingOnboarding; }
    // Null until the main content has been shown.
    VoiceNoteReceiver* voiceNotes() const { return m_voiceNotes.get(); }

    // The option arguments this program knows, from argv.
    static QStringList optionArguments(int argc, char** argv);

Q_SIGNALS:
    void launchFinished();

private:
    void runLaunchTasks();
    void showFirstPage(const QStringList& arguments);
    void showMainContent();
    void showOnboarding();
    void call(const std::function<void()>& hook) const;

    ZelmAppConfig m_config;
    std::unique_ptr<VoiceNoteReceiver> m_voiceNotes;
    QPointer<MainWindow> m_window;
    bool m_hasCompletedOnboarding = false;
    bool m_showingOnboarding = false;
    bool m_sawFirstActivation = false;
    bool m_handoffPresented = false;
    bool m_firstPageShown = false;
    // URLs that came before the window existed, handled once it does.
    QStringList m_pendingUrls;
};

} // namespace zelm
