#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zelm::test {

namespace detail {
template <typename T>
struct TaskState {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    QPointer<QEventLoop> loop;
};

// A free coroutine that owns its state, so a task that outlives the timeout touches nothing freed.
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->result = true;
        } else {
            state->result = co_await std::move(task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace detail

// Runs a coroutine to completion on a local event loop. Unlike QCoro::waitFor it neither hangs
// when the task throws nor waits forever: a task still running after the timeout throws.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    auto state = std::make_shared<detail::TaskState<T>>();
    QEventLoop loop;
    state->loop = &loop;
    auto running = detail::drive<T>(std::move(task), state);
    if (!state->done) {
        QTimer::singleShot(timeout, &loop, [&loop] { loop.quit(); });
        loop.exec();
    }
    state->loop = nullptr;
    if (state->error)
        std::rethrow_exception(state->error);
    if (!state->done)
        throw std::runtime_error("task did not finish before the timeout");
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->result);
}

// Spins the event loop until the predicate holds or the timeout passes; returns the predicate.
// A pause meant as one is spin(), below.
template <typename Predicate>
[[nodiscard]] bool waitUntil(Predicate&& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.hasExpired(timeout.count()))
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets the event loop run for a while, so timers can fire.
inline void spin(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(duration.count()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace zelm::test
