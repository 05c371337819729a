#pragma once

#include "platform/speech/speech_recognizer.h"

namespace zelm {

// A language recognised only by the remote service: available, never on the device, and its
// tasks yield neither text nor error, so the recording alone carries the dictation.
class RemoteOnlySpeechRecognizer : public SpeechRecognizer {
public:
    using SpeechRecognizer::SpeechRecognizer;

    static QStringList locales();
    static bool serves(const QString& locale);

    bool isAvailable() const override { return true; }
    bool supportsOnDeviceRecognition() const override { return false; }
    std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                           SpeechRecognitionTask::Handler handler,
                                                           QObject* context = nullptr) override;
};

} // namespace zelm
