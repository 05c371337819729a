#pragma once

#include <QList>
#include <QtGlobal>

namespace zelm {

// Keys this process is about to synthesise, so the key hub can tell their echoes from the user's
// own keys. Main thread only.
class SyntheticEchoes {
public:
    void expect(int x11KeyCode, bool press, qint64 nowMs);
    // True (and the expectation is used up) when the event is one of ours.
    bool consume(int x11KeyCode, bool press, qint64 nowMs);
    // Drops an expectation whose echo will not come (a key the server did not change).
    void cancel(int x11KeyCode, bool press);
    bool isEmpty() const { return m_pending.isEmpty(); }
    // The monotonic clock both sides use, in milliseconds.
    static qint64 now();

    static SyntheticEchoes& shared();

    // An echo that has not come back by then never will.
    static constexpr qint64 kLifetimeMs = 2000;

private:
    struct Pending {
        int keyCode;
        bool press;
        qint64 at;
    };
    QList<Pending> m_pending;
};

} // namespace zelm
