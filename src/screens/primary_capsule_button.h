#pragma once

#include "ui/color.h"
#include "ui/shaped_line.h"

#include <QAbstractButton>
#include <QPointer>

namespace zelm {

// The primary button of the forms: white semibold text on the accent gradient capsule, 38 high;
// drawn at 40 % while disabled.
class PrimaryCapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 38;
    static constexpr int kPaddingH = 18;
    static constexpr qreal kDisabledOpacity = 0.4;
    static constexpr qreal kPressedOpacity = 0.8;

    explicit PrimaryCapsuleButton(const QString& text, QWidget* parent = nullptr);

    // The opacity it is drawn at: 1 when enabled, 0.4 otherwise.
    qreal drawnOpacity() const { return isEnabled() ? 1.0 : kDisabledOpacity; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ShapedLine m_shapedText;
};

// A borderless text button ("Clear"): the text alone in an adaptive colour, dimmed while held.
class PlainTextButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainTextButton(const QString& text, const QFont& font, const AdaptiveColor& color, Appearance& appearance,
                    QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AdaptiveColor m_color;
    ShapedLine m_shapedText;
    QPointer<Appearance> m_appearance;
};

} // namespace zelm
