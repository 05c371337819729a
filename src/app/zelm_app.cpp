#include "app/zelm_app.h"

#include "app/main_window.h"
#include "app/voice_note_receiver.h"
#include "app/zelm_url.h"
#include "desktop/mac_push_to_talk.h"
#include "desktop/mac_status_bar_controller.h"
#include "desktop/software_updater.h"
#include "platform/clock/clock.h"
#include "platform/notification_center/notification_center.h"
#include "platform/single_instance/url_router.h"
#include "platform/window_manager/window_manager.h"
#include "settings/account_store.h"
#include "settings/app_settings.h"
#include "settings/cloud_sync.h"
#include "ui/animations.h"
#include "ui/appearance_controller.h"
#include "ui/color.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QSystemTrayIcon>
#include <QTimer>

namespace zelm {

namespace {
constexpr int kPageFadeMs = 250;

// The opacity transition between onboarding and the main content.
void fadeIn(QWidget* page)
{
    if (!Animations::enabled())
        return;
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", page);
    animation->setDuration(kPageFadeMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The effect goes once the page is opaque: it would make every later repaint slower.
    QObject::connect(animation, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

AppearanceController::Mode appearanceMode(ColorSchemePreference preference)
{
    switch (preference) {
    case ColorSchemePreference::light: return AppearanceController::Mode::light;
    case ColorSchemePreference::dark: return AppearanceController::Mode::dark;
    case ColorSchemePreference::system: break;
    }
    return AppearanceController::Mode::system;
}
} // namespace

ZelmAppHooks ZelmAppHooks::productionHooks()
{
    ZelmAppHooks hooks;
    hooks.verifyCredentialState = [] { AccountStore::shared().verifyCredentialState(); };
    // The sync, the tray item and the portal's colour scheme wait for the event loop's first
    // turn (in the order they were asked for, before the first page is built): the dictation
    // key is armed without waiting for their stores and D-Bus round trips.
    hooks.refreshSync = [] { QTimer::singleShot(0, qApp, [] { CloudSync::shared().refresh(); }); };
    hooks.installStatusItem = [](QWidget* window) {
        MacStatusBarController& statusBar = MacStatusBarController::shared();
        statusBar.setMainWindow(window);
        QTimer::singleShot(0, &statusBar, [&statusBar] { statusBar.install(); });
    };
    hooks.startPushToTalk = [] { MacPushToTalk::shared().start(); };
    hooks.checkForUpdates = [] { SoftwareUpdater::shared().checkForUpdates(); };
    hooks.applyColorScheme = [](ColorSchemePreference preference) {
        QTimer::singleShot(0, qApp, [preference] { AppearanceController::shared().setMode(appearanceMode(preference)); });
    };
    return hooks;
}

ZelmAppConfig ZelmAppConfig::production(NoteStore& notes)
{
    ZelmAppConfig config;
    config.settings = &AppSettings::shared();
    config.notes = &notes;
    config.notificationCenter = &NotificationCenter::shared();
    config.router = &UrlRouter::shared();
    config.clock = &Clock::system();
    config.appearance = &Appearance::shared();
    config.hooks = ZelmAppHooks::productionHooks();
    // The tray item exists only where a tray host shows it; isVisible() says nothing then.
    config.hasTrayItem = [] {
        return QSystemTrayIcon::isSystemTrayAvailable() && MacStatusBarController::shared().isInstalled();
    };
    config.quit = quitZelmNow;
    config.hideTitleBar = QGuiApplication::platformName() == QLatin1String("xcb")
        && WindowManager::supportsUndecoratedWindows();
    config.showsWindowAfterLaunch = true;
    return config;
}

ZelmApp::ZelmApp(ZelmAppConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    Q_ASSERT(m_config.settings && m_config.notes && m_config.notificationCenter && m_config.router && m_config.clock);
    if (!m_config.appearance)
        m_config.appearance = &Appearance::shared();
    // Read once: onboarding reports its end itself, a later change of the stored value does not
    // switch the window back.
    m_hasCompletedOnboarding = m_config.settings->hasCompletedOnboarding();

    connect(m_config.router, &UrlRouter::urlOpened, this,
            [this](const QUrl&, const QString& text) { handleOpenURL(text); });
    if (m_config.hooks.applyColorScheme) {
        m_config.hooks.applyColorScheme(m_config.settings->colorSchemePreference());
        connect(m_config.settings, &AppSettings::colorSchemePreferenceChanged, this,
                [this] { m_config.hooks.applyColorScheme(m_config.settings->colorSchemePreference()); });
    }
}

ZelmApp::~ZelmApp()
{
    delete m_window;
}

QStringList ZelmApp::optionArguments(int argc, char** argv)
{
    QStringList options;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String(kCheckForUpdatesOption) || argument == QLatin1String(kHiddenOption))
            options << argument;
    }
    return options;
}

void ZelmApp::start(const QStringList& arguments)
{
    if (m_window)
        return;
    MainWindow::Behaviour behaviour;
    behaviour.hideTitleBar = m_config.hideTitleBar;
    behaviour.hasTrayItem = m_config.hasTrayItem;
    behaviour.quit = m_config.quit;
    behaviour.checkForUpdates = [this] { call(m_config.hooks.checkForUpdates); };
    m_window = new MainWindow(std::move(behaviour), m_config.appearance);
    connect(m_window, &MainWindow::sheetDismissRequested, this, [this] {
        // The engine's flag decides; without an engine wired the sheet just goes.
        if (m_config.hooks.dismissDictationHandoff)
            m_config.hooks.dismissDictationHandoff();
        else
            setHandoffPresented(false);
    });

    if (!m_config.showsWindowAfterLaunch) {
        showFirstPage(arguments);
        return;
    }
    runLaunchTasks();
    QTimer::singleShot(0, this, [this, arguments] { showFirstPage(arguments); });
}

void ZelmApp::showFirstPage(const QStringList& arguments)
{
    if (!m_window)
        return;
    if (m_hasCompletedOnboarding || !m_config.onboarding)
        showMainContent();
    else
        showOnboarding();

    const bool hidden = arguments.contains(QLatin1String(kHiddenOption)) && !m_showingOnboarding;
    if (!m_config.showsWindowAfterLaunch)
        runLaunchTasks();
    if (!hidden || !m_config.hasTrayItem || !m_config.hasTrayItem())
        m_window->present();
    m_firstPageShown = true;

    QStringList rest = arguments;
    rest.removeAll(QLatin1String(kHiddenOption));
    if (m_handoffPresented) {
        m_handoffPresented = false;
        setHandoffPresented(true);
    }
    const QStringList pending = std::exchange(m_pendingUrls, {});
    for (const QString& url : pending)
        handleOpenURL(url);
    for (const QString& argument : rest)
        handleArguments({argument});
}

void ZelmApp::runLaunchTasks()
{
    // Plain calls in this order; none reports to the next.
    const ZelmAppHooks& hooks = m_config.hooks;
    call(hooks.verifyCredentialState);
    call(hooks.refreshSync);
    if (hooks.installStatusItem)
        hooks.installStatusItem(m_window);
    call(hooks.startPushToTalk);
    call(hooks.startTranslation);
    Q_EMIT launchFinished();
}

void ZelmApp::handleApplicationStateChange(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    // The first activation is the launch's own.
    if (!std::exchange(m_sawFirstActivation, true))
        return;
    // Both starts ignore a repeated call once armed, so a permission granted meanwhile takes
    // effect now; the sync refresh follows them, from the event loop.
    call(m_config.hooks.startPushToTalk);
    call(m_config.hooks.startTranslation);
    QTimer::singleShot(0, this, [this] { call(m_config.hooks.refreshSync); });
}

void ZelmApp::handleArguments(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        if (m_window)
            m_window->present();
        return;
    }
    for (const QString& argument : arguments) {
        if (argument == QLatin1String(kCheckForUpdatesOption))
            call(m_config.hooks.checkForUpdates);
        else if (!argument.startsWith(QLatin1String("--")))
            m_config.router->route(argument);
    }
}

void ZelmApp::handleOpenURL(const QString& text)
{
    if (!m_firstPageShown) {
        m_pendingUrls << text;
        return;
    }
    const std::optional<QString> host = zelmUrlHost(text);
    if (!host)
        return;
    if (*host == QLatin1String("dictate")) {
        call(m_config.hooks.startDictationHandoff);
        return;
    }
    if (*host == QLatin1String("settings")) {
        ContentView* content = contentView();
        if (!content)
            return; // onboarding has no settings tab
        call(m_config.hooks.dismissDictationHandoff);
        content->showSettings();
        m_window->present();
    }
}

void ZelmApp::setHandoffPresented(bool presented)
{
    if (presented == m_handoffPresented)
        return;
    m_handoffPresented = presented;
    if (!m_firstPageShown)
        return; // shown with the window
    if (!presented) {
        m_window->dismissSheet();
        return;
    }
    if (!m_config.handoffScreen)
        return;
    m_window->presentSheet(m_config.handoffScreen(m_window));
    m_window->present();
}

bool ZelmApp::isHandoffPresented() const
{
    return m_handoffPresented;
}

MainWindow* ZelmApp::window() const
{
    return m_window.data();
}

ContentView* ZelmApp::contentView() const
{
    return m_window ? qobject_cast<ContentView*>(m_window->page()) : nullptr;
}

void ZelmApp::showMainContent()
{
    m_showingOnboarding = false;
    // Voice notes become notes from the moment the main content is there, and also while the
    // window is hidden; one dictated during onboarding reaches no receiver and makes no note.
    if (!m_voiceNotes)
        m_voiceNotes = std::make_unique<VoiceNoteReceiver>(*m_config.notes, *m_config.notificationCenter,
                                                           *m_config.clock);
    auto* content = new ContentView(m_config.screens, m_config.appearance);
    m_window->setPage(content);
}

void ZelmApp::showOnboarding()
{
    m_showingOnboarding = true;
    QPointer<ZelmApp> self(this);
    auto finished = [self] {
        // Called from inside the flow, which the switch deletes: switch from the event loop.
        QTimer::singleShot(0, self, [self] {
            if (!self || !self->m_showingOnboarding || !self->m_window)
                return;
            self->m_hasCompletedOnboarding = true;
            self->showMainContent();
            fadeIn(self->m_window->page());
        });
    };
    QWidget* page = m_config.onboarding(m_window, finished);
    if (!page) {
        showMainContent();
        return;
    }
    m_window->setPage(page);
}

void ZelmApp::call(const std::function<void()>& hook) const
{
    if (hook)
        hook();
}

} // namespace zelm
