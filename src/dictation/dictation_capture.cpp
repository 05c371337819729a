/*
 * Runs the microphone side of a dictation and holds the small rules for its text.
 * startDictationCapture installs a tap that passes each buffer to the current request, then to the
 * recorder, and then sends its level to the context's thread. SegmentRecognition swaps the request
 * in the shared slot, so segments change without touching the tap. The remaining functions build
 * requests, compute the level, personalise or trim text and tell whether cleanup can be used.
 */
#include "dictation/dictation_capture.h"

#include "dictation/dictation_audio_recorder.h"
#include "dictation/dictation_cleanup_service.h"
#include "settings/app_settings.h"
#include "settings/personalization_store.h"

#include <algorithm>
#include <cmath>

namespace zelm {

void SegmentRecognition::start(SpeechRecognizer& recognizer, const PersonalizationStore* personalization,
                               QObject* context, SpeechRecognitionTask::Handler handler)
{
    auto request = makeDictationRecognitionRequest(recognizer, personalization);
    m_request = request;
    m_slot->set(request);
    // The handler holds the request weakly, so it does not keep it alive, and compares it with
    // m_request: a late result of an ended or replaced segment is dropped.
    std::weak_ptr<SpeechRecognitionRequest> weakRequest = request;
    m_task = recognizer.recognitionTask(
        request,
        [this, weakRequest, handler = std::move(handler)](const std::optional<SpeechRecognitionResult>& result,
                                                          const std::optional<SpeechRecognitionError>& error) {
            const auto current = weakRequest.lock();
            if (current && current == m_request)
                handler(result, error);
        },
        context);
}

void SegmentRecognition::end()
{
    m_slot->set(nullptr);
    // The task goes first, so ending its audio cannot deliver one more result.
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    if (m_request) {
        m_request->endAudio();
        m_request.reset();
    }
}

DictationCapture startDictationCapture(const AudioInputFactory& factory, std::weak_ptr<RecognitionRequestSlot> slot,
                                       std::weak_ptr<DictationAudioRecorder> recorder, QObject* context,
                                       std::function<void(float level)> onLevel, std::function<bool()> wantsLevel)
{
    DictationCapture capture;
    capture.input = factory ? factory() : nullptr;
    // Without a factory or an input, `started` stays a default future, so callers have to check
    // `input` first.
    if (!capture.input)
        return capture;
    capture.format = capture.input->format();
    // The weak pointers keep the tap from prolonging the life of the slot or the recorder. The
    // recorder is copied, not moved, because it is used again below.
    capture.input->installTap([slot = std::move(slot), recorder, context, onLevel = std::move(onLevel),
                               wantsLevel = std::move(wantsLevel)](const AudioBuffer& buffer) {
        if (const auto requests = slot.lock()) {
            if (const auto request = requests->current())
                request->append(buffer);
        }
        if (const auto r = recorder.lock())
            r->append(buffer);
        // Asked after the buffer has been fed, so a refusal skips only the level, not recognition
        // or recording.
        if (buffer.format().channelCount == 0 || (wantsLevel && !wantsLevel()))
            return;
        // The level is computed here, on the audio thread, so only a number is queued and not the
        // buffer.
        QMetaObject::invokeMethod(context, [onLevel, level = dictationAudioLevel(buffer)] { onLevel(level); },
                                  Qt::QueuedConnection);
    });
    if (const auto r = recorder.lock())
        r->start(capture.format);
    capture.started = capture.input->startWithoutWaiting();
    return capture;
}

std::shared_ptr<SpeechRecognitionRequest> makeDictationRecognitionRequest(const SpeechRecognizer& recognizer,
                                                                         const PersonalizationStore* personalization)
{
    auto request = std::make_shared<SpeechRecognitionRequest>();
    request->setShouldReportPartialResults(true);
    request->setAddsPunctuation(true);
    request->setRequiresOnDeviceRecognition(recognizer.supportsOnDeviceRecognition());
    if (personalization)
        request->setContextualStrings(personalization->recognitionPhrases());
    return request;
}

float dictationAudioLevel(const AudioBuffer& buffer)
{
    const int frames = buffer.frameLength();
    const int n = frames == 0 ? 1 : frames;
    float sum = 0.0f;
    if (buffer.format().channelCount > 0) {
        for (int i = 0; i < frames; ++i) {
            const float s = buffer.sample(0, i);
            sum += s * s;
        }
    }
    const float rms = std::sqrt(sum / float(n));
    // The power below 1 lifts quiet sound: an RMS of 0.01 gives 0.09 ^ 0.72, about 0.18. The cap
    // of 1 is reached at an RMS of about 0.11.
    const float level = std::pow(rms * 9.0f, 0.72f);
    return std::isfinite(level) ? std::min(level, 1.0f) : 0.0f;
}

QString personalizeDictation(const QString& text, const PersonalizationStore* personalization)
{
    if (!personalization)
        return text;
    // Snippets see the text as the dictionary left it, so swapping the two steps could change the
    // result.
    return PersonalizationStore::applySnippets(
        PersonalizationStore::applyDictionary(text, personalization->dictionaryEntries()), personalization->snippets());
}

bool isDictationCleanupAvailable(const DictationCleanupService& cleanup, const AppSettings* settings)
{
    if (cleanup.endpoint().baseUrl.toString().startsWith(QLatin1String("https://")))
        return true;
    return settings && !trimmedHorizontalWhiteSpace(settings->openAIAPIKey()).isEmpty();
}

QString trimmedHorizontalWhiteSpace(const QString& text)
{
    // A line feed is a control character, not a Separator_Space, so it stops the trimming: "\t a
    // \n" becomes "a \n".
    auto horizontal = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && horizontal(text[begin]))
        ++begin;
    while (end > begin && horizontal(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace zelm
