/*
 * Queues each claimed dictation as a note and drains the queue into the store, oldest first. A
 * notification and the retry timer both lead to savePending(), which stops at the first failed
 * insert, so later notes never overtake an earlier one. The queue lives in memory only.
 */
#include "app/voice_note_receiver.h"

#include "dictation/voice_note_request.h"
#include "platform/clock/clock.h"
#include "platform/notification_center/notification_center.h"
#include "settings/note_store.h"

#include <QLoggingCategory>

namespace zelm {

namespace {
Q_LOGGING_CATEGORY(lcNotes, "app.Zelm.notes")
}

VoiceNoteReceiver::VoiceNoteReceiver(NoteStore& store, NotificationCenter& center, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(clock)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &VoiceNoteReceiver::savePending);
    center.addObserver(QString(NotificationName::createVoiceNote), this,
                       [this](const Notification& notification) { receive(notification.object); });
}

void VoiceNoteReceiver::receive(const QVariant& object)
{
    const std::optional<VoiceNoteCreationRequest> request = claimVoiceNoteRequest(object);
    if (!request)
        return;
    Note note = Note::create(m_clock);
    note.content = request->text; // as dictated: the blank check above trims, the note does not
    note.setColor(NoteColor::Mist);
    m_pending.append(note);
    savePending();
}

void VoiceNoteReceiver::savePending()
{
    while (!m_pending.isEmpty()) {
        Note& note = m_pending.front();
        if (!m_store.insert(note)) {
            qCWarning(lcNotes, "a voice note could not be saved (%s); trying again in %d s",
                      qPrintable(m_store.lastError()), m_retryMs / 1000);
            m_retry.start(m_retryMs);
            // Doubled after use, so failures in a row wait 2, 4, 8, 16, 32 and then 60 s, where 64
            // is capped. A note arriving meanwhile tries at once; if that fails, the timer
            // restarts with the longer wait.
            m_retryMs = std::min(m_retryMs * 2, kLongestRetryMs);
            return;
        }
        // Taken out before the signal, so a slot that brings in another note cannot have this one
        // stored twice.
        const Note stored = m_pending.takeFirst();
        m_retryMs = kFirstRetryMs;
        Q_EMIT noteStored(stored);
    }
}

} // namespace zelm
