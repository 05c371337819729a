/*
 * Lays out, paints and animates the pieces from which the onboarding screens are put together. A
 * parent calls layout() with a width; the block works out its height, stores its size and places
 * its children, and paint() and the hit shapes then work from that stored size, so layout() has to
 * come first. Colours are resolved while painting, from isDark(). Buttons turn mouse events into
 * clicked(), with subclasses supplying the shape and the look. The orb and the pixel text follow
 * the scene's animator and repaint on its frames, while riseIn() and popIn() attach a helper
 * object that animates an item from outside.
 */
#include "onboarding/onboarding_blocks.h"

#include "desktop/theme.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "platform/clock/clock.h"
#include "ui/animations.h"
#include "ui/animator.h"
#include "ui/blur.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/frame_ticker.h"
#include "ui/symbols.h"

#include <QCache>
#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>

#include <cmath>

namespace zelm {

namespace {

// Blur radii are given as the screens give them; the Gaussian's sigma is half of it.
constexpr qreal kBlockSigmaPerRadius = 0.5;

// The radius is held between 0 and half the shorter side, so callers may pass too much or, after
// an inset, less than nothing. A 100 by 20 rectangle with radius 17 gets 10 and becomes a capsule.
QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::max<qreal>(0, std::min({radius, rect.width() / 2, rect.height() / 2}));
    path.addRoundedRect(rect, r, r);
    return path;
}

// ---- entrances ----

class Entrance : public QObject {
public:
    enum class Kind { rise, pop };

    // A rise starts 16 points low and a pop at 0.72 of full size, both fully transparent. The
    // helper is a child of the item, so it needs no other owner and lives until the item is
    // destroyed.
    Entrance(QGraphicsObject* item, Animator& animator, Kind kind, double delay)
        : QObject(item)
        , m_item(item)
        , m_kind(kind)
        , m_opacity(animator, 0, [this](double v) { m_item->setOpacity(std::clamp(v, 0.0, 1.0)); })
        , m_motion(animator, kind == Kind::rise ? 16.0 : 0.72, [this](double v) { applyMotion(v); })
    {
        // The start values are applied by hand, so that the item is already hidden and displaced
        // while the delay runs.
        item->setOpacity(0);
        applyMotion(m_motion.value());
        const Spring spring = kind == Kind::rise ? Spring{0.6, 0.85} : Spring{0.65, 0.72};
        m_opacity.springTo(1, spring, delay);
        m_motion.springTo(kind == Kind::rise ? 0.0 : 1.0, spring, delay);
    }

private:
    void applyMotion(double v)
    {
        // The rise replaces the item's whole transform and leaves pos() alone, so a layout may
        // move the item in the middle of its entrance.
        if (m_kind == Kind::rise) {
            m_item->setTransform(QTransform::fromTranslate(0, v));
        } else {
            // Looked up at every step, because a layout during the pop can change the size and
            // with it the centre.
            m_item->setTransformOriginPoint(m_item->boundingRect().center());
            m_item->setScale(v);
        }
    }

    QGraphicsObject* m_item;
    Kind m_kind;
    AnimatedValue m_opacity;
    AnimatedValue m_motion;
};

// ---- cached shadows ----

QImage shadowImage(QSizeF size, qreal radius, qreal blurRadius, qreal dpr, const QColor& color)
{
    // The budget is 16,777,216 pixels, which at four bytes each is 64 MB of images.
    static QCache<QString, QImage> cache(64 * 1024 * 1024 / 4); // cost in pixels
    // Everything that shapes the picture has to be part of the key; an input left out would hand
    // one block the shadow of another.
    const QString key = QStringLiteral("%1x%2 r%3 b%4 @%5 %6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(blurRadius)
                            .arg(dpr)
                            .arg(color.rgba64().toArgb32(), 0, 16);
    if (QImage* hit = cache.object(key))
        return *hit;
    // In device pixels: a blur radius of 16 at a ratio of 2 gives 16 * 0.5 * 2 = 16.
    const qreal sigma = blurRadius * kBlockSigmaPerRadius * dpr;
    const int margin = Blur::margin(sigma);
    // The margin on each side leaves room for the blur to run out; without it the shadow would end
    // in a hard edge.
    QImage image(qCeil(size.width() * dpr) + 2 * margin, qCeil(size.height() * dpr) + 2 * margin,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedPath(QRectF(margin, margin, size.width() * dpr, size.height() * dpr), radius * dpr), color);
    }
    image = Blur::gaussian(image, sigma);
    // Set only after the painting, which works in device pixels: a ratio set earlier would make
    // QPainter scale those coordinates a second time. From here on the image draws at its size in
    // points.
    image.setDevicePixelRatio(dpr);
    // QCache owns the copy and deletes it at once if it costs more than the whole budget, so the
    // local image is returned instead of the cached one. The copy shares its pixels with the local
    // image.
    cache.insert(key, new QImage(image), int(std::min<qint64>(INT_MAX, qint64(image.width()) * image.height())));
    return image;
}

} // namespace

