#include "desktop/mac_push_to_talk.h"

#include "desktop/dictation_engine.h"
#include "desktop/host_context_detection.h"
#include "desktop/system_settings.h"
#include "dictation/note_dictation_view_model.h"
#include "dictation/voice_note_request.h"
#include "platform/accessibility/accessibility_reader.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/clipboard/clipboard.h"
#include "platform/clock/clock.h"
#include "platform/frontmost/frontmost_application.h"
#include "platform/input_synthesis/synthetic_keys.h"
#include "platform/keys/key_event.h"
#include "platform/keys/key_hub.h"
#include "platform/notification_center/notification_center.h"
#include "platform/notifications/user_notification_center.h"
#include "settings/app_settings.h"
#include "settings/network_monitor.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>

namespace zelm {

namespace {

// Whether a paste found the text before the caret, and how long it waited for it.
Q_LOGGING_CATEGORY(lcDictation, "app.Zelm.dictation")

struct DictationKey {
    quint16 keyCode;
    quint64 flag;
};

DictationKey dictationKeyOf(MacDictationKey key)
{
    switch (key) {
    case MacDictationKey::rightCommand:
        return {KeyCodes::kRightCommand, ModifierFlags::kCommand};
    case MacDictationKey::rightOption:
        return {KeyCodes::kRightOption, ModifierFlags::kOption};
    case MacDictationKey::fn:
        break;
    }
    return {KeyCodes::kFunction, ModifierFlags::kFunction};
}

// Context detection answers within its budget; this only keeps a stuck reader from holding the
// delivery back.
constexpr std::chrono::milliseconds kDetectionWait{400};

} // namespace

MacPushToTalkServices MacPushToTalkServices::production()
{
    MacPushToTalkServices services;
    services.settings = &AppSettings::shared();
    services.keyHub = &KeyHub::shared();
    services.trust = &AccessibilityTrust::shared();
    services.userNotifications = &UserNotificationCenter::shared();
    services.notificationCenter = &NotificationCenter::shared();
    services.clock = &Clock::system();
    services.frontmost = &FrontmostApplication::shared();
    services.accessibility = &AccessibilityReader::shared();
    services.clipboard = &Clipboard::shared();
    services.keys = &SyntheticKeys::shared();
    services.networkMonitor = &NetworkMonitor::shared();
    return services;
}

MacPushToTalk::MacPushToTalk(MacPushToTalkServices services, DictationEngine* engine, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_engine(engine)
{
    Q_ASSERT(m_engine);
    m_engine->setParent(this);
    connect(m_engine, &DictationEngine::audioLevelChanged, this, &MacPushToTalk::updatePanel);
    connect(this, &MacPushToTalk::phaseChanged, this, &MacPushToTalk::updatePanel);
    connect(this, &MacPushToTalk::destinationChanged, this, &MacPushToTalk::updatePanel);
    connect(this, &MacPushToTalk::orbVisibleChanged, this, &MacPushToTalk::updatePanel);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (m_orbVisible)
            return;
        setPhase(Phase::idle);
        if (m_panel)
            m_panel->orderOut();
    });
    if (m_services.networkMonitor)
        connect(m_services.networkMonitor, &NetworkMonitor::isConnectedChanged, this, &MacPushToTalk::updatePanel);
    m_pasteWait.setSingleShot(true);
    connect(&m_pasteWait, &QTimer::timeout, this, &MacPushToTalk::updatePanel);
}

MacPushToTalk::~MacPushToTalk()
{
    delete m_panel;
}

MacPushToTalk& MacPushToTalk::shared()
{
    static MacPushToTalk* controller = [] {
        auto* model = new NoteDictationViewModel;
        auto* engine = new NoteDictationEngine(model);
        model->setParent(engine);
        return new MacPushToTalk(MacPushToTalkServices::production(), engine);
    }();
    return *controller;
}

