#pragma once

#include "ui/animator.h"
#include "ui/color.h"

#include <QPointer>
#include <QWidget>

namespace zelm {

class Appearance;

// One line of text that cross-fades to each new text: the status lines that change as a
// dictation or a translation moves on.
class FadingTextLine : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFadeSeconds = 0.2;

    FadingTextLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_current; }
    void setText(const QString& text, bool animated);
    bool isFading() const { return m_progress.isAnimating(); }

    // A colour for each appearance, drawn in the appearance's current one.
    void setTextColor(const AdaptiveColor& color);
    void setAppearance(Appearance* appearance);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AdaptiveColor m_color;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QPointer<Appearance> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
    QString m_current;
    QString m_previous;
    Animator m_animator;
    AnimatedValue m_progress;
};

} // namespace zelm