void riseIn(QGraphicsObject* item, Animator& animator, double delay)
{
    new Entrance(item, animator, Entrance::Kind::rise, delay);
}

void popIn(QGraphicsObject* item, Animator& animator, double delay)
{
    new Entrance(item, animator, Entrance::Kind::pop, delay);
}

// Tells how far a shadow reaches past its rectangle, for use in overhang(). The offset only ever
// adds: with (0, 8) the bottom grows by 8 while the top keeps the full spread, and with (0, -8) it
// is the other way round.
QMarginsF roundedShadowMargins(qreal blurRadius, QPointF offset)
{
    const qreal spread = Blur::margin(blurRadius * kBlockSigmaPerRadius);
    return QMarginsF(spread - std::min<qreal>(0, offset.x()), spread - std::min<qreal>(0, offset.y()),
                     spread + std::max<qreal>(0, offset.x()), spread + std::max<qreal>(0, offset.y()));
}

void paintRoundedShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, qreal blurRadius, QPointF offset,
                        const QColor& color)
{
    if (rect.isEmpty() || color.alpha() == 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = shadowImage(rect.size(), cornerRadius, blurRadius, dpr, color);
    // The margin has to be computed from the same sigma as in shadowImage() and then turned back
    // into points. If the two differed, the shadow would sit shifted against its rectangle.
    const qreal margin = Blur::margin(blurRadius * kBlockSigmaPerRadius * dpr) / dpr;
    painter.drawImage(rect.topLeft() + offset - QPointF(margin, margin), image);
}

void paintOnboardingGlassCard(QPainter& painter, const QRectF& rect, qreal cornerRadius, bool dark)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor shadow = withOpacity(adaptiveHexColor(dark, QStringLiteral("000000"), QStringLiteral("131311")), 0.1);
    // The shadow is a filled shape, not a ring, so it also lies beneath the card and shows through
    // the translucent fill drawn next.
    paintRoundedShadow(painter, rect, cornerRadius, 16, QPointF(0, 8), shadow);
    // A frosted fill: the warm backdrop shows through, lightened in light mode, dimmed in dark.
    const QColor fill = dark ? QColor(44, 41, 37, 140) : QColor(255, 255, 255, 158);
    painter.fillPath(roundedPath(rect, cornerRadius), fill);
    QLinearGradient border(rect.topLeft(), rect.bottomRight());
    border.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.65f));
    border.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.1f));
    QPen pen(QBrush(border), 1);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inside the outline: the card does not grow by half a line.
    painter.drawPath(roundedPath(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
    painter.restore();
}

// ---- OnboardingBlock ----

OnboardingBlock::OnboardingBlock(QGraphicsItem* parent)
    : QGraphicsObject(parent)
{
    // Plain blocks let clicks pass to whatever lies beneath them; OnboardingButton turns the left
    // button on again for itself.
    setAcceptedMouseButtons(Qt::NoButton);
}

// Gives the block its width and returns the height it took, which lets a parent stack blocks. A
// negative width counts as 0.
qreal OnboardingBlock::layout(qreal width)
{
    const QSizeF size(std::max<qreal>(0, width), heightForWidth(std::max<qreal>(0, width)));
    if (size != m_size) {
        // boundingRect() is built from m_size, so the scene has to be told before the size
        // changes; otherwise its index would keep the old bounds.
        prepareGeometryChange();
        m_size = size;
    }
    // Runs even when the size is unchanged, since a child's content may have changed without
    // altering the total. It comes after m_size is stored because the children are placed from
    // size().
    layoutChildren();
    update();
    return size.height();
}

QRectF OnboardingBlock::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size).marginsAdded(overhang());
}

