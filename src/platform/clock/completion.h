#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

namespace zelm {

// The end of a piece of work as the main thread hears of it: the work's finish or a deadline
// resumes the waiting coroutine, whichever comes first, and the other finds nothing to resume.
// Both hold this shared state, so a finish that arrives after the deadline never reaches a
// coroutine that has moved on. `done` may be set on any thread; resume() runs on the main thread.
struct Completion {
    std::coroutine_handle<> waiting; // main thread only
    std::atomic<bool> done{false};

    void resume()
    {
        if (const std::coroutine_handle<> handle = std::exchange(waiting, nullptr))
            handle.resume();
    }
    // Marks the work done and resumes its waiter at once; main thread only.
    void finish()
    {
        done = true;
        resume();
    }
};

// co_await CompletionAwaiter(completion, context, deadline): resumes when the work is done, at
// the deadline, or at once when the context is gone.
class CompletionAwaiter {
public:
    using Clock = std::chrono::steady_clock;

    CompletionAwaiter(std::shared_ptr<Completion> completion, QObject* context, Clock::time_point deadline)
        : m_completion(std::move(completion))
        , m_context(context)
        , m_deadline(deadline)
    {
    }
    CompletionAwaiter(CompletionAwaiter&&) = default;
    CompletionAwaiter& operator=(CompletionAwaiter&&) = delete;
    // A coroutine destroyed while it waits is never resumed afterwards.
    ~CompletionAwaiter()
    {
        if (m_completion)
            m_completion->waiting = nullptr;
    }

    bool await_ready() const { return m_completion->done.load() || Clock::now() >= m_deadline || !m_context; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_completion->waiting = handle;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
        QTimer::singleShot(std::max<qint64>(0, left.count()), m_context.data(),
                           [completion = m_completion] { completion->resume(); });
    }
    void await_resume() const {}

private:
    std::shared_ptr<Completion> m_completion;
    QPointer<QObject> m_context;
    Clock::time_point m_deadline;
};

} // namespace zelm
