/*
 * Shows a start-up error as a sheet alert on a small window made just for it. Answering the alert
 * and closing the window both end in StartupFailureWindow::finish(), which hands control back
 * through the stored callback. showStartupFailure() builds a blocking call on top by running a
 * local event loop until that callback quits it.
 */
#include "desktop/startup_failure_alert.h"

#include "desktop/glass_card.h"
#include "desktop/sheet_overlay.h"
#include "desktop/theme.h"
#include "ui/appearance_controller.h"
#include "ui/color.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace zelm {

namespace {

// A plain window in the app's background, only there to carry the alert.
class StartupFailureWindow : public QWidget {
public:
    StartupFailureWindow(Appearance* appearance, std::function<void()> done)
        : m_appearance(appearance)
        , m_done(std::move(done))
    {
        // Closing deletes the window, so no caller has to own it.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Zelm"));
        setObjectName(QStringLiteral("startupFailureWindow"));
    }

    void finish()
    {
        // The callback is emptied before it is called. The OK button runs finish() and then
        // close(), whose closeEvent() calls finish() again; that second call finds nothing to run.
        if (auto done = std::exchange(m_done, nullptr))
            done();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Falls back to the light look when the appearance object is gone.
        const bool dark = m_appearance && m_appearance->isDark();
        painter.fillRect(rect(), Theme::backgroundGradient().resolved(QRectF(rect()), dark));
    }

    void closeEvent(QCloseEvent* event) override
    {
        finish();
        event->accept();
    }

private:
    QPointer<Appearance> m_appearance;
    std::function<void()> m_done;
};

} // namespace

QWidget* presentStartupFailure(const QString& title, const QString& message, std::function<void()> done,
                               Appearance* appearance)
{
    if (!appearance)
        appearance = &Appearance::shared();
    auto* window = new StartupFailureWindow(appearance, std::move(done));
    // Room for the alert card and a margin of the window around it.
    const QMargins shadow = GlassCard::shadowMargins();
    // The 80 leaves 40 on either side of the centred card and its shadow.
    window->resize(360 + shadow.left() + shadow.right() + 80, 260);
    QPointer<StartupFailureWindow> guarded(window);
    SheetOverlay* overlay = showAlert(window, title, message, {{QStringLiteral("OK"), AlertAction::Role::preferred}},
                                      [guarded](int) {
                                          if (guarded) {
                                              guarded->finish();
                                              guarded->close();
                                          }
                                      },
                                      appearance);
    // The content's height depends on the message, so the window grows after the alert is built:
    // content 150 high keeps 260, content 200 high gives 280.
    if (overlay && overlay->content())
        window->resize(window->width(), std::max(window->height(), overlay->content()->height() + 80));
    // Centred after the final resize and before show(), so the window does not jump.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    return window;
}

void showStartupFailure(const QString& title, const QString& message)
{
    // Before the main window the app's appearance follows the desktop's preference.
    AppearanceController::shared();
    // Captured by reference below, which holds because exec() returns only after the callback has
    // quit the loop.
    QEventLoop loop;
    presentStartupFailure(title, message, [&loop] { loop.quit(); });
    loop.exec();
}

} // namespace zelm