bool OnboardingBlock::isDark() const
{
    return OnboardingScene::isDark(this);
}

void OnboardingBlock::redraw(const QRectF& rect)
{
    if (OnboardingScene* scene = OnboardingScene::of(this))
        scene->redraw(this, rect);
    else
        update(rect);
}

// ---- OnboardingText ----

OnboardingText::OnboardingText(const QString& text, const QFont& font, const AdaptiveColor& color,
                               Qt::Alignment alignment, qreal lineSpacing, QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
    , m_alignment(alignment)
    , m_lineSpacing(lineSpacing)
{
    // Text is the costliest thing to draw and rarely changes: keep it as a picture.
    setCacheMode(DeviceCoordinateCache);
}

// Drops the cached lines and repaints, but does not change the block's size. If the new text wraps
// differently, a parent has to run the layout again.
void OnboardingText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_layout.reset();
    m_layoutWidth = -1;
    update();
}

void OnboardingText::setColorOpacity(qreal opacity)
{
    m_colorOpacity = opacity;
    update();
}

// Breaks the text into lines for one width and keeps the result, so that measuring and then
// painting at the same width share the work. Asking for another width replaces it, and the
// returned reference then no longer holds.
const QTextLayout& OnboardingText::textLayout(qreal width) const
{
    if (m_layout && width == m_layoutWidth)
        return *m_layout;
    m_layoutWidth = width;
    QString text = m_text;
    // QTextLayout works on a single paragraph and breaks lines at this separator, not at a newline
    // character.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_layout = std::make_unique<QTextLayout>(text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    qreal y = 0;
    bool first = true;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        // The width has to be set before the line is measured, since its natural width and height
        // depend on the text that fits into it.
        line.setLineWidth(width);
        if (!first)
            y += m_lineSpacing;
        first = false;
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width - line.naturalTextWidth()) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width - line.naturalTextWidth();
        line.setPosition(QPointF(x, y));
        y += line.height();
    }
    m_layout->endLayout();
    m_layoutHeight = std::ceil(y);
    return *m_layout;
}

qreal OnboardingText::heightForWidth(qreal width) const
{
    textLayout(width);
    return m_layoutHeight;
}

// The width at which only the text's own line breaks apply. The extra point keeps rounding from
// wrapping the longest line: 82.3 asks for 84, or for the offered width if that is smaller.
qreal OnboardingText::preferredWidth(qreal offered) const
{
    const QFontMetricsF metrics(m_font);
    qreal widest = 0;
    for (const QString& line : m_text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return std::min(offered, std::ceil(widest) + 1);
}

// Uses the width from the last layout(), so the answer holds only after the block has been laid
// out.
qreal OnboardingText::firstBaseline() const
{
    const QTextLayout& layout = textLayout(size().width());
    return layout.lineCount() > 0 ? layout.lineAt(0).y() + layout.lineAt(0).ascent() : 0;
}

void OnboardingText::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QTextLayout& layout = textLayout(size().width());
    // The colour is looked up at each paint, so a switch between light and dark needs a repaint
    // but no new line layout.
    painter->setPen(withOpacity(m_color.resolved(isDark()), m_colorOpacity));
    layout.draw(painter, QPointF(0, 0));
}

// ---- OnboardingSymbol ----

OnboardingSymbol::OnboardingSymbol(const QString& name, qreal pointSize, const AdaptiveColor& color, QSizeF box,
                                   QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_glyph(Symbols::text(name))
    , m_pointSize(pointSize)
    , m_color(color)
    , m_box(box.isEmpty() ? QSizeF(std::ceil(pointSize * 1.2), std::ceil(pointSize * 1.2)) : box)
{
}

// The box comes from the constructor; when none is given it is a square of 1.2 times the point
// size, rounded up, so a 19-point symbol gets 23 by 23.
qreal OnboardingSymbol::heightForWidth(qreal) const
{
    return m_box.height();
}

qreal OnboardingSymbol::preferredWidth(qreal) const
{
    return m_box.width();
}

void OnboardingSymbol::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setFont(Fonts::symbol(m_pointSize));
    painter->setPen(m_color.resolved(isDark()));
    painter->drawText(QRectF(QPointF(0, 0), size()), Qt::AlignCenter, m_glyph);
}

// ---- OnboardingButton ----

