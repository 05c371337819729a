/*
 * Keeps wall-clock and monotonic time as two values that move only on request: advanceMs() shifts
 * both, setNow() the wall clock alone, as when a user resets the system time.
 */
#pragma once

#include "platform/clock/clock.h"

#include <QDateTime>

namespace zelm {

class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2025, 3, 7), QTime(12, 0)))
        : m_now(std::move(start))
    {
    }
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonic; }

    void setNow(const QDateTime& now) { m_now = now; }
    void advanceMs(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_monotonic += ms;
    }

private:
    QDateTime m_now;
    qint64 m_monotonic = 0;
};

} // namespace zelm
