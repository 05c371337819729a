#pragma once

#include "desktop/sheet_overlay.h"
#include "platform/web_auth/web_auth_waiting.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace zelm {

class Appearance;

// The wait of a browser sign-in as an alert over the window the user signs in from: the user can
// give up here, since closing the browser tab tells us nothing. Cancel and Escape give up.
class WebAuthWaitingSheet : public WebAuthWaitingPresenter {
public:
    static const QString kTitle;
    static const QString kMessage;

    explicit WebAuthWaitingSheet(QWidget* host, Appearance* appearance = nullptr);
    ~WebAuthWaitingSheet() override;

    void show(std::function<void()> cancel) override;
    void dismiss() override;

    SheetOverlay* overlay() const { return m_overlay; }

    // Waits shown over the active window, else the main window; none without either.
    static WebAuthWaitingPresenterFactory inApplicationWindow();

private:
    QPointer<QWidget> m_host;
    QPointer<Appearance> m_appearance;
    QPointer<SheetOverlay> m_overlay;
    std::shared_ptr<bool> m_live = std::make_shared<bool>(true);
};

} // namespace zelm
