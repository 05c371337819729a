#pragma once

#include "platform/audio/audio_buffer.h"
#include "platform/audio/audio_input.h"
#include "platform/speech/speech_recognizer.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zelm {

class AppSettings;
class DictationAudioRecorder;
class DictationCleanupService;
class PersonalizationStore;

// What both dictation engines share of capture and finishing.

// Leads the reason a microphone did not start, in the engines' error messages.
inline const QString kMicrophoneFailurePrefix = QStringLiteral("Could not start the microphone: ");
// The dictation language when no settings are at hand.
inline const QString kFallbackDictationLanguage = QStringLiteral("pl-PL");

// The request the audio thread feeds. The main thread replaces it at every pause commit while
// the tap reads it, so it sits behind a lock of its own.
class RecognitionRequestSlot {
public:
    void set(std::shared_ptr<SpeechRecognitionRequest> request)
    {
        std::lock_guard guard(m_lock);
        m_request = std::move(request);
    }
    std::shared_ptr<SpeechRecognitionRequest> current()
    {
        std::lock_guard guard(m_lock);
        return m_request;
    }

private:
    std::mutex m_lock;
    std::shared_ptr<SpeechRecognitionRequest> m_request;
};

// The on-device recognition of a dictation, one segment (a request and its task) at a time; the
// tap feeds the current segment through slot().
class SegmentRecognition {
public:
    const std::shared_ptr<RecognitionRequestSlot>& slot() const { return m_slot; }
    // Begins a segment; only its own results reach `handler`, on the context's thread.
    void start(SpeechRecognizer& recognizer, const PersonalizationStore* personalization, QObject* context,
               SpeechRecognitionTask::Handler handler);
    // Ends the segment: the tap stops feeding it and no result of it arrives afterwards.
    void end();

private:
    std::shared_ptr<RecognitionRequestSlot> m_slot = std::make_shared<RecognitionRequestSlot>();
    std::shared_ptr<SpeechRecognitionRequest> m_request;
    std::shared_ptr<SpeechRecognitionTask> m_task;
};

// The microphone of a dictation. Its tap feeds the slot's current request and the recorder, and
// hands each buffer's level to `onLevel`, queued to the context's thread; `wantsLevel` (on the
// audio thread; none: always) lets a paused engine skip that. The recording opens in the
// input's format before the first buffer can arrive, and the device opens on the audio thread:
// `started` holds what starting came to. The engine stops the input before the context dies,
// so no buffer reaches a dead engine.
struct DictationCapture {
    std::unique_ptr<AudioInput> input; // none: the factory made no input
    AudioFormat format;
    QFuture<std::optional<QString>> started;
};
DictationCapture startDictationCapture(const AudioInputFactory& factory, std::weak_ptr<RecognitionRequestSlot> slot,
                                       std::weak_ptr<DictationAudioRecorder> recorder, QObject* context,
                                       std::function<void(float level)> onLevel,
                                       std::function<bool()> wantsLevel = {});

// A request for one segment: partial results and punctuation on, on the device wherever the
// recogniser can, the personal dictionary's phrases as hints.
std::shared_ptr<SpeechRecognitionRequest> makeDictationRecognitionRequest(const SpeechRecognizer& recognizer,
                                                                         const PersonalizationStore* personalization);

// The loudness shown for a buffer of 32-bit float samples: (rms * 9) ^ 0.72 of channel 0, at most 1.
float dictationAudioLevel(const AudioBuffer& buffer);

// The personal dictionary, then the snippets.
QString personalizeDictation(const QString& text, const PersonalizationStore* personalization);

// The service can be asked: an https:// base, or the user's own key.
bool isDictationCleanupAvailable(const DictationCleanupService& cleanup, const AppSettings* settings);

// Stores the value in an engine's member; true when it changed, so the setter signals.
template <typename T, typename V>
bool assignIfChanged(T& member, V&& value)
{
    if (member == value)
        return false;
    member = std::forward<V>(value);
    return true;
}

// Trimmed of spaces (Unicode Zs) and tabs at both ends; line breaks stay.
QString trimmedHorizontalWhiteSpace(const QString& text);

} // namespace zelm
