#pragma once

#include "desktop/push_to_talk_panel.h"
#include "settings/host_app_context.h"
#include "settings/settings_enums.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelm {

class AccessibilityReader;
class AccessibilityTrust;
class AppSettings;
class Clipboard;
class Clock;
class DictationEngine;
class FrontmostApplication;
class KeyHub;
class NetworkMonitor;
struct TextBeforeCaretRead;
class NotificationCenter;
class SyntheticKeys;
class UserNotificationCenter;
struct KeyEvent;

// What push-to-talk stands on; tests build their own.
struct MacPushToTalkServices {
    AppSettings* settings = nullptr;
    KeyHub* keyHub = nullptr;
    AccessibilityTrust* trust = nullptr;
    UserNotificationCenter* userNotifications = nullptr;
    NotificationCenter* notificationCenter = nullptr;
    const Clock* clock = nullptr;
    FrontmostApplication* frontmost = nullptr;
    AccessibilityReader* accessibility = nullptr;
    Clipboard* clipboard = nullptr;
    SyntheticKeys* keys = nullptr;
    NetworkMonitor* networkMonitor = nullptr; // optional: the panel then assumes a connection
    std::function<void(const std::optional<QString>& anchor)> openSystemSettings; // empty: the real one
    bool showsPanel = true;

    static MacPushToTalkServices production();
};

// Turns the dictation key and the voice-note chord into dictations: the held key records, its
// release pastes the polished text into the focused application (or hands a voice note to the
// notes library), and the listening panel shows meanwhile.
class MacPushToTalk : public QObject {
    Q_OBJECT
public:
    using Phase = PushToTalkPhase;
    using Destination = DictationDestination;

    static constexpr int kFnStartDelayMs = 120;
    static constexpr int kChordGuardMs = 300;
    static constexpr int kShortestHoldMs = 250;
    static constexpr int kPanelHideDelayMs = 600;
    // How long the pill stays after a paste before it slides out: its first frames would
    // otherwise share this thread and the X server with the target taking the text.
    static constexpr int kPanelWaitsForPasteMs = 40;
    // The text before the caret is read while the key is held or the engine finishes, where no
    // one waits on it: an application's accessibility answers slowly on a busy desktop, and the
    // paste waits for it only the reader's usual budget past the dictation's text.
    static constexpr std::chrono::milliseconds kCaretReadLimit{1500};
    // After the key monitors are installed, once the launch has shown its window, the engine
    // readies the audio system so the first press does not wait for it.
    static constexpr int kPrepareDelayMs = 1000;

    // The engine becomes a child of the controller.
    MacPushToTalk(MacPushToTalkServices services, DictationEngine* engine, QObject* parent = nullptr);
    ~MacPushToTalk() override;

    static MacPushToTalk& shared();

    // Asks for notification permission and, once trusted, installs the key monitors (once).
    void start();
    // The first call asks for trust; later ones open the accessibility settings.
    void requestAccessibility();

    Phase phase() const { return m_phase; }
    bool orbVisible() const { return m_orbVisible; }
    Destination destination() const { return m_destination; }
    HostAppContext hostContext() const { return m_hostContext; }
    bool monitorsInstalled() const { return m_globalMonitor != 0; }
    DictationEngine& dictation() const { return *m_engine; }
    // Made on the first dictation shown on a screen.
    PushToTalkPanel* panel() const { return m_panel; }

Q_SIGNALS:
    void phaseChanged();
    void orbVisibleChanged();
    void destinationChanged();
    // A finished dictation has been delivered (or found empty) and the panel is sliding out.
    void delivered();
    // The context detection of the current dictation has answered.
    void hostContextDetected();

private:
    void handleFlagsChanged(const KeyEvent& event);
    bool canBegin() const;
    void beginDictation(Destination destination);
    void endDictation();
    QCoro::Task<void> runStart(quint64 serial);
    QCoro::Task<void> runDetection(quint64 serial);
    void readSelectionsWhileListening(quint64 serial);
    std::shared_ptr<TextBeforeCaretRead> caretReadFor(quint64 serial, qint64 processId);
    QCoro::Task<void> finishAndDeliver(Destination destination, QUuid requestId, quint64 serial);
    void postErrorNotification(const QString& message);
    void cancelPendingFnStart();
    void showPanel();
    void hidePanel();
    bool ensurePanel();
    void updatePanel();

    void setPhase(Phase phase);
    void setOrbVisible(bool visible);
    void setDestination(Destination destination);

    MacPushToTalkServices m_services;
    DictationEngine* m_engine = nullptr;

    Phase m_phase = Phase::idle;
    bool m_orbVisible = false;
    int m_globalMonitor = 0;
    int m_localMonitor = 0;
    qint64 m_holdStartedAtMs = 0;
    Destination m_destination = Destination::activeApp;
    bool m_leftControlPressed = false;
    bool m_noteShortcutActive = false;
    bool m_justFinishedChord = false;
    QPointer<QTimer> m_pendingFnStart;
    std::optional<QUuid> m_voiceNoteCreationID;
    HostAppContext m_hostContext = HostAppContext::generic;
    QPointer<PushToTalkPanel> m_panel;
    QTimer m_hideTimer; // orders the panel out once the pill has slid away
    QTimer m_pasteWait; // keeps the pill in place while the target takes the paste
    bool m_panelHeld = false; // the panel shows the state once the release's own work is done
    bool m_didPromptAccessibility = false;

    // Each dictation gets a serial so late answers of an earlier one are recognised.
    quint64 m_serial = 0;
    quint64 m_startingSerial = 0; // the dictation whose engine start is still running, 0: none
    quint64 m_endedSerial = 0;    // the last dictation that ended
    bool m_detecting = false;
    // The text before the caret, read while the key is held, and whose it is.
    struct CaretRead {
        quint64 serial = 0;
        qint64 processId = 0;
        std::shared_ptr<TextBeforeCaretRead> read;
    };
    CaretRead m_caretRead;
};

} // namespace zelm
