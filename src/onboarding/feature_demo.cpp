/*
 * Draws wording that cross-fades in place and runs the part that feature demonstrations share: the
 * key with its status line, and the script that plays while the item is in a scene. A new face
 * restarts one fade value at 0, and each paint reads that value to weigh the previous face against
 * the current one. Wrapped lines are kept in a small cache that measuring and painting both use.
 * Entering or leaving a scene starts or stops the script, until leave() rules out any further
 * start.
 */
#include "onboarding/feature_demo.h"

#include "ui/color.h"
#include "onboarding/key_cap.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "ui/fonts.h"
#include "ui/symbols.h"
#include "ui/text_lines.h"

#include <QPainter>

#include <cmath>

namespace zelm {

namespace demo {

QFont symbolFont(qreal pointSize)
{
    // A caller asking for 16 gets the icon font at 20, and 17 gives 21.25.
    return Fonts::symbol(pointSize * 1.25);
}

// Leaves its font and pen set on the painter, so a caller that draws more afterwards sets its own
// or wraps the call in save() and restore().
void paintSymbol(QPainter& painter, const QRectF& box, const QString& name, qreal pointSize, const QColor& color)
{
    painter.setFont(symbolFont(pointSize));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, Symbols::text(name));
}

} // namespace demo

// ---- CrossFadeText ----

CrossFadeText::CrossFadeText(const Face& face, Animator& animator, Qt::Alignment alignment, int maxLines,
                             QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_face(face)
    , m_previous(face)
    , m_alignment(alignment)
    , m_maxLines(maxLines)
    , m_fade(std::make_unique<AnimatedValue>(animator, 1, [this](double) { redraw(); }))
{
}

CrossFadeText::~CrossFadeText() = default;

void CrossFadeText::setFace(const Face& face, const DemoAnimation& animation)
{
    // Setting the face already shown does nothing, so a repeated call neither restarts the fade
    // nor loses the previous face.
    if (face == m_face)
        return;
    // Cut short part way, the old wording leaves from what is on screen: the nearer one.
    m_previous = m_fade->value() >= 0.5 ? m_face : m_previous;
    // Going from "Save" to "Saved" counts as appending, so the old word stays at full strength
    // underneath. Every string starts with the empty one, hence the first test. Font, colour and
    // opacity must match too, or the old face would not blend into the new one drawn over it.
    m_appending = !m_previous.text.isEmpty() && face.text.startsWith(m_previous.text)
        && face.font == m_previous.font && face.color == m_previous.color && face.opacity == m_previous.opacity;
    // Replaced only now, because choosing the previous face above still needs the outgoing one.
    m_face = face;
    // The fade starts over from 0 even if one was under way; without this a finished fade would
    // already stand at 1 and the new face would appear at once.
    m_fade->set(0);
    animation.apply(*m_fade, 1);
    redraw();
}

void CrossFadeText::setText(const QString& text, const DemoAnimation& animation)
{
    // Copies the current face, so font, colour and opacity carry over and only the wording
    // changes.
    Face face = m_face;
    face.text = text;
    setFace(face, animation);
}

QStringList CrossFadeText::linesOf(const Face& face, qreal width) const
{
    // Returning early also keeps an empty text from being looked up among the unused cache slots,
    // whose text is empty as well.
    if (face.text.isEmpty())
        return {};
    for (const Wrapped& w : m_wrapped) {
        if (w.width == width && w.text == face.text && w.font == face.font)
            return w.lines;
    }
    // Slots are refilled in turn, so a fifth distinct wrapping replaces the first. A fade needs
    // two at once, one for each face. The line limit is not part of the key because it stays the
    // same for the life of the object.
    Wrapped& slot = m_wrapped[m_nextWrapped];
    m_nextWrapped = (m_nextWrapped + 1) % m_wrapped.size();
    slot = {face.text, face.font, width, wrappedLines(face.text, face.font, width, m_maxLines)};
    return slot.lines;
}

QStringList CrossFadeText::lines() const
{
    return linesOf(m_face, size().width());
}

qreal CrossFadeText::heightForWidth(qreal width) const
{
    // Empty text still takes the height of one line, so clearing the wording does not collapse the
    // layout around it. Three lines of 15.2 give 45.6, rounded up to 46.
    const int count = std::max<qsizetype>(1, linesOf(m_face, width).size());
    return std::ceil(count * QFontMetricsF(m_face.font).height());
}

qreal CrossFadeText::preferredWidth(qreal offered) const
{
    const QFontMetricsF metrics(m_face.font);
    // Measures the text unwrapped and leaves a unit to spare, so that rounding does not force a
    // wrap: an advance of 80.3 asks for 82, or for what is offered if that is less.
    return std::min(offered, std::ceil(metrics.horizontalAdvance(m_face.text)) + 1);
}

void CrossFadeText::paintFace(QPainter& painter, const Face& face, qreal opacity) const
{
    if (opacity <= 0 || face.text.isEmpty())
        return;
    const QFontMetricsF metrics(face.font);
    painter.setFont(face.font);
    // The face's own opacity and the fade multiply: 0.5 at a fade of 0.4 draws at 0.2.
    painter.setPen(withOpacity(face.color.resolved(isDark()), face.opacity * opacity));
    const qreal width = size().width();
    // drawText() at a point takes the baseline, so the first line starts one ascent below the top
    // edge.
    qreal y = metrics.ascent();
    for (const QString& line : linesOf(face, width)) {
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width - metrics.horizontalAdvance(line)) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width - metrics.horizontalAdvance(line);
        painter.drawText(QPointF(x, y), line);
        y += metrics.height();
    }
}

