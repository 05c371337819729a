/*
 * Hands each voice-note request out at most once, by remembering the ids it has seen.
 */
#include "dictation/voice_note_request.h"

namespace zelm {

QSet<QUuid>& handledVoiceNoteRequestIDs()
{
    static QSet<QUuid> ids;
    return ids;
}

std::optional<VoiceNoteCreationRequest> claimVoiceNoteRequest(const QVariant& object)
{
    // Without this check value() would turn a foreign object into a default request, and its null
    // id would be marked as handled.
    if (object.metaType() != QMetaType::fromType<VoiceNoteCreationRequest>())
        return std::nullopt;
    auto request = object.value<VoiceNoteCreationRequest>();
    auto& handled = handledVoiceNoteRequestIDs();
    if (handled.contains(request.id))
        return std::nullopt;
    handled.insert(request.id);
    if (request.text.trimmed().isEmpty())
        return std::nullopt;
    return request;
}

} // namespace zelm
