#pragma once

#include <QLatin1String>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

namespace zelm {

// One dictated voice note, posted as the object of "zelm.createVoiceNote".
struct VoiceNoteCreationRequest {
    QUuid id;
    QString text;
};

namespace NotificationName {
// Object: one VoiceNoteCreationRequest.
inline constexpr QLatin1String createVoiceNote{"zelm.createVoiceNote"};
// No object; observers reread the statistics.
inline constexpr QLatin1String dictationStatisticsDidChange{"zelm.dictationStatistics.didChange"};
} // namespace NotificationName

// Ids of the voice-note requests already turned into notes, for the life of the process.
// Main thread only.
QSet<QUuid>& handledVoiceNoteRequestIDs();

// Claims the request carried by a "zelm.createVoiceNote" object for the caller, who then makes
// one note of it. Nothing when the object is no request, its id was already handled, or its text
// is blank (the id then stays handled, so a later copy creates nothing either).
std::optional<VoiceNoteCreationRequest> claimVoiceNoteRequest(const QVariant& object);

} // namespace zelm

Q_DECLARE_METATYPE(zelm::VoiceNoteCreationRequest)
