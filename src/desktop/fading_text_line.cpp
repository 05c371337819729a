/*
 * Shows one line of text and cross-fades to a new one when it is replaced. setText() moves the old
 * text aside and runs the progress from 0 to 1, each step asks for a repaint, and paintEvent()
 * hands both texts and the progress to the shared painting routine.
 */
#include "desktop/fading_text_line.h"

#include "desktop/rotating_status_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace zelm {

FadingTextLine::FadingTextLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color{color, color}
    , m_current(text)
    , m_progress(m_animator, 1, [this](double) { update(); })
{
    setFont(font);
    setFixedHeight(QFontMetrics(font).height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text.trimmed());
}

void FadingTextLine::setText(const QString& text, bool animated)
{
    // Setting the same text again must not restart a fade that is under way.
    if (text == m_current)
        return;
    // Cut in mid-fade, the text that shows more is the one that fades out.
    if (m_progress.value() >= 0.5)
        m_previous = m_current;
    // Replacing B by C when A has faded to B by only 0.3 keeps A as the outgoing text and drops B.
    m_current = text;
    setAccessibleName(text.trimmed());
    updateGeometry();
    if (!animated) {
        // Drops the outgoing text and jumps to the end, which also cuts short a running fade.
        m_previous.clear();
        m_progress.set(1);
        update();
        return;
    }
    m_progress.set(0);
    m_progress.easeTo(1, kFadeSeconds, Easing::linear);
}

void FadingTextLine::setTextColor(const AdaptiveColor& color)
{
    m_color = color;
    update();
}

void FadingTextLine::setAppearance(Appearance* appearance)
{
    // Without this the earlier appearance would go on triggering repaints.
    disconnect(m_appearanceConnection);
    m_appearance = appearance;
    if (appearance)
        m_appearanceConnection = connect(appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
    update();
}

void FadingTextLine::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize FadingTextLine::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = metrics.horizontalAdvance(m_current);
    // During a fade both texts are visible, so the hint covers the wider one.
    if (isFading())
        widest = std::max(widest, metrics.horizontalAdvance(m_previous));
    return QSize(qCeil(widest) + 2, qCeil(metrics.height()));
}

QSize FadingTextLine::minimumSizeHint() const
{
    // A zero width lets a layout make the line narrower than its text.
    return QSize(0, qCeil(QFontMetricsF(font()).height()));
}

void FadingTextLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // With no appearance set, the light colour is used.
    const bool dark = m_appearance && m_appearance->isDark();
    // The cross-fade eases its own progress.
    RotatingStatusText::paint(painter, QRectF(rect()), m_current, m_previous, m_progress.value(), font(),
                              m_color.resolved(dark), m_alignment);
}

} // namespace zelm