OnboardingButton::OnboardingButton(QGraphicsItem* parent)
    : OnboardingBlock(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setCursor(Qt::PointingHandCursor);
}

// Leaves out the overhang. The default shape is the bounding rectangle, which would let a shadow
// take clicks.
QPainterPath OnboardingButton::shape() const
{
    QPainterPath path;
    path.addRect(QRectF(QPointF(0, 0), size()));
    return path;
}

// Under a clipping ancestor only the part of shape() that is still showing counts, so a button
// scrolled partly out of view cannot be hit through whatever covers the rest. Tests by bounding
// rectangle, and buttons that are not clipped, keep Qt's own handling.
bool OnboardingButton::collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode) const
{
    if (!isClipped() || (mode != Qt::IntersectsItemShape && mode != Qt::ContainsItemShape))
        return OnboardingBlock::collidesWithPath(path, mode);
    const QPainterPath area = clipPath().intersected(shape());
    return mode == Qt::ContainsItemShape ? path.contains(area) : path.intersects(area);
}

void OnboardingButton::click()
{
    if (isEnabled())
        Q_EMIT clicked();
}

// Calls the hook only on a real change, so the stream of mouse moves during a drag does not
// restart the press animation each time.
void OnboardingButton::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    pressedChanged();
}

void OnboardingButton::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    m_hovered = true;
    update();
}

void OnboardingButton::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    m_hovered = false;
    update();
}

void OnboardingButton::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The event stays accepted, which makes this item the mouse grabber. The base handler is left
    // out because it ignores presses on items that can be neither moved nor selected, and the move
    // and release would then never arrive.
    setPressed(true);
}

void OnboardingButton::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // Dragging off the button lets it up and dragging back presses it again, so the look always
    // tells whether a release would count.
    setPressed(shape().contains(event->pos()));
}

void OnboardingButton::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // Read before setPressed(false), which clears m_pressed. The signal goes out last, when the
    // button's state is settled, because a slot may hide the button or leave the step.
    const bool inside = m_pressed && shape().contains(event->pos());
    setPressed(false);
    if (inside && event->button() == Qt::LeftButton)
        Q_EMIT clicked();
}

QVariant OnboardingButton::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // A button that is hidden or disabled while held down must not come back looking pressed, and
    // a release that still arrives then emits nothing.
    if (change == ItemEnabledHasChanged || change == ItemVisibleHasChanged) {
        setPressed(false);
        update();
    }
    return OnboardingBlock::itemChange(change, value);
}

// ---- OnboardingPrimaryButton ----

OnboardingPrimaryButton::OnboardingPrimaryButton(const QString& label, Animator& animator, QGraphicsItem* parent)
    : OnboardingButton(parent)
    , m_label(label)
    , m_scale(std::make_unique<AnimatedValue>(animator, 1.0, [this](double) { update(); }))
{
}

OnboardingPrimaryButton::~OnboardingPrimaryButton() = default;

// The button's rectangle does not depend on its label, so a repaint is enough.
void OnboardingPrimaryButton::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    update();
}

QRectF OnboardingPrimaryButton::buttonRect() const
{
    const qreal width = std::min(kMaxWidth, size().width());
    return QRectF((size().width() - width) / 2, 0, width, kHeight);
}

qreal OnboardingPrimaryButton::pressScale() const
{
    return m_scale->value();
}

// Built from the unscaled rectangle: if the hit area shrank with the press, a pointer resting on
// the edge could fall outside and make the button flicker.
QPainterPath OnboardingPrimaryButton::shape() const
{
    return roundedPath(buttonRect(), 17);
}

// Has to match the blur and offset that paint() gives the shadow. Smaller margins would cut the
// shadow off or leave traces of it behind.
QMarginsF OnboardingPrimaryButton::overhang() const
{
    return roundedShadowMargins(12, QPointF(0, 6));
}

void OnboardingPrimaryButton::pressedChanged()
{
    m_scale->springTo(isPressed() ? 0.97 : 1.0, Spring{0.3, 0.7});
}

