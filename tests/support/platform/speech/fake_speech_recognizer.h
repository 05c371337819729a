/*
 * Declares a recogniser whose tasks the test can steer. The recogniser keeps the tasks it creates,
 * so a test can start recognition through the code it exercises, then fetch the task and send
 * partial results, a final one or an error.
 */
#pragma once

#include "platform/speech/speech_recognizer.h"

#include <vector>

namespace zelm {

// A task of the fake recogniser: the test delivers its results by hand, or by a script played
// as audio arrives.
class FakeSpeechRecognitionTask : public SpeechRecognitionTask {
public:
    FakeSpeechRecognitionTask(std::shared_ptr<SpeechRecognitionRequest> request, Handler handler, QObject* context)
        : SpeechRecognitionTask(std::move(handler), context)
        , m_request(std::move(request))
    {
    }

    // Held weakly, so this is null once the request's owners have let it go.
    std::shared_ptr<SpeechRecognitionRequest> request() const { return m_request.lock(); }

    // The flag tells a partial result (false) from a final one (true).
    void sendPartial(const QString& text) { deliverResult({text, false}); }
    void sendFinal(const QString& text) { deliverResult({text, true}); }
    void sendError(const QString& domain, qint64 code, const QString& description = QStringLiteral("Recognition failed"))
    {
        deliverError({domain, code, description});
    }

private:
    std::weak_ptr<SpeechRecognitionRequest> m_request;
};

// Set the script and the availability flags before starting a task. recognitionTask() itself does
// not look at those flags, so it returns a task even when unavailable.
class FakeSpeechRecognizer : public SpeechRecognizer {
public:
    // One scripted answer, sent once the request has received afterBuffers buffers.
    struct Step {
        // Zero sends the step while the task is being started.
        long afterBuffers = 0;
        // With both set, the result goes out before the error; with neither, the step is used up
        // silently.
        std::optional<SpeechRecognitionResult> result;
        std::optional<SpeechRecognitionError> error;
    };

    explicit FakeSpeechRecognizer(QString locale = QStringLiteral("en-US"), QObject* parent = nullptr)
        : SpeechRecognizer(std::move(locale), parent)
    {
    }

    bool isAvailable() const override { return m_available; }
    void setAvailable(bool available) { m_available = available; }
    bool supportsOnDeviceRecognition() const override { return m_onDevice; }
    void setSupportsOnDeviceRecognition(bool on) { m_onDevice = on; }

    // Played by every task started afterwards.
    void setScript(std::vector<Step> steps) { m_script = std::move(steps); }

    std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                           SpeechRecognitionTask::Handler handler,
                                                           QObject* context = nullptr) override;

    // Shared ownership keeps finished tasks inspectable after the code under test has dropped its
    // pointers.
    const std::vector<std::shared_ptr<FakeSpeechRecognitionTask>>& tasks() const { return m_tasks; }
    // Null before the first task.
    std::shared_ptr<FakeSpeechRecognitionTask> lastTask() const { return m_tasks.empty() ? nullptr : m_tasks.back(); }

private:
    bool m_available = true;
    bool m_onDevice = true;
    // Left in place when a task plays it; empty means delivery by hand.
    std::vector<Step> m_script;
    std::vector<std::shared_ptr<FakeSpeechRecognitionTask>> m_tasks;
};

} // namespace zelm
