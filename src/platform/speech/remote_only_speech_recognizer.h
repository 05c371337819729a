#pragma once

#include "platform/speech/speech_recognizer.h"

namespace zelm {

// A language recognised only by the remote service: available, never on the device. Without a
// transcriber its tasks yield neither text nor error, so the recording alone carries the
// dictation; with one, a task answers once its audio has ended with the transcriber's text as
// its final result (or its error).
class RemoteOnlySpeechRecognizer : public SpeechRecognizer {
public:
    explicit RemoteOnlySpeechRecognizer(QString locale, QObject* parent = nullptr)
        : SpeechRecognizer(std::move(locale), parent)
    {
    }
    RemoteOnlySpeechRecognizer(QString locale, RemoteSpeechTranscriber transcriber, QObject* parent = nullptr)
        : SpeechRecognizer(std::move(locale), parent)
        , m_transcriber(std::move(transcriber))
    {
    }

    static QStringList locales();
    static bool serves(const QString& locale);

    bool isAvailable() const override { return true; }
    bool supportsOnDeviceRecognition() const override { return false; }
    bool answersAtEndOfAudio() const override { return bool(m_transcriber); }
    std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                           SpeechRecognitionTask::Handler handler,
                                                           QObject* context = nullptr) override;

private:
    RemoteSpeechTranscriber m_transcriber;
};

} // namespace zelm
