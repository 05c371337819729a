#pragma once

#include "platform/audio/audio_buffer.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

namespace zelm {

struct SpeechRecognitionError;

// The audio of one recognition request heard somewhere else (a remote service), as a
// server-based recogniser hears it: fed in order from the recogniser's worker thread while the
// audio comes, then asked once, on the main thread after the audio has ended, for what it heard.
class RemoteSpeechTranscription {
public:
    using Outcome = std::variant<QString, SpeechRecognitionError>;

    virtual ~RemoteSpeechTranscription() = default;
    virtual void append(const AudioBuffer& buffer) = 0;
    // The text heard (empty when nothing was said), or why there is none.
    virtual QCoro::Task<Outcome> finish() = 0;
};

// Opens a transcription for one request in `locale`, on the main thread.
using RemoteSpeechTranscriber = std::function<std::shared_ptr<RemoteSpeechTranscription>(const QString& locale)>;

} // namespace zelm
