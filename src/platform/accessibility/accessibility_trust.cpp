/*
 * Decides whether global keys and synthetic input can work here, by testing the session type, the
 * display, XInput and XTEST in turn. The first check that fails leaves its explanation, and an
 * empty explanation is what counts as trusted. Every query goes through evaluate(), which does the
 * work once; requestTrust() then presents the reason unless the stored flag says it was shown
 * before.
 */
#include "platform/accessibility/accessibility_trust.h"

#include "platform/defaults/user_defaults.h"
#include "platform/keys/x11_display.h"

#include <QLoggingCategory>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace zelm {

namespace {

Q_LOGGING_CATEGORY(lcTrust, "app.Zelm.trust")

const char* const kExplanationShownKey = "accessibilityExplanationShown";

} // namespace

X11AccessibilityTrust::X11AccessibilityTrust(TrustPrompt prompt)
    : m_prompt(std::move(prompt))
{
}

// Runs from const getters, hence the mutable fields. The flag is set before the checks, so an
// early return is remembered too.
void X11AccessibilityTrust::evaluate() const
{
    // The session cannot change under a running process: decide once.
    if (m_evaluated)
        return;
    m_evaluated = true;
    if (x11::isWaylandSession()) {
        m_explanation = QStringLiteral(
            "Zelm needs an X11 session to hear the dictation key and paste into other "
            "applications; a Wayland session does not let it. Log out and choose an X11 (Xorg) "
            "session on the login screen.");
        return;
    }
    x11::UniqueDisplay display = x11::openDisplay();
    if (!display) {
        m_explanation = QStringLiteral(
            "Zelm needs an X11 display to hear the dictation key, and none could be reached.");
        return;
    }
    int opcode = 0, event = 0, error = 0;
    // Passed in as the version this client supports and overwritten with the server's answer: 2.1
    // is refused, while 2.2 and 3.0 pass.
    int major = 2, minor = 2;
    if (!XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error)
        || XIQueryVersion(display.get(), &major, &minor) != Success || major < 2
        || (major == 2 && minor < 2)) {
        m_explanation = QStringLiteral(
            "The X server lacks XInput 2.2, which Zelm needs to hear the dictation key.");
        return;
    }
    int xtestMajor = 0, xtestMinor = 0;
    if (!XTestQueryExtension(display.get(), &event, &error, &xtestMajor, &xtestMinor)) {
        m_explanation = QStringLiteral(
            "The X server lacks the XTEST extension, which Zelm needs to paste text.");
        return;
    }
    m_explanation.clear();
}

bool X11AccessibilityTrust::isTrusted() const
{
    evaluate();
    return m_explanation.isEmpty();
}

QString X11AccessibilityTrust::explanation() const
{
    evaluate();
    return m_explanation;
}

// Without a wasShown callback the explanation counts as not yet shown, so it appears on every
// request.
bool X11AccessibilityTrust::requestTrust()
{
    if (isTrusted())
        return true;
    const bool shown = m_prompt.wasShown && m_prompt.wasShown();
    if (!shown) {
        // Marked before presenting, so a second request made while the explanation is open does
        // not show it again.
        if (m_prompt.markShown)
            m_prompt.markShown();
        if (m_prompt.show)
            m_prompt.show(m_explanation);
        else
            qCWarning(lcTrust).noquote() << m_explanation;
    }
    return false;
}

// The flag lives in the user defaults and so outlasts the process. The presenter starts empty
// until setExplanationPresenter() supplies one.
AccessibilityTrust& AccessibilityTrust::shared()
{
    static X11AccessibilityTrust trust(TrustPrompt{
        [] { return DefaultsSuites::shared().standard().boolValue(QLatin1String(kExplanationShownKey)); },
        [] { DefaultsSuites::shared().standard().set(QLatin1String(kExplanationShownKey), true); },
        {},
    });
    return trust;
}

} // namespace zelm