void MacPushToTalk::start()
{
    // Asked at every start, from the event loop: the answer only matters to the notification
    // server, and the key need not wait for the session bus.
    QTimer::singleShot(0, this, [this] { (void)m_services.userNotifications->requestAuthorization(); });
    if (!m_services.trust->isTrusted())
        return;
    if (m_globalMonitor != 0)
        return;
    QPointer<MacPushToTalk> self(this);
    // Each event is handled in a task of its own on the main thread, in arrival order.
    auto queue = [self](const KeyEvent& event) {
        QMetaObject::invokeMethod(
            self, [self, event] { if (self) self->handleFlagsChanged(event); }, Qt::QueuedConnection);
    };
    m_globalMonitor = m_services.keyHub->addGlobalMonitor(KeyEventMask::kFlagsChanged, this, queue);
    m_localMonitor = m_services.keyHub->addLocalMonitor(KeyEventMask::kFlagsChanged, this,
                                                        [queue](const KeyEvent& event) -> std::optional<KeyEvent> {
                                                            queue(event);
                                                            return event;
                                                        });
    QTimer::singleShot(kPrepareDelayMs, m_engine, [engine = m_engine] { engine->prepare(); });
}

void MacPushToTalk::requestAccessibility()
{
    if (m_didPromptAccessibility) {
        const std::optional<QString> anchor = QString(kAccessibilityPaneAnchor);
        if (m_services.openSystemSettings)
            m_services.openSystemSettings(anchor);
        else
            openSystemSettings(anchor);
        return;
    }
    m_didPromptAccessibility = true;
    m_services.trust->requestTrust();
}

void MacPushToTalk::handleFlagsChanged(const KeyEvent& event)
{
    const quint64 flags = event.modifierFlags;
    if (event.keyCode == KeyCodes::kLeftControl)
        m_leftControlPressed = (flags & ModifierFlags::kControl) != 0;

    const bool chordEnabled = m_services.settings->macVoiceNoteShortcutEnabled();
    if (chordEnabled && m_leftControlPressed && (flags & ModifierFlags::kFunction)) {
        cancelPendingFnStart();
        if (!m_noteShortcutActive) {
            m_noteShortcutActive = true;
            beginDictation(Destination::newNote);
        }
        return;
    }
    if (m_noteShortcutActive) {
        m_noteShortcutActive = false;
        m_justFinishedChord = true;
        QTimer::singleShot(kChordGuardMs, this, [this] { m_justFinishedChord = false; });
        endDictation();
        return;
    }
    if (m_justFinishedChord)
        return;

    const MacDictationKey chosen = m_services.settings->macDictationKey();
    const DictationKey key = dictationKeyOf(chosen);
    if (event.keyCode != key.keyCode)
        return;
    if (flags & key.flag) {
        if (chosen == MacDictationKey::fn && chordEnabled) {
            // Wait a moment: a left Control right after fn makes the voice-note chord instead.
            // A pending start that is replaced is cancelled, never left to fire on its own.
            cancelPendingFnStart();
            auto* timer = new QTimer(this);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [this, timer] {
                timer->deleteLater();
                if (m_pendingFnStart == timer)
                    m_pendingFnStart = nullptr;
                if (!m_leftControlPressed)
                    beginDictation(Destination::activeApp);
            });
            m_pendingFnStart = timer;
            timer->start(kFnStartDelayMs);
        } else {
            beginDictation(Destination::activeApp);
        }
    } else {
        cancelPendingFnStart();
        endDictation();
    }
}

void MacPushToTalk::cancelPendingFnStart()
{
    if (m_pendingFnStart) {
        m_pendingFnStart->stop();
        m_pendingFnStart->deleteLater();
    }
    m_pendingFnStart = nullptr;
}

bool MacPushToTalk::canBegin() const
{
    if (m_phase == Phase::idle)
        return true;
    // The pill slides out once the previous dictation is delivered or cancelled: the user may
    // already speak again. Only an engine still starting or finishing holds a press back.
    return !m_orbVisible && m_startingSerial == 0;
}

void MacPushToTalk::beginDictation(Destination destination)
{
    if (!canBegin())
        return;
    const quint64 serial = ++m_serial;
    setDestination(destination);
    m_voiceNoteCreationID = destination == Destination::newNote ? std::optional(QUuid::createUuid()) : std::nullopt;
    m_hostContext = HostAppContext::generic;
    m_holdStartedAtMs = m_services.clock->monotonicMs();
    // The microphone is asked first: the user speaks as the key goes down, and what follows takes
    // milliseconds of this thread (reading the frontmost application, showing the panel).
    runStart(serial);
    if (destination == Destination::activeApp)
        runDetection(serial); // reads the frontmost application before the panel shows
    setPhase(Phase::listening);
    showPanel();
}

