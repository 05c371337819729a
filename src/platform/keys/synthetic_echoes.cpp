/*
 * Remembers keys about to be sent and matches each with one returning event by keycode and
 * direction. An expectation has to be added before its key is sent, or the echo finds nothing to
 * match.
 */
#include "platform/keys/synthetic_echoes.h"

#include <chrono>

namespace zelm {

void SyntheticEchoes::expect(int x11KeyCode, bool press, qint64 nowMs)
{
    m_pending.append({x11KeyCode, press, nowMs});
}

bool SyntheticEchoes::consume(int x11KeyCode, bool press, qint64 nowMs)
{
    // An entry exactly 2000 ms old still counts, one of 2001 ms is dropped.
    m_pending.removeIf([nowMs](const Pending& p) { return nowMs - p.at > kLifetimeMs; });
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].keyCode == x11KeyCode && m_pending[i].press == press) {
            m_pending.removeAt(i);
            return true;
        }
    }
    return false;
}

void SyntheticEchoes::cancel(int x11KeyCode, bool press)
{
    // Searched newest first, since an older equal entry may still have its echo on the way.
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i) {
        if (m_pending[i].keyCode == x11KeyCode && m_pending[i].press == press) {
            m_pending.removeAt(i);
            return;
        }
    }
}

qint64 SyntheticEchoes::now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SyntheticEchoes& SyntheticEchoes::shared()
{
    static SyntheticEchoes echoes;
    return echoes;
}

} // namespace zelm
