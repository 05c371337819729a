/*
 * Draws stars that are computed afresh from index and time, so the only state that changes between
 * frames is the last time step drawn. The animator's frame signal asks for a repaint when a new
 * step of 1/30 second begins, and paint() rounds the clock to the same steps. Changes of scene or
 * visibility decide whether the animator is kept running for this field.
 */
#include "onboarding/twinkle_field.h"

#include "desktop/theme.h"
#include "onboarding/onboarding_scene.h"
#include "platform/clock/clock.h"
#include "ui/animations.h"
#include "ui/animator.h"
#include "ui/frame_ticker.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace zelm {

namespace {
constexpr double kTau = 2 * std::numbers::pi;

// Rounds down rather than towards zero, so negative sines also land between 0 and 1: -0.25 gives
// 0.75.
double fract(double x)
{
    return x - std::floor(x);
}
} // namespace

// A negative count becomes 0. The clock is held by plain pointer and must outlive the field, while
// the animator may go first.
TwinkleField::TwinkleField(int count, QSizeF size, Animator& animator, const Clock& clock, QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , m_count(std::max(0, count))
    , m_size(size)
    , m_animator(&animator)
    , m_clock(&clock)
{
    // Clicks pass through to whatever lies below.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    m_frame = connect(&animator, &Animator::frame, this, [this] {
        // Drawn at most 30 times a second, whatever the frame rate of the things around it.
        const double t = std::floor(FrameTicker::referenceSeconds(*m_clock) * kFramesPerSecond);
        // With frames at 120 a second, about four share one step and only the first asks for a
        // repaint.
        if (t != m_lastTime) {
            m_lastTime = t;
            if (auto* scene = OnboardingScene::of(this))
                scene->redraw(this);
            else
                update();
        }
    });
}

TwinkleField::~TwinkleField()
{
    if (m_animator)
        m_animator->setContinuous(this, false);
}

// Each channel gives a star one independent trait, such as its radius or direction. The same pair
// always gives the same number, which keeps a star's traits steady from frame to frame.
double TwinkleField::hash(int index, int channel)
{
    return fract(std::sin(127.1 * double(index) + 311.7 * double(channel)) * 43758.5453);
}

std::optional<TwinkleField::Star> TwinkleField::star(int index, double time, QSizeF size)
{
    // Each star twinkles 0.25 to 0.75 times a second, so a cycle lasts from 4 down to about 1.3
    // seconds, and it is dark for a little over half of it.
    const double tw = std::sin(kTau * (hash(index, 5) + (0.25 + 0.5 * hash(index, 11)) * time));
    if (!(tw > 0.05))
        return std::nullopt;
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    const double radius = std::min(size.width(), size.height()) / 2;
    const double spin = 0.08 * time;
    // In a field of 100 by 60 the radius is 30, so orbits lie between 16.5 and 29.1 from the
    // centre.
    const double r = (0.55 + 0.42 * hash(index, 7)) * radius;
    const double start = kTau * hash(index, 3);
    const double theta = hash(index, 17) > 0.5 ? start + spin : start - spin;
    static const QColor kWhite(Qt::white);
    const QColor* colors[] = {&Theme::warmLight(), &Theme::warm(), &kWhite, &Theme::warmDeep()};
    Star star;
    star.centre = QPointF(cx + r * std::cos(theta), cy + r * std::sin(theta));
    // Size and opacity follow the twinkle together: a star appears tiny at about 0.48 opacity and
    // peaks with arms of 3 to 7 at full opacity.
    star.arm = (3 + 4 * hash(index, 13)) * tw;
    star.opacity = 0.45 + 0.55 * tw;
    star.color = *colors[index % 4];
    return star;
}

void TwinkleField::draw(QPainter& painter, double time, QSizeF size, int count)
{
    if (count <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const std::optional<Star> s = star(i, time, size);
        if (!s)
            continue;
        const QPointF c = s->centre;
        const double a = s->arm;
        // Four curves bowing in towards the centre: a four-pointed star.
        QPainterPath path;
        path.moveTo(c.x(), c.y() - a);
        path.quadTo(c, QPointF(c.x() + a, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() + a));
        path.quadTo(c, QPointF(c.x() - a, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() - a));
        path.closeSubpath();
        QColor color = s->color;
        color.setAlphaF(float(s->opacity));
        painter.fillPath(path, color);
    }
    painter.restore();
}

QRectF TwinkleField::boundingRect() const
{
    // Arms are at most 7 points and orbits reach 97 % of the half side: the field's own square
    // holds every star.
    return QRectF(QPointF(0, 0), m_size);
}

void TwinkleField::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Rounded as in the frame handler, so a repaint for another reason within the same step gives
    // the same picture.
    const double now = FrameTicker::referenceSeconds(*m_clock);
    draw(*painter, std::floor(now * kFramesPerSecond) / kFramesPerSecond, m_size, m_count);
}

QVariant TwinkleField::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemVisibleHasChanged || change == ItemSceneHasChanged)
        updateTicking();
    return QGraphicsObject::itemChange(change, value);
}

// Continuous frames are requested only while there is something to animate, so a hidden or empty
// field does not keep the animator busy.
void TwinkleField::updateTicking()
{
    if (m_animator)
        m_animator->setContinuous(this, scene() && isVisible() && m_count > 0 && Animations::enabled());
}

} // namespace zelm
