/*
 * Creates recognition tasks and, when a script is set, hooks it to the request's audio channel, so
 * that steps go out as the buffer count reaches them. Without a request or a script the test
 * delivers by hand.
 */
#include "platform/speech/fake_speech_recognizer.h"

namespace zelm {

std::shared_ptr<SpeechRecognitionTask> FakeSpeechRecognizer::recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                                             SpeechRecognitionTask::Handler handler,
                                                                             QObject* context)
{
    auto task = std::make_shared<FakeSpeechRecognitionTask>(request, std::move(handler), context);
    m_tasks.push_back(task);
    if (!request)
        return task;
    if (m_script.empty()) {
        auto channel = request->channel();
        std::lock_guard lock(channel->mutex);
        channel->discardAudio = true;
        return task;
    }
    // Steps are played from the appending thread; delivery hops to the main thread anyway.
    auto pending = std::make_shared<std::vector<Step>>(m_script);
    auto mutex = std::make_shared<std::mutex>();
    auto play = [pending, mutex, task = task->delivery()](long appended) {
        // The hook and the direct call below can run on different threads; the lock keeps them
        // from sending a step twice.
        std::lock_guard lock(*mutex);
        // Looks at the front step alone, so steps must be sorted by afterBuffers: given 5 then 2,
        // the second waits for 5 as well.
        while (!pending->empty() && pending->front().afterBuffers <= appended) {
            const Step step = pending->front();
            pending->erase(pending->begin());
            if (step.result)
                task->result(*step.result);
            if (step.error)
                task->error(*step.error);
        }
    };
    auto channel = request->channel();
    long already = 0;
    {
        std::lock_guard lock(channel->mutex);
        channel->onAppend = play;
        channel->discardAudio = true;
        // Read under the lock that installs the hook, so earlier buffers are covered by the call
        // below and later ones by the hook.
        already = channel->appended;
    }
    play(already);
    return task;
}

} // namespace zelm