QCoro::Task<void> MacPushToTalk::runDetection(quint64 serial)
{
    QPointer<MacPushToTalk> self(this);
    m_detecting = true;
    HostAppContext context = HostAppContext::generic;
    try {
        context = co_await detectHostContext(*m_services.frontmost, *m_services.accessibility);
    } catch (...) {
        context = HostAppContext::generic;
    }
    if (!self || serial != m_serial)
        co_return;
    m_hostContext = context;
    m_detecting = false;
    Q_EMIT hostContextDetected();
}

QCoro::Task<void> MacPushToTalk::runStart(quint64 serial)
{
    QPointer<MacPushToTalk> self(this);
    QPointer<DictationEngine> engine(m_engine);
    m_startingSerial = serial;
    try {
        co_await engine->start();
    } catch (...) {
        // The engine reports its failures through errorMessage; nothing more to do here.
    }
    if (!self || !engine)
        co_return;
    if (m_startingSerial == serial)
        m_startingSerial = 0;
    readSelectionsWhileListening(serial);
    // Released while the engine was starting: that dictation is over, so the microphone must not
    // stay open for it.
    if (m_endedSerial == serial)
        engine->cancel();
}

void MacPushToTalk::readSelectionsWhileListening(quint64 serial)
{
    if (m_destination != Destination::activeApp || m_endedSerial == serial)
        return;
    // Once a hold is long enough to count, and the panel has slid in: the paste after the
    // release then finds what to give back already read, and the text before the caret too (an
    // application's accessibility can take longer to answer than the engine takes to finish).
    const qint64 held = m_services.clock->monotonicMs() - m_holdStartedAtMs;
    QTimer::singleShot(std::max<qint64>(0, kShortestHoldMs - held), this, [this, serial] {
        if (serial != m_serial || m_endedSerial == serial || m_phase != Phase::listening)
            return;
        if (m_services.clipboard)
            m_services.clipboard->readAhead();
        if (const std::optional<FrontmostApp> app = m_services.frontmost->frontmost())
            caretReadFor(serial, app->processId);
    });
}

std::shared_ptr<TextBeforeCaretRead> MacPushToTalk::caretReadFor(quint64 serial, qint64 processId)
{
    if (!m_services.accessibility)
        return nullptr;
    // A read made during this hold, of the application that still has the focus.
    if (m_caretRead.serial != serial || m_caretRead.processId != processId || !m_caretRead.read)
        m_caretRead = {serial, processId,
                       startReadingTextBeforeCaret(*m_services.accessibility, processId, kCaretReadLimit)};
    return m_caretRead.read;
}

void MacPushToTalk::endDictation()
{
    // A dictation already ended (a tap whose panel is still sliding out) is not finished again by
    // the release of a press that came during those 0.6 s.
    if (m_phase != Phase::listening || m_endedSerial == m_serial)
        return;
    const qint64 held = m_services.clock->monotonicMs() - m_holdStartedAtMs;
    m_endedSerial = m_serial;
    const bool stillStarting = m_startingSerial == m_serial;
    if (held < kShortestHoldMs || stillStarting) {
        // A start still under way cancels itself when it returns.
        if (!stillStarting)
            m_engine->cancel();
        hidePanel();
        return;
    }
    const Destination destination = m_destination;
    const QUuid requestId = m_voiceNoteCreationID.value_or(QUuid::createUuid());
    m_voiceNoteCreationID.reset();
    {
        // Laying the panel out again for polishing takes 0.3-1.5 ms: after the recording has been
        // closed and sent, while the service works on it.
        const QScopedValueRollback held(m_panelHeld, true);
        setPhase(Phase::polishing);
        finishAndDeliver(destination, requestId, m_serial);
    }
    updatePanel();
}

