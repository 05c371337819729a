/*
 * Models the accessibility permission as a flag the test sets. The explanation has text only while
 * the flag is off, and a request reports the flag without changing it.
 */
#pragma once

#include "platform/accessibility/accessibility_trust.h"

#include <QString>

#include <functional>

namespace zelm {

class FakeAccessibilityTrust : public AccessibilityTrust {
public:
    bool isTrusted() const override { return m_trusted; }
    QString explanation() const override { return m_trusted ? QString() : m_explanation; }
    // Like the real trust: the first request while not trusted shows the explanation.
    bool requestTrust() override
    {
        // Counted whether trusted or not.
        ++m_requests;
        if (!m_trusted && !m_explained) {
            // Marked even when no presenter is set, so one installed after the first untrusted
            // request is not called. Turning trust on and off again does not rearm it.
            m_explained = true;
            if (m_present)
                m_present(m_explanation);
        }
        return m_trusted;
    }
    void setExplanationPresenter(std::function<void(const QString&)> present) override
    {
        m_present = std::move(present);
    }
    void setTrusted(bool trusted) { m_trusted = trusted; }
    void setExplanation(const QString& explanation) { m_explanation = explanation; }
    int requestCount() const { return m_requests; }

private:
    bool m_trusted = true;
    QString m_explanation = QStringLiteral("Not trusted in this test.");
    int m_requests = 0;
    bool m_explained = false;
    std::function<void(const QString&)> m_present;
};

} // namespace zelm
