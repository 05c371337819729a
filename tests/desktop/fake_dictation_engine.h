#pragma once

#include "desktop/dictation_engine.h"

#include <QCoroSignal>

namespace zelm::test {

// A dictation engine without audio: it records what it was asked and answers what the test set.
class FakeDictationEngine : public DictationEngine {
    Q_OBJECT
public:
    using DictationEngine::DictationEngine;

    QCoro::Task<void> start() override
    {
        ++starts;
        if (holdStart)
            co_await qCoro(this, &FakeDictationEngine::startReleased);
        recording = true;
    }
    void cancel() override
    {
        ++cancels;
        recording = false;
    }
    QCoro::Task<QString> finish(QString precedingText, HostAppContext context) override
    {
        ++finishes;
        recording = false;
        lastPreceding = precedingText;
        lastContext = context;
        if (holdFinish)
            co_await qCoro(this, &FakeDictationEngine::finishReleased);
        co_return finalText;
    }
    std::optional<QString> errorMessage() const override { return error; }
    float audioLevel() const override { return 0.5f; }

    // Lets a held start return.
    void releaseStart() { Q_EMIT startReleased(); }
    // Lets a held finish return.
    void releaseFinish() { Q_EMIT finishReleased(); }

    int starts = 0;
    int cancels = 0;
    int finishes = 0;
    bool recording = false;
    bool holdStart = false;
    bool holdFinish = false;
    QString finalText;
    std::optional<QString> error;
    QString lastPreceding;
    HostAppContext lastContext = HostAppContext::generic;

Q_SIGNALS:
    void startReleased();
    void finishReleased();
};

} // namespace zelm::test
