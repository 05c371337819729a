#pragma once

#include <QDateTime>

namespace zelm {

// Wall-clock and monotonic time, injectable so tests control both.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that never jumps; only differences mean anything.
    virtual qint64 monotonicMs() const = 0;

    static Clock& system();
};

} // namespace zelm
