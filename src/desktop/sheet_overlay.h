#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace zelm {

class Appearance;

// A sheet inside a window: the content centred on a dimmed layer (the scrim) that covers the
// whole window and takes its input until the sheet goes. Nothing here blocks the event loop:
// the owner learns of the user's wish to close through dismissRequested() and decides.
//
// The overlay is a child of the host's top-level window and follows its size. It deletes itself
// (and its content) on dismiss().
class SheetOverlay : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Escape asks to close (dismissRequested); without it Escape does nothing.
        bool escapeRequestsDismiss = true;
        // A click on the scrim asks to close too.
        bool scrimClickRequestsDismiss = false;
    };

    // Shows `content` over `host`'s window; the overlay takes ownership of the content.
    static SheetOverlay* present(QWidget* host, QWidget* content, Options options, Appearance* appearance = nullptr);
    static SheetOverlay* present(QWidget* host, QWidget* content) { return present(host, content, Options {}); }

    QWidget* content() const { return m_content; }
    // Fades out and deletes the overlay and its content; safe to call more than once.
    void dismiss();
    // Deletes at once, without the fade (a window replacing its sheet).
    void dismissNow();

Q_SIGNALS:
    void dismissRequested();
    // Emitted once, just before the overlay goes.
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SheetOverlay(QWidget* window, QWidget* content, Options options, Appearance* appearance);
    void placeContent();
    void finish();

    QPointer<QWidget> m_content;
    QPointer<Appearance> m_appearance;
    QVariantAnimation* m_fade;
    Options m_options;
    qreal m_opacity = 0;
    bool m_closing = false;
};

// One button of an alert.
struct AlertAction {
    enum class Role { normal, cancel, destructive, preferred };
    QString text;
    Role role = Role::normal;
};

// An alert in a sheet: a title, a message and a row of buttons. `onChoice` runs once with the
// index of the button chosen (Escape chooses the cancel button, Return the preferred one), after
// the sheet began to go; it does not run when the window goes first.
SheetOverlay* showAlert(QWidget* host, const QString& title, const QString& message, QList<AlertAction> actions,
                        std::function<void(int)> onChoice, Appearance* appearance = nullptr);

// The window an alert of the whole application goes to: the active one, else the main window,
// shown or not (an alert over a hidden window waits there until the user opens it). Nothing when
// neither exists.
QWidget* alertHostWindow();

} // namespace zelm
