#pragma once

#include <QString>

#include <functional>

namespace zelm {

// Whether this process may watch global keys and send keystrokes to other applications (the
// other platform's Accessibility trust).
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;

    virtual bool isTrusted() const = 0;
    // Why the process is not trusted and what the user can do; empty when it is trusted.
    virtual QString explanation() const = 0;
    // Asks for trust: the first request ever made while not trusted shows our explanation.
    // Returns isTrusted().
    virtual bool requestTrust() = 0;
    // How the explanation reaches the user (a dialog of the UI); logged without one.
    virtual void setExplanationPresenter(std::function<void(const QString&)> present) = 0;

    // The trust of this session, built on first use.
    static AccessibilityTrust& shared();
};

// A persisted "explanation shown" flag and the way to show it.
struct TrustPrompt {
    std::function<bool()> wasShown;
    std::function<void()> markShown;
    std::function<void(const QString& explanation)> show;
};

// Trusted in an X11 session whose server has XInput 2.2 and XTEST; a Wayland session is not
// trusted, since X11 sees none of the keys typed into Wayland applications.
class X11AccessibilityTrust : public AccessibilityTrust {
public:
    explicit X11AccessibilityTrust(TrustPrompt prompt);

    bool isTrusted() const override;
    QString explanation() const override;
    bool requestTrust() override;
    void setExplanationPresenter(std::function<void(const QString&)> present) override
    {
        m_prompt.show = std::move(present);
    }

private:
    void evaluate() const;
    TrustPrompt m_prompt;
    mutable bool m_evaluated = false;
    mutable QString m_explanation;
};

} // namespace zelm