void OnboardingPrimaryButton::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool dark = isDark();
    const bool enabled = isEnabled();
    const QRectF rect = buttonRect();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre = rect.center();
    // Moving the centre to the origin, scaling and moving back shrinks the button towards its
    // middle instead of its top left corner.
    painter->translate(centre);
    painter->scale(m_scale->value(), m_scale->value());
    painter->translate(-centre);
    // Multiplied into the opacity the painter already carries, so a disabled button still fades
    // with its parents: halfway through an entrance it draws at 0.5 * 0.45 = 0.225.
    painter->setOpacity(painter->opacity() * (enabled ? 1.0 : 0.45));
    if (enabled)
        paintRoundedShadow(*painter, rect, 17, 12, QPointF(0, 6), withOpacity(Theme::accent().resolved(dark), 0.35));
    const QPainterPath path = roundedPath(rect, 17);
    painter->fillPath(path, Theme::accentGradient().resolved(rect, dark));
    if (enabled && isHovered())
        painter->fillPath(path, QColor(255, 255, 255, isPressed() ? 10 : 22));
    painter->setPen(Qt::white);
    painter->setFont(Fonts::text(16, QFont::DemiBold));
    painter->drawText(rect, Qt::AlignCenter, m_label);
    painter->restore();
}

// ---- OnboardingSecondaryButton ----

OnboardingSecondaryButton::OnboardingSecondaryButton(const QString& label, QGraphicsItem* parent)
    : OnboardingButton(parent)
    , m_label(label)
{
}

qreal OnboardingSecondaryButton::preferredWidth(qreal offered) const
{
    const QFontMetricsF metrics(Fonts::text(14, QFont::Medium));
    return std::min(offered, std::ceil(metrics.horizontalAdvance(m_label)) + 2);
}

void OnboardingSecondaryButton::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QColor color = OnboardingPalette::inkSecondary().resolved(isDark());
    if (isHovered() && !isPressed())
        color = OnboardingPalette::ink().resolved(isDark());
    painter->setOpacity(painter->opacity() * (isPressed() ? 0.5 : 1.0));
    painter->setPen(color);
    painter->setFont(Fonts::text(14, QFont::Medium));
    painter->drawText(QRectF(QPointF(0, 0), size()), Qt::AlignCenter, m_label);
}

// ---- OnboardingCircleButton ----

OnboardingCircleButton::OnboardingCircleButton(const QString& symbol, qreal pointSize, QGraphicsItem* parent)
    : OnboardingButton(parent)
    , m_glyph(Symbols::text(symbol))
    , m_pointSize(pointSize)
{
}

// The circle is fixed at 36 points in the top left corner, here and in paint(), whatever width the
// layout hands out.
QPainterPath OnboardingCircleButton::shape() const
{
    QPainterPath path;
    path.addEllipse(QRectF(0, 0, 36, 36));
    return path;
}

void OnboardingCircleButton::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool dark = isDark();
    const QRectF circle(0, 0, 36, 36);
    painter->setRenderHint(QPainter::Antialiasing);
    // A thin frosted disc: the backdrop shows through.
    QColor fill = dark ? QColor(60, 56, 51, 110) : QColor(255, 255, 255, 120);
    // In light mode the alpha goes from 120 to 180 under the pointer and falls back to 140 while
    // pressed; in dark mode the steps are 110, 170 and 130.
    if (isHovered())
        fill.setAlpha(fill.alpha() + (isPressed() ? 20 : 60));
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(circle);
    painter->setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.4f), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->setPen(withOpacity(OnboardingPalette::ink().resolved(dark), 0.75));
    painter->setFont(Fonts::symbol(m_pointSize * 1.3));
    painter->drawText(circle, Qt::AlignCenter, m_glyph);
}

// ---- OnboardingHeader ----

