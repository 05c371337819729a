#pragma once

#include "platform/audio/audio_buffer.h"
#include "platform/speech/speech_recognizer.h"

#include <QString>

#include <memory>
#include <mutex>

namespace zelm {

class AppSettings;
class DictationCleanupService;
class PersonalizationStore;

// What both dictation engines share of capture and finishing.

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

// Trimmed of spaces (Unicode Zs) and tabs at both ends; line breaks stay.
QString trimmedHorizontalWhiteSpace(const QString& text);

} // namespace zelm
