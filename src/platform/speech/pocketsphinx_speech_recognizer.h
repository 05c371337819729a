#pragma once

#include "platform/speech/speech_recognizer.h"

struct ps_decoder_s;

namespace zelm {

// On-device English recognition with pocketsphinx. Each task decodes on a thread of its own,
// fed 16 kHz 16-bit audio resampled there; the recogniser's tasks share its one decoder, one
// after the other. Partial results come only when the hypothesis text changes.
class PocketsphinxSpeechRecognizer : public SpeechRecognizer {
public:
    explicit PocketsphinxSpeechRecognizer(QString locale, QObject* parent = nullptr);
    ~PocketsphinxSpeechRecognizer() override;

    static QStringList knownLocales();
    // Every English locale.
    static bool serves(const QString& locale);

    bool isAvailable() const override;
    bool supportsOnDeviceRecognition() const override { return true; }
    std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                           SpeechRecognitionTask::Handler handler,
                                                           QObject* context = nullptr) override;

    // The pronunciation a contextual word gets: the dictionary's own, or one made by joining two
    // dictionary words ("GitHub" from "git" and "hub"); empty when none can be made.
    static QString pronunciation(ps_decoder_s* decoder, const QString& word);
    // The hypothesis as text: first letter and the pronoun "I" in capitals.
    static QString formatHypothesis(const char* hypothesis);

    struct Slot;

private:
    std::shared_ptr<Slot> m_slot;
};

} // namespace zelm