QCoro::Task<void> MacPushToTalk::finishAndDeliver(Destination destination, QUuid requestId, quint64 serial)
{
    QPointer<MacPushToTalk> self(this);
    if (m_detecting && serial == m_serial) {
        co_await qCoro(this, &MacPushToTalk::hostContextDetected, kDetectionWait);
        if (!self)
            co_return;
    }
    QPointer<DictationEngine> engine(m_engine);
    // The engine closes the recording and sends it before this returns; the receiver is read
    // while the service works, not before the recording leaves.
    QCoro::Task<QString> finishing = engine->finish(QString(), m_hostContext);
    const std::optional<FrontmostApp> receiver =
        destination == Destination::activeApp ? m_services.frontmost->frontmost() : std::nullopt;
    const std::shared_ptr<TextBeforeCaretRead> caret = receiver ? caretReadFor(serial, receiver->processId) : nullptr;
    m_caretRead = {};
    QString text;
    try {
        text = co_await std::move(finishing);
    } catch (...) {
        text.clear();
    }
    if (!self || !engine)
        co_return;
    const std::optional<QString> error = engine->errorMessage();
    if (error && !error->isEmpty())
        postErrorNotification(*error);
    if (!text.isEmpty()) {
        if (destination == Destination::newNote) {
            m_services.notificationCenter->post(NotificationName::createVoiceNote,
                                                QVariant::fromValue(VoiceNoteCreationRequest{requestId, text}));
        } else {
            if (caret) {
                QElapsedTimer waited;
                waited.start();
                const std::optional<QString> before = co_await textBeforeCaret(caret);
                if (!self)
                    co_return;
                qCDebug(lcDictation) << "text before the caret" << (before ? "read" : "not read") << "after waiting"
                                     << waited.elapsed() << "ms at the paste";
                text = spacedAfter(before, text);
            }
            // The window that has the focus now is where the keystroke lands.
            const std::optional<FrontmostApp> target = m_services.frontmost->frontmost();
            m_pasteWait.start(kPanelWaitsForPasteMs);
            if (!insertText(text, *m_services.clipboard, *m_services.keys,
                            target ? target->keystrokes : KeystrokeConvention::standard,
                            target ? target->fetcher() : ClipboardFetcher()))
                m_pasteWait.stop();
        }
    }
    if (!self)
        co_return;
    hidePanel();
    Q_EMIT delivered();
}

void MacPushToTalk::postErrorNotification(const QString& message)
{
    NotificationRequest request;
    request.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    request.title = QStringLiteral("Dictation Error");
    request.body = message;
    request.defaultSound = true;
    (void)m_services.userNotifications->add(std::move(request));
}

bool MacPushToTalk::ensurePanel()
{
    if (!m_services.showsPanel)
        return false;
    if (!PushToTalkPanel::activeScreen())
        return false;
    if (!m_panel)
        m_panel = new PushToTalkPanel;
    m_panel->place();
    updatePanel();
    return true;
}

void MacPushToTalk::showPanel()
{
    m_hideTimer.stop();
    m_pasteWait.stop();
    if (ensurePanel())
        m_panel->orderFront();
    setOrbVisible(true);
}

void MacPushToTalk::hidePanel()
{
    setOrbVisible(false);
    m_hideTimer.start(kPanelHideDelayMs);
}

void MacPushToTalk::updatePanel()
{
    if (!m_panel || m_panelHeld)
        return;
    const bool connected = !m_services.networkMonitor || m_services.networkMonitor->isConnected();
    m_panel->view()->setState(m_phase, m_destination, connected);
    m_panel->view()->setAudioLevel(m_engine->audioLevel());
    m_panel->setOrbVisible(m_orbVisible || m_pasteWait.isActive());
}

void MacPushToTalk::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    if (phase == Phase::idle && m_services.clipboard)
        m_services.clipboard->forgetReadAhead();
    Q_EMIT phaseChanged();
}

void MacPushToTalk::setOrbVisible(bool visible)
{
    if (m_orbVisible == visible)
        return;
    m_orbVisible = visible;
    Q_EMIT orbVisibleChanged();
}

void MacPushToTalk::setDestination(Destination destination)
{
    if (m_destination == destination)
        return;
    m_destination = destination;
    Q_EMIT destinationChanged();
}

} // namespace zelm