void CrossFadeText::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // An animation may run past its ends, and opacities must stay within 0 to 1. At 0.25 the old
    // face draws at 0.75, or at 1 when appending, and the new one at 0.25 over it.
    const qreal p = std::clamp(m_fade->value(), 0.0, 1.0);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (p < 1)
        paintFace(*painter, m_previous, m_appending ? 1.0 : 1 - p);
    paintFace(*painter, m_face, p);
}

// ---- FeatureDemo ----

FeatureDemo::FeatureDemo(OnboardingScene& scene, const QString& keyLabel, const QString& status)
    : OnboardingBlock(nullptr)
    , m_scene(&scene)
    , m_script(std::make_unique<DemoScript>(scene, [this] { return cycle(); }))
    , m_key(new KeyCap(keyLabel, scene.animator(), this))
    , m_status(new CrossFadeText({status, Fonts::text(12, QFont::Medium), OnboardingPalette::inkSecondary()},
                                 scene.animator(), Qt::AlignLeft, 1, this))
{
    m_key->setObjectName(QStringLiteral("keyCap"));
    m_status->setObjectName(QStringLiteral("status"));
}

qreal FeatureDemo::layoutKeyRow(qreal top, qreal spacing)
{
    const qreal width = size().width();
    const qreal keyWidth = m_key->preferredWidth(width);
    // The key is laid out before the status because its width sets where the status begins and its
    // height is what the status is centred on. With a width of 300, a key of 60 and a spacing of
    // 10, the status starts at 70 and gets 230.
    const qreal keyHeight = m_key->layout(keyWidth);
    m_key->setPos(0, top);
    const qreal statusX = keyWidth + spacing;
    const qreal statusHeight = m_status->layout(std::max<qreal>(0, width - statusX));
    m_status->setPos(statusX, top + (keyHeight - statusHeight) / 2);
    return keyHeight;
}

FeatureDemo::~FeatureDemo() = default;

Animator& FeatureDemo::animator() const
{
    return m_scene->animator();
}

void FeatureDemo::leave()
{
    // Set so that a later move into a scene does not start the script again.
    m_left = true;
    m_script->stop();
}

QVariant FeatureDemo::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Qt sends this change after the move, so scene() already gives the new scene, or null when
    // the item was taken out.
    if (change == ItemSceneHasChanged) {
        if (scene() && !m_left)
            m_script->start();
        else
            m_script->stop();
    }
    return OnboardingBlock::itemChange(change, value);
}

} // namespace zelm
