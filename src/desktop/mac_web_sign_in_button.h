#pragma once

#include <QAbstractButton>

#include <functional>

namespace zelm {

// The branded "Sign in with Apple" button that starts the browser sign-in. Its style follows the
// appearance (white on dark, black on light); busy disables it and draws it at 55 % opacity. A
// click runs the newest action given.
class MacWebSignInButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class ButtonType { signIn = 0, continue_ = 1, signUp = 2 };
    enum class Style { white = 0, black = 2 };

    static constexpr qreal kCornerRadius = 10.0;
    static constexpr qreal kBusyOpacity = 0.55;

    // `darkAppearance` defaults to the application's appearance now.
    explicit MacWebSignInButton(ButtonType type, QWidget* parent = nullptr);
    MacWebSignInButton(ButtonType type, bool darkAppearance, QWidget* parent = nullptr);

    ButtonType type() const { return m_type; }
    Style style() const { return m_style; }
    // The owner tells it of an appearance change.
    void setDarkAppearance(bool dark);
    QString title() const;

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    void setAction(std::function<void()> action) { m_action = std::move(action); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void busyChanged(bool busy);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonType m_type;
    Style m_style;
    bool m_busy = false;
    std::function<void()> m_action;
};

} // namespace zelm
