/*
 * Draws a sign-in button by hand on top of a plain abstract button, which still supplies the
 * click, focus and pressed handling. The type fixes the wording, while the style and the busy flag
 * are state that the setters change and the next paint reads. Painting goes from background to
 * pressed tint to focus ring, then fits the wording to the width and places the mark and text as
 * one centred row.
 */
#include "desktop/mac_web_sign_in_button.h"

#include "ui/color.h"

#include <QPainter>
#include <QPainterPath>

namespace zelm {

namespace {

// A plain apple silhouette in a unit square: body, top notch, bite and leaf.
QPainterPath appleMark()
{
    QPainterPath body;
    body.addEllipse(QPointF(0.35, 0.60), 0.33, 0.37);
    QPainterPath right;
    right.addEllipse(QPointF(0.57, 0.60), 0.33, 0.37);
    body = body.united(right);
    QPainterPath notch;
    notch.addEllipse(QPointF(0.46, 0.22), 0.09, 0.07);
    QPainterPath bite;
    bite.addEllipse(QPointF(0.98, 0.50), 0.17, 0.19);
    body = body.subtracted(notch).subtracted(bite);

    // The leaf is built around the origin so that the rotation turns it about its own centre; the
    // translation, though called first, applies to the points last.
    QPainterPath leaf;
    leaf.addEllipse(QPointF(0.0, 0.0), 0.13, 0.065);
    QTransform place;
    place.translate(0.56, 0.08);
    place.rotate(-50);
    return body.united(place.map(leaf));
}

} // namespace

MacWebSignInButton::MacWebSignInButton(ButtonType type, QWidget* parent)
    : MacWebSignInButton(type, Appearance::shared().isDark(), parent)
{
}

MacWebSignInButton::MacWebSignInButton(ButtonType type, bool darkAppearance, QWidget* parent)
    : QAbstractButton(parent)
    , m_type(type)
    , m_style(darkAppearance ? Style::white : Style::black)
{
    setObjectName(QStringLiteral("macWebSignInButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Painting reads title() rather than text(), so a later setText() would not change the drawn
    // wording.
    setText(title());
    setAccessibleName(title());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The action is looked up at click time, so one set after construction still runs, and an
    // empty one is skipped.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

QString MacWebSignInButton::title() const
{
    switch (m_type) {
    case ButtonType::signIn:
        return QStringLiteral("Sign in with Apple");
    case ButtonType::continue_:
        return QStringLiteral("Continue with Apple");
    case ButtonType::signUp:
        return QStringLiteral("Sign up with Apple");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

void MacWebSignInButton::setDarkAppearance(bool dark)
{
    const Style style = dark ? Style::white : Style::black;
    if (style == m_style)
        return;
    m_style = style;
    update();
}

void MacWebSignInButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    update();
    // Sent last and only on a real change, so receivers already see the new busy and enabled
    // state.
    Q_EMIT busyChanged(busy);
}

QSize MacWebSignInButton::sizeHint() const
{
    // With the fixed vertical policy a layout keeps the height at 44, while the width may shrink
    // to the minimum hint.
    return {260, 44};
}

QSize MacWebSignInButton::minimumSizeHint() const
{
    return {140, 30};
}

void MacWebSignInButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_busy ? kBusyOpacity : 1.0);

    const bool black = m_style == Style::black;
    const QColor background = black ? QColor(0, 0, 0) : QColor(255, 255, 255);
    const QColor foreground = black ? QColor(255, 255, 255) : QColor(0, 0, 0);

    const QRectF frame = QRectF(rect());
    const qreal radius = std::min(kCornerRadius, frame.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    painter.fillPath(shape, background);
    if (isDown()) {
        QColor pressed = foreground;
        pressed.setAlphaF(0.18f);
        painter.fillPath(shape, pressed);
    }
    if (hasFocus()) {
        QPen ring(palette().color(QPalette::Highlight), 2);
        painter.setPen(ring);
        // The 2-wide pen reaches 1 to each side of its line, so an inset of 1.5 keeps the ring
        // half a unit inside the frame.
        painter.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
    }

    // Wording and mark scale with the height; the font shrinks, then elides, to fit the width.
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    // At 260 by 44 the font starts at 19 pixels and the margin is 13.2, leaving 233.6 for mark,
    // gap and text.
    int pixelSize = std::max(10, qRound(frame.height() * 0.43));
    const qreal margin = std::max<qreal>(8, frame.height() * 0.3);
    QString text = title();
    qreal markSize = 0;
    qreal gap = 0;
    qreal textWidth = 0;
    while (true) {
        font.setPixelSize(pixelSize);
        markSize = pixelSize * 1.05;
        gap = pixelSize * 0.3;
        textWidth = QFontMetricsF(font).horizontalAdvance(text);
        if (markSize + gap + textWidth <= frame.width() - 2 * margin || pixelSize <= 10)
            break;
        --pixelSize;
    }
    const QFontMetricsF metrics(font);
    const qreal available = frame.width() - 2 * margin - markSize - gap;
    if (textWidth > available) {
        // A very narrow button can make the available width negative, hence the floor at 0.
        text = metrics.elidedText(text, Qt::ElideRight, std::max<qreal>(available, 0));
        textWidth = metrics.horizontalAdvance(text);
    }

    const qreal contentWidth = markSize + gap + textWidth;
    const qreal left = frame.left() + (frame.width() - contentWidth) / 2;
    // Centres the capitals rather than the whole line height, leaving equal space above and below
    // them.
    const qreal baseline = frame.top() + (frame.height() + metrics.capHeight()) / 2;

    QTransform toMark;
    toMark.translate(left, baseline - markSize * 0.95);
    toMark.scale(markSize * 0.82, markSize);
    painter.fillPath(toMark.map(appleMark()), foreground);

    painter.setFont(font);
    painter.setPen(foreground);
    painter.drawText(QPointF(left + markSize * 0.82 + gap, baseline), text);
}

} // namespace zelm