OnboardingHeader::OnboardingHeader(const QString& title, const std::optional<QString>& subtitle, Animator& animator,
                                   QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_title(new OnboardingText(title, Fonts::text(30, QFont::Bold), OnboardingPalette::ink(), Qt::AlignHCenter, 3,
                                 this))
{
    m_title->setObjectName(QStringLiteral("headerTitle"));
    riseIn(m_title, animator, 0.05);
    // Only a missing subtitle is left out; an empty string still creates the block and adds the
    // gap of 12.
    if (subtitle) {
        m_subtitle = new OnboardingText(*subtitle, Fonts::text(15), OnboardingPalette::inkSecondary(),
                                        Qt::AlignHCenter, 3, this);
        m_subtitle->setObjectName(QStringLiteral("headerSubtitle"));
        riseIn(m_subtitle, animator, 0.15);
    }
}

// Has to add up the same parts as layoutChildren(): a title 36 high and a subtitle 40 high make 36
// + 12 + 40 = 88.
qreal OnboardingHeader::heightForWidth(qreal width) const
{
    qreal h = m_title->heightForWidth(width);
    if (m_subtitle)
        h += 12 + m_subtitle->heightForWidth(width);
    return h;
}

void OnboardingHeader::layoutChildren()
{
    const qreal width = size().width();
    const qreal titleHeight = m_title->layout(width);
    m_title->setPos(0, 0);
    if (m_subtitle) {
        m_subtitle->layout(width);
        m_subtitle->setPos(0, titleHeight + 12);
    }
}

// ---- OnboardingStatusChip ----

namespace {
// Measuring and painting share this font; with two different ones the text would no longer fit its
// capsule.
QFont chipFont()
{
    return Fonts::text(13, QFont::DemiBold);
}
} // namespace

OnboardingStatusChip::OnboardingStatusChip(const QString& icon, const QString& text, QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_glyph(Symbols::text(icon))
    , m_text(text)
{
}

// Only repaints. The preferred width follows the text, so the caller also has to lay the chip's
// parent out again, as the account step does with relayout().
void OnboardingStatusChip::setText(const QString& text)
{
    m_text = text;
    update();
}

qreal OnboardingStatusChip::heightForWidth(qreal) const
{
    return std::ceil(QFontMetricsF(chipFont()).height()) + 16;
}

qreal OnboardingStatusChip::preferredWidth(qreal offered) const
{
    const qreal textWidth = QFontMetricsF(chipFont()).horizontalAdvance(m_text);
    // Padding, icon, gap, text and padding: 49 points besides the text, so a text 100.2 wide asks
    // for 150. The offsets 35 and 49 in paint() come from the same sum and have to change along
    // with it.
    return std::min(offered, std::ceil(14 + 14 + 7 + textWidth + 14));
}

void OnboardingStatusChip::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QColor success = Theme::success();
    // Worked out again from the current size, so a block wider than its text shows a capsule that
    // hugs the text in the middle.
    const qreal width = preferredWidth(size().width());
    const QRectF chip((size().width() - width) / 2, 0, width, size().height());
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath capsule = roundedPath(chip, chip.height() / 2);
    painter->fillPath(capsule, withOpacity(success, 0.14));
    painter->setPen(QPen(withOpacity(success, 0.35), 1));
    painter->drawPath(roundedPath(chip.adjusted(0.5, 0.5, -0.5, -0.5), chip.height() / 2 - 0.5));
    painter->setPen(success);
    painter->setFont(Fonts::symbol(14));
    painter->drawText(QRectF(chip.left() + 14, chip.top(), 14, chip.height()), Qt::AlignCenter, m_glyph);
    painter->setFont(chipFont());
    painter->drawText(QRectF(chip.left() + 35, chip.top(), chip.width() - 49, chip.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// ---- OnboardingBenefitRow ----

namespace {
constexpr qreal kRowPadding = 16;
constexpr qreal kRowIcon = 40;
constexpr qreal kBlockRowSpacing = 14;
constexpr qreal kBlockRowRadius = 22;
} // namespace

OnboardingBenefitRow::OnboardingBenefitRow(const QString& icon, const QString& title, const QString& body,
                                           QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_title(new OnboardingText(title, Fonts::text(14, QFont::DemiBold), OnboardingPalette::ink(), Qt::AlignLeft, 0,
                                 this))
    , m_body(new OnboardingText(body, Fonts::text(13), OnboardingPalette::inkSecondary(), Qt::AlignLeft, 2, this))
    , m_glyph(Symbols::text(icon))
{
}

// The texts get what the padding, icon and gap leave over: 344 - 32 - 40 - 14 = 258. The icon sets
// the least height, so texts 30 high give a row of 72 and texts 54 high one of 86.
// layoutChildren() repeats the same arithmetic and has to stay in step.
qreal OnboardingBenefitRow::heightForWidth(qreal width) const
{
    const qreal textWidth = std::max<qreal>(0, width - 2 * kRowPadding - kRowIcon - kBlockRowSpacing);
    const qreal texts = m_title->heightForWidth(textWidth) + 3 + m_body->heightForWidth(textWidth);
    return 2 * kRowPadding + std::max(kRowIcon, texts);
}

void OnboardingBenefitRow::layoutChildren()
{
    const qreal textWidth = std::max<qreal>(0, size().width() - 2 * kRowPadding - kRowIcon - kBlockRowSpacing);
    const qreal x = kRowPadding + kRowIcon + kBlockRowSpacing;
    const qreal titleHeight = m_title->layout(textWidth);
    m_title->setPos(x, kRowPadding);
    m_body->layout(textWidth);
    m_body->setPos(x, kRowPadding + titleHeight + 3);
}

// These are the blur and offset used by paintOnboardingGlassCard(); a change there has to be made
// here too.
QMarginsF OnboardingBenefitRow::overhang() const
{
    return roundedShadowMargins(16, QPointF(0, 8));
}

void OnboardingBenefitRow::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool dark = isDark();
    paintOnboardingGlassCard(*painter, QRectF(QPointF(0, 0), size()), kBlockRowRadius, dark);
    painter->setRenderHint(QPainter::Antialiasing);
    // Aligned with the top of the title, so in a tall row the icon does not move to the middle.
    const QRectF disc(kRowPadding, kRowPadding, kRowIcon, kRowIcon);
    const QColor accent = Theme::accent().resolved(dark);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(accent, 0.12));
    painter->drawEllipse(disc);
    painter->setPen(accent);
    painter->setFont(Fonts::symbol(19));
    painter->drawText(disc, Qt::AlignCenter, m_glyph);
}

// ---- OnboardingOrb ----

OnboardingOrb::OnboardingOrb(qreal side, QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_side(side)
{
}

OnboardingOrb::~OnboardingOrb()
{
    // Takes back the request for continuous frames that was made under this pointer, so that none
    // remains for an orb that is gone.
    if (m_animator)
        m_animator->setContinuous(this, false);
}

OrbColors OnboardingOrb::warmColors()
{
    return {QColor::fromRgbF(0.96f, 0.80f, 0.65f), QColor::fromRgbF(0.94f, 0.72f, 0.55f),
            QColor::fromRgbF(0.97f, 0.82f, 0.72f), QColor::fromRgbF(0.99f, 0.96f, 0.91f),
            QColor::fromRgbF(0.76f, 0.42f, 0.24f)};
}

void OnboardingOrb::setAudioLevel(float level)
{
    if (level == m_level)
        return;
    // updateTicking() only cares whether the level is above 0. Going from 0 to 0.2 changes the
    // request for frames; going from 0.2 to 0.5 just repaints. m_level is stored first because
    // updateTicking() reads it.
    const bool live = (m_level > 0) != (level > 0);
    m_level = level;
    if (live)
        updateTicking();
    update();
}

QMarginsF OnboardingOrb::overhang() const
{
    // The halo blobs reach well past the sphere's square.
    const qreal m = 0.6 * m_side;
    return QMarginsF(m, m, m, m);
}

QRectF OnboardingOrb::orbFrame() const
{
    return QRectF((size().width() - m_side) / 2, 0, m_side, m_side);
}

QRegion OnboardingOrb::paintedRegion(double time) const
{
    static const OrbColors colors = warmColors();
    // In the item's points; a point round each part covers the rounding of any scale the view
    // draws at.
    QRegion painted;
    for (const QRect& part : ZelmSiriOrb::paintedRegion(orbFrame(), time, m_level, colors, 1))
        painted += part.adjusted(-1, -1, 1, 1);
    return painted;
}

double OnboardingOrb::now() const
{
    const OnboardingScene* scene = OnboardingScene::of(this);
    return FrameTicker::referenceSeconds(scene ? scene->clock() : Clock::system());
}

void OnboardingOrb::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const double current = now();
    // A frame's time stands for the paints of that frame, however many parts they come in.
    const double t = m_frameTime && std::abs(*m_frameTime - current) < 0.1 ? *m_frameTime : current;
    static const OrbColors colors = warmColors();
    ZelmSiriOrb::paint(*painter, orbFrame(), t, m_level, colors);
    // Remembers which parts now show the orb, for the next frame to clear. With a frame at 12.00,
    // a paint at 12.03 draws the orb as of 12.00 and reuses the region computed for it; one at
    // 12.15 draws its own time and has to compute the region.
    m_painted = m_frameTime && t == *m_frameTime ? m_next : paintedRegion(t);
}

QVariant OnboardingOrb::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Both notices arrive after the change, so updateTicking() already sees the new scene and the
    // new visibility.
    if (change == ItemVisibleHasChanged || change == ItemSceneHasChanged)
        updateTicking();
    return OnboardingBlock::itemChange(change, value);
}

// Brings the frame connection in line with the scene the orb is in now, and may be called at any
// time. A new scene means leaving the old animator and joining the new one, no scene means only
// leaving, and with the same animator just the request for frames is renewed, without a second
// connection.
void OnboardingOrb::updateTicking()
{
    OnboardingScene* scene = OnboardingScene::of(this);
    Animator* animator = scene ? &scene->animator() : nullptr;
    if (m_animator && m_animator != animator) {
        m_animator->setContinuous(this, false);
        disconnect(m_frame);
    }
    if (animator && animator != m_animator)
        m_frame = connect(animator, &Animator::frame, this, [this] {
            m_frameTime = now();
            m_next = paintedRegion(*m_frameTime);
            // Repaints the old and the new region together: the new one alone would leave behind
            // pixels the orb has moved away from.
            for (const QRect& part : m_painted | m_next)
                redraw(part);
        });
    m_animator = animator;
    if (animator) // at rest the orb is decoration; following a voice it takes every frame
        animator->setContinuous(this, isVisible() && Animations::enabled(), m_level > 0);
}

// ---- OnboardingPixelText ----

OnboardingPixelText::OnboardingPixelText(const QString& text, const AdaptiveColor& color, qreal height,
                                         QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_grid(PixelText::rasterize(text))
    , m_dots(m_grid)
    , m_color(color)
    , m_height(height)
{
}

OnboardingPixelText::~OnboardingPixelText()
{
    if (m_animator)
        m_animator->setContinuous(this, false);
}

qreal OnboardingPixelText::preferredWidth(qreal offered) const
{
    // At least one row, so an empty grid does not divide by zero. Otherwise the width follows the
    // grid's proportions: 40 columns by 7 rows at a height of 28 ask for 160.
    const int rows = std::max(1, m_grid.rows());
    return std::min(offered, std::ceil(m_height * m_grid.cols() / rows));
}

void OnboardingPixelText::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_grid.isEmpty())
        return;
    const OnboardingScene* scene = OnboardingScene::of(this);
    const double t = FrameTicker::referenceSeconds(scene ? scene->clock() : Clock::system());
    const QRectF box(QPointF(0, 0), size());
    PixelText::paint(*painter, PixelText::fittedRect(box, m_grid), m_dots, m_color.resolved(isDark()), 1.0, t, m_shimmer);
}

void OnboardingPixelText::setShimmer(PixelShimmer shimmer)
{
    m_shimmer = shimmer;
    update();
}

QVariant OnboardingPixelText::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemVisibleHasChanged || change == ItemSceneHasChanged)
        updateTicking();
    return OnboardingBlock::itemChange(change, value);
}

