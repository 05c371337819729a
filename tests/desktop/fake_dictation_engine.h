#pragma once

#include "desktop/dictation_engine.h"

#include <QCoroSignal>

#include <functional>
#include <utility>

namespace zelm::test {

// A dictation engine without audio: it records what it was asked and answers what the test set.
class FakeDictationEngine : public DictationEngine {
    Q_OBJECT
public:
    using DictationEngine::DictationEngine;

    void prepare() override { ++prepares; }
    QCoro::Task<void> start() override
    {
        ++starts;
        if (onStart)
            onStart();
        if (holdStart)
            co_await qCoro(this, &FakeDictationEngine::startReleased);
        recording = true;
        setPhase(Phase::listening);
    }
    void cancel() override
    {
        ++cancels;
        recording = false;
        if (m_phase == Phase::listening) {
            setLiveTranscript({});
            setPhase(Phase::idle);
        }
    }
    QCoro::Task<QString> finish(QString precedingText, HostAppContext context) override
    {
        ++finishes;
        recording = false;
        lastPreceding = precedingText;
        lastContext = context;
        const bool wasListening = m_phase == Phase::listening;
        setLiveTranscript({});
        if (holdFinish) {
            if (wasListening)
                setPhase(Phase::polishing);
            co_await qCoro(this, &FakeDictationEngine::finishReleased);
        }
        setPhase(Phase::idle);
        // A copy: co_return would move the member out, and the next dictation would find it empty.
        QString text = finalText;
        co_return text;
    }
    std::optional<QString> errorMessage() const override { return error; }
    float audioLevel() const override { return 0.5f; }
    Phase phase() const override { return m_phase; }
    QString liveTranscript() const override { return m_live; }

    void setPhase(Phase phase)
    {
        if (std::exchange(m_phase, phase) != phase)
            Q_EMIT phaseChanged();
    }
    // What the engine has heard so far in a running dictation.
    void setLiveTranscript(const QString& text)
    {
        if (std::exchange(m_live, text) != text)
            Q_EMIT liveTranscriptChanged();
    }
    void setError(std::optional<QString> message)
    {
        error = std::move(message);
        Q_EMIT errorMessageChanged();
    }

    // Lets a held start return.
    void releaseStart() { Q_EMIT startReleased(); }
    // Lets a held finish return.
    void releaseFinish() { Q_EMIT finishReleased(); }

    std::function<void()> onStart; // called as start begins
    int prepares = 0;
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

private:
    Phase m_phase = Phase::idle;
    QString m_live;
};

} // namespace zelm::test
