#pragma once

#include "platform/audio/audio_buffer.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelm {

// A microphone source. Buffers reach the tap on the input's own audio thread, never the main
// thread, so a tap must not block on the main thread.
class AudioInput {
public:
    static constexpr int kTapFrames = 1024;
    // A device that has just opened hands over its first audio once it holds this much (about
    // 11 ms), not a whole buffer's 21-23 ms later: the level and the recogniser start at once.
    static constexpr int kFirstTapFrames = kTapFrames / 2;
    using Tap = std::function<void(const AudioBuffer&)>;

    virtual ~AudioInput() = default;

    // The format the tap's buffers will have; invalid when there is no input device.
    virtual AudioFormat format() const = 0;
    // Replaces any tap. Buffers hold kTapFrames frames, but for the first one of a device just
    // opened (kFirstTapFrames) and the last one of a finite source (fewer).
    virtual void installTap(Tap tap) = 0;
    // Returns once no tap callback is running; none runs afterwards.
    virtual void removeTap() = 0;
    // Starts delivering buffers; returns the failure's text, or nothing on success.
    virtual std::optional<QString> start() = 0;
    // Like start, but the caller goes on while the device opens: the future holds what start
    // would return. An input whose start never blocks returns a finished future.
    virtual QFuture<std::optional<QString>> startWithoutWaiting();
    // Returns once capture has ended and no tap callback is running. An input may finish closing
    // its device in the background after that.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

using AudioInputFactory = std::function<std::unique_ptr<AudioInput>()>;

// Inputs on the default system microphone. The first one loads the microphone's module (and Qt
// Multimedia with it), unless a preload has already done so.
AudioInputFactory defaultAudioInputFactory();
// Loads the microphone's module on a thread of its own; returns at once.
void preloadDefaultAudioInput();

} // namespace zelm
