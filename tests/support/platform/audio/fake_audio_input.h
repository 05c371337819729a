#pragma once

#include "platform/audio/audio_input.h"

#include <optional>

namespace zelm {

// A microphone fed by hand, on the caller's thread: tests and benchmarks decide how much audio a
// dictation has and whether the input starts at all.
class FakeAudioInput : public AudioInput {
public:
    explicit FakeAudioInput(std::optional<QString> startError = std::nullopt)
        : m_startError(std::move(startError))
    {
    }
    AudioFormat format() const override { return {48000, 1, true}; }
    void installTap(Tap tap) override { m_tap = std::move(tap); }
    void removeTap() override { m_tap = nullptr; }
    std::optional<QString> start() override
    {
        if (m_startError)
            return m_startError;
        m_running = true;
        return std::nullopt;
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    // Full buffers of a square wave of that amplitude (0: silence).
    void feed(float amplitude, int buffers)
    {
        AudioBuffer buffer(format(), kTapFrames);
        buffer.setFrameLength(kTapFrames);
        for (int i = 0; i < kTapFrames; ++i)
            buffer.setSample(0, i, (i % 2 ? amplitude : -amplitude));
        for (int b = 0; b < buffers && m_tap; ++b)
            m_tap(buffer);
    }

private:
    std::optional<QString> m_startError;
    Tap m_tap;
    bool m_running = false;
};

} // namespace zelm
