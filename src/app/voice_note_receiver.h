#pragma once

#include "settings/note.h"

#include <QList>
#include <QObject>
#include <QTimer>

namespace zelm {

class Clock;
class NoteStore;
class NotificationCenter;

// Turns every dictated voice note ("zelm.createVoiceNote") into one stored note, whatever tab
// the window shows and also while it is hidden: the application makes it once the main content
// is shown (never during onboarding) and keeps it. A note the store could not take is logged and
// saved again later, never dropped.
class VoiceNoteReceiver : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstRetryMs = 2000;
    static constexpr int kLongestRetryMs = 60000;

    VoiceNoteReceiver(NoteStore& store, NotificationCenter& center, const Clock& clock, QObject* parent = nullptr);

    // Notes received whose save is still to be retried.
    int pendingCount() const { return int(m_pending.size()); }
    int retryIntervalMs() const { return m_retryMs; }

Q_SIGNALS:
    void noteStored(const zelm::Note& note);

private:
    void receive(const QVariant& object);
    void savePending();

    NoteStore& m_store;
    const Clock& m_clock;
    QList<Note> m_pending;
    QTimer m_retry;
    int m_retryMs = kFirstRetryMs;
};

} // namespace zelm
