#pragma once

#include "platform/speech/speech_recognizer.h"

#include <QTimer>

#include <chrono>

struct ps_decoder_s;

namespace zelm {

// On-device English recognition with pocketsphinx, in the module "pocketsphinx" that
// SpeechRecognizer::create loads for English locales. Each task decodes on a thread of its own,
// fed 16 kHz 16-bit audio resampled there; the recogniser's tasks share its one decoder, one
// after the other. Partial results come only when the hypothesis text changes. The decoder is
// kept between tasks so the next one starts at once, and freed once no task has run for
// kReleaseAfterIdle (the next task loads it again).
class PocketsphinxSpeechRecognizer : public SpeechRecognizer {
public:
    // Much of the process's memory, for a model that loads again in about half a second.
    static constexpr std::chrono::minutes kReleaseAfterIdle{10};

    explicit PocketsphinxSpeechRecognizer(QString locale, QObject* parent = nullptr);
    ~PocketsphinxSpeechRecognizer() override;

    // For tests: how long the decoder is kept once no task runs.
    void setReleaseAfterIdle(std::chrono::milliseconds idle) { m_releaseTimer.setInterval(idle); }

    bool isAvailable() const override;
    bool supportsOnDeviceRecognition() const override { return true; }
    std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                           SpeechRecognitionTask::Handler handler,
                                                           QObject* context = nullptr) override;

    // The pronunciation a contextual word gets: the dictionary's own, or one made by joining two
    // dictionary words ("GitHub" from "git" and "hub"); empty when none can be made.
    static QString pronunciation(ps_decoder_s* decoder, const QString& word);
    // The same for several words, reading the model's full dictionary at most once.
    static QStringList pronunciations(ps_decoder_s* decoder, const QStringList& words);
    // The hypothesis as text: first letter and the pronoun "I" in capitals.
    static QString formatHypothesis(const char* hypothesis);

    struct Slot;

private:
    void releaseDecoderIfIdle();

    std::shared_ptr<Slot> m_slot;
    QTimer m_releaseTimer;
};

} // namespace zelm