void OnboardingPixelText::updateTicking()
{
    OnboardingScene* scene = OnboardingScene::of(this);
    Animator* animator = scene ? &scene->animator() : nullptr;
    // As with the orb, the old animator is left first; otherwise the text would go on repainting
    // to the frames of a scene it is no longer in.
    if (m_animator && m_animator != animator) {
        m_animator->setContinuous(this, false);
        disconnect(m_frame);
    }
    if (animator && animator != m_animator) {
        m_frame = connect(animator, &Animator::frame, this, [this] {
            // The dots shimmer at 30 frames a second, whatever moves around them.
            const OnboardingScene* s = OnboardingScene::of(this);
            if (!s)
                return;
            // Turns the time into a whole frame number, and only a new number repaints. At 30 a
            // second, 10.00 and 10.02 both give 300 and draw once; 10.04 gives 301 and draws
            // again.
            const double t = std::floor(FrameTicker::referenceSeconds(s->clock()) * PixelText::kFramesPerSecond);
            if (t != m_lastTime) {
                m_lastTime = t;
                redraw();
            }
        });
    }
    m_animator = animator;
    // Hidden text, or text shown with animations turned off, asks for no continuous frames.
    if (animator)
        animator->setContinuous(this, isVisible() && Animations::enabled());
}

} // namespace zelm
