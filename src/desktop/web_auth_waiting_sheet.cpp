/*
 * Puts up a one-button alert over a host window while a browser sign-in is pending, its cancel
 * callback tied to a flag that dismissing or destroying the sheet expires.
 */
#include "desktop/web_auth_waiting_sheet.h"

#include "desktop/sheet_overlay.h"

namespace zelm {

const QString WebAuthWaitingSheet::kTitle = QStringLiteral("Waiting for sign-in…");
const QString WebAuthWaitingSheet::kMessage =
    QStringLiteral("Finish signing in in your browser. Zelm continues as soon as the browser sends you back.");

WebAuthWaitingSheet::WebAuthWaitingSheet(QWidget* host, Appearance* appearance)
    : m_host(host)
    , m_appearance(appearance)
{
}

WebAuthWaitingSheet::~WebAuthWaitingSheet()
{
    dismiss();
}

void WebAuthWaitingSheet::show(std::function<void()> cancel)
{
    // While an alert is up, a second call is ignored and its cancel callback dropped.
    if (!m_host || m_overlay)
        return;
    // The choice may come after the session let the sheet go: then it cancels nothing.
    std::weak_ptr<bool> live = m_live;
    m_overlay = showAlert(
        m_host, kTitle, kMessage, {{QStringLiteral("Cancel"), AlertAction::Role::cancel}},
        [live, cancel = std::move(cancel)](int) {
            if (live.lock() && cancel)
                cancel();
        },
        m_appearance);
    if (m_overlay)
        m_overlay->setObjectName(QStringLiteral("webAuthWaitingSheet"));
}

void WebAuthWaitingSheet::dismiss()
{
    // Replacing the flag drops its only lasting owner, so callbacks from earlier alerts find it
    // expired. This comes before closing the overlay, so a choice reported during closing cancels
    // nothing either.
    m_live = std::make_shared<bool>(true);
    if (m_overlay)
        m_overlay->dismiss();
    // Lets show() open a new alert even if the old overlay object still exists.
    m_overlay.clear();
}

WebAuthWaitingPresenterFactory WebAuthWaitingSheet::inApplicationWindow()
{
    return []() -> std::unique_ptr<WebAuthWaitingPresenter> {
        // Looked up on each factory call, so the window is the one current when the wait begins.
        QWidget* window = alertHostWindow();
        if (!window)
            return nullptr;
        return std::make_unique<WebAuthWaitingSheet>(window);
    };
}

} // namespace zelm
