/*
 * Acts out a text translation as a loop of five phases on one canvas: a bubble band on top, the
 * sentence in its box below, then the key row. Each step from cycle() calls setPhase(), which only
 * sets new targets on the animated values. Their callbacks then either repaint or run
 * placeBubbleText(), frame by frame. The capsule is drawn in paint() while its words are a child
 * item, and both take their place from bubbleRect() and the same slide value, which keeps them
 * together.
 */
#include "onboarding/translation_demo.h"

#include "ui/color.h"
#include "desktop/theme.h"
#include "onboarding/key_cap.h"
#include "onboarding/onboarding_palette.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelm {

namespace {

// The band for the bubble is reserved even while there is none, so the sentence box starts at y =
// 52 + 12 = 64 in every phase and nothing jumps when the bubble arrives.
constexpr qreal kTranslationSpacing = 12;
constexpr qreal kBubbleArea = 52;
constexpr qreal kBubblePadX = 14;
constexpr qreal kBubblePadY = 10;
constexpr qreal kBubbleSymbolBox = 14;
constexpr qreal kBubbleSpacing = 9;
constexpr qreal kSentenceInset = 12;
constexpr qreal kHighlightPadX = 6;
constexpr qreal kHighlightPadY = 4;
constexpr qreal kTranslationKeySpacing = 8;

// The same colour for light and dark themes, because the capsule behind it is nearly black in
// both.
AdaptiveColor white()
{
    return {Qt::white, Qt::white};
}

QFont bubbleFont()
{
    return Fonts::text(12.5, QFont::Medium);
}

QString selectText()
{
    return QCoreApplication::translate("Onboarding", "Select the text");
}

QString pressText()
{
    return QCoreApplication::translate("Onboarding", "Press to translate");
}

QString translatingText()
{
    return QStringLiteral("Translating\u2026");
}

} // namespace

// The slide, width and height start at 0 with no bubble. Both symbols start equal and the symbol
// fade at 1, so the first bubble shows its ellipsis without a cross-fade.
TranslationDemo::TranslationDemo(OnboardingScene& scene, const QString& original, const QString& translated,
                                 const QString& shortcut)
    : FeatureDemo(scene, shortcut, selectText())
    , m_original(original)
    , m_translated(translated)
    , m_shortcut(shortcut)
    , m_bubbleSymbol(QStringLiteral("ellipsis"))
    , m_previousSymbol(m_bubbleSymbol)
    , m_sentence(new OnboardingText(original, Fonts::text(14), OnboardingPalette::ink(), Qt::AlignLeft, 0, this))
    , m_bubbleText(new CrossFadeText({translatingText(), bubbleFont(), white()}, animator(), Qt::AlignLeft, 2, this))
    , m_highlight(std::make_unique<AnimatedValue>(animator(), 0, [this](double) { redraw(); }))
    , m_bubble(std::make_unique<AnimatedValue>(animator(), 0, [this](double) { placeBubbleText(); }))
    , m_symbolFade(std::make_unique<AnimatedValue>(animator(), 1, [this](double) { redraw(); }))
    , m_bubbleW(std::make_unique<AnimatedValue>(animator(), 0, [this](double) { placeBubbleText(); }))
    , m_bubbleH(std::make_unique<AnimatedValue>(animator(), 0, [this](double) { placeBubbleText(); }))
{
    setObjectName(QStringLiteral("translationDemo"));
    m_sentence->setObjectName(QStringLiteral("sentence"));
    m_bubbleText->setZValue(2);
    m_bubbleText->setVisible(false);
}

TranslationDemo::~TranslationDemo() = default;

// The order matters: translating brings the bubble in, and shown must follow it directly so that
// the content changes in place. Going back to idle sends the bubble away.
std::vector<DemoScript::Step> TranslationDemo::cycle()
{
    return {
        {[this] { setPhase(Phase::idle, DemoAnimation::easeOut(0.25)); }, 0.8},
        {[this] { setPhase(Phase::selected, DemoAnimation::easeOut(0.35)); }, 0.7},
        {[this] { setPhase(Phase::pressed, DemoAnimation::spring(0.3, 0.6)); }, 0.32},
        {[this] { setPhase(Phase::translating, DemoAnimation::spring(0.55, 0.82)); }, 0.85},
        {[this] { setPhase(Phase::shown, DemoAnimation::spring(0.5, 0.85)); }, 2.4},
    };
}

void TranslationDemo::setPhase(Phase phase, const DemoAnimation& animation)
{
    // Taken before m_phase changes, since hasBubble() reads it. Afterwards a bubble coming in
    // could not be told from one that stays.
    const bool hadBubble = hasBubble();
    m_phase = phase;
    keyCap()->setPressed(phase == Phase::pressed, animation);
    status()->setText(phase == Phase::idle ? selectText() : pressText(), animation);
    // The highlight keeps its own curve whatever moved it.
    DemoAnimation::easeOut(0.35).apply(*m_highlight, phase == Phase::idle ? 0 : 1);

    if (hasBubble()) {
        const bool shown = phase == Phase::shown;
        const QString symbol = shown ? QStringLiteral("character.bubble.fill") : QStringLiteral("ellipsis");
        // A bubble that comes in has its content from the start; one that stays changes in place.
        const DemoAnimation change = hadBubble ? animation : DemoAnimation::none();
        // Skipped when the symbol is unchanged, which is the case for the very first bubble. On
        // later rounds the symbol left over from the shown phase is replaced here.
        if (symbol != m_bubbleSymbol) {
            m_previousSymbol = m_bubbleSymbol;
            m_bubbleSymbol = symbol;
            // Back to 0 first, so the old symbol starts at full strength and the new one grows
            // from nothing.
            m_symbolFade->set(0);
            change.apply(*m_symbolFade, 1);
        }
        // The text goes in before the measuring below, because bubbleWidth() and bubbleHeight()
        // ask m_bubbleText for its size.
        m_bubbleText->setText(shown ? m_translated : translatingText(), change);
        const qreal width = size().width();
        change.apply(*m_bubbleW, bubbleWidth(width));
        change.apply(*m_bubbleH, bubbleHeight(width));
        m_bubbleText->setVisible(true);
    }
    // When the bubble leaves, its text, symbol and size stay as they were, so it fades out with
    // its last content.
    animation.apply(*m_bubble, hasBubble() ? 1 : 0);
    layoutChildren();
}

double TranslationDemo::shownHighlight() const
{
    return m_highlight->value();
}

double TranslationDemo::shownBubble() const
{
    return m_bubble->value();
}

// The capsule hugs its text but never exceeds the given width. At width 200 the text may take 200
// - 28 - 14 - 9 = 149; a text of 80 gives a bubble of 131.
qreal TranslationDemo::bubbleWidth(qreal width) const
{
    const qreal inner = std::max<qreal>(0, width - 2 * kBubblePadX - kBubbleSymbolBox - kBubbleSpacing);
    const qreal text = std::min(inner, m_bubbleText->preferredWidth(inner));
    return std::min(width, 2 * kBubblePadX + kBubbleSymbolBox + kBubbleSpacing + text);
}

// Measured at the final bubble width, so wrapped lines count. A text 16 high gives a bubble of 36.
qreal TranslationDemo::bubbleHeight(qreal width) const
{
    const qreal inner = std::max<qreal>(0, bubbleWidth(width) - 2 * kBubblePadX - kBubbleSymbolBox - kBubbleSpacing);
    return 2 * kBubblePadY + m_bubbleText->heightForWidth(inner);
}

// Built from the animated size and centred in the band, so a growing bubble spreads evenly from
// its middle. The slide is not included; callers add it. A height of 36 puts the top at (52 - 36)
// / 2 = 8.
QRectF TranslationDemo::bubbleRect() const
{
    const qreal w = m_bubbleW->value();
    const qreal h = m_bubbleH->value();
    return QRectF((size().width() - w) / 2, (kBubbleArea - h) / 2, w, h);
}

// Depends on the sentence's current height, so the sentence must be laid out first. A height of 18
// gives 18 + 8 + 24 = 50, and the box runs from 64 to 114.
QRectF TranslationDemo::sentenceBox() const
{
    const qreal h = m_sentence->size().height() + 2 * kHighlightPadY + 2 * kSentenceInset;
    return QRectF(0, kBubbleArea + kTranslationSpacing, size().width(), h);
}

// The blur of 14 and the offset of 6 must match the shadow drawn in paint().
QMarginsF TranslationDemo::overhang() const
{
    // The bubble's shadow.
    return roundedShadowMargins(14, QPointF(0, 6));
}

void TranslationDemo::layoutChildren()
{
    const qreal width = size().width();
    // The sentence: padded for its highlight, then inset in its box, on the leading side.
    const qreal sentenceWidth = std::max<qreal>(0, width - 2 * kSentenceInset - 2 * kHighlightPadX);
    // A short sentence gets only its preferred width, so the highlight hugs the words instead of
    // filling the box.
    m_sentence->layout(std::min(sentenceWidth, m_sentence->preferredWidth(sentenceWidth)));
    m_sentence->setPos(kSentenceInset + kHighlightPadX, kBubbleArea + kTranslationSpacing + kSentenceInset + kHighlightPadY);

    const QRectF box = sentenceBox();
    layoutKeyRow(box.bottom() + kTranslationSpacing, kTranslationKeySpacing);

    // A bubble at rest fits the new width.
    if (hasBubble() && !m_bubbleW->isAnimating() && !m_bubbleH->isAnimating()) {
        // Only a settled size is set directly; doing so during a change would cut the growth
        // short.
        m_bubbleW->set(bubbleWidth(width));
        m_bubbleH->set(bubbleHeight(width));
    }
    placeBubbleText();
}

void TranslationDemo::placeBubbleText()
{
    const qreal width = size().width();
    // The text rides with its bubble as it slides in from above and fades, laid out at the width
    // the bubble is growing to so the words do not re-wrap as it grows.
    const QRectF bubble = bubbleRect();
    // At 0 the bubble's bottom edge lies at y = 0, just above the card. With a resting bottom of
    // 44 and a value of 0.25, it is still 33 too high.
    const qreal drop = (1 - m_bubble->value()) * bubble.bottom();
    const qreal textX = bubble.left() + kBubblePadX + kBubbleSymbolBox + kBubbleSpacing;
    // A leaving bubble keeps the width it last aimed for, so its words do not wrap anew on the way
    // out.
    const qreal restingWidth = hasBubble() ? bubbleWidth(width) : m_bubbleW->target();
    const qreal textWidth = std::max<qreal>(0, restingWidth - 2 * kBubblePadX - kBubbleSymbolBox - kBubbleSpacing);
    if (textWidth != m_bubbleText->size().width())
        m_bubbleText->layout(textWidth);
    m_bubbleText->setPos(textX, bubble.top() + kBubblePadY - drop);
    m_bubbleText->setOpacity(std::clamp(m_bubble->value(), 0.0, 1.0));
    // Stays visible after the phase has moved on, until the fade has reached 0.
    m_bubbleText->setVisible(m_bubble->value() > 0 || hasBubble());
    redraw();
}

void TranslationDemo::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool dark = isDark();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor ink = OnboardingPalette::ink().resolved(dark);

    // The sentence's box and its selection highlight.
    const QRectF box = sentenceBox();
    QPainterPath boxPath;
    boxPath.addRoundedRect(box, 14, 14);
    painter->fillPath(boxPath, withOpacity(ink, 0.05));
    // Clamped because the value feeds an opacity; halfway through, the mark has 0.14.
    const qreal highlight = std::clamp(m_highlight->value(), 0.0, 1.0);
    if (highlight > 0) {
        const QRectF text(m_sentence->pos(), m_sentence->size());
        QPainterPath mark;
        mark.addRoundedRect(text.adjusted(-kHighlightPadX, -kHighlightPadY, kHighlightPadX, kHighlightPadY), 6, 6);
        painter->fillPath(mark, withOpacity(Theme::accent().resolved(dark), 0.28 * highlight));
    }

    // The bubble, sliding down from above the card while it fades in.
    const double presence = std::clamp(m_bubble->value(), 0.0, 1.0);
    if (presence > 0) {
        const QRectF rest = bubbleRect();
        // The same slide as in placeBubbleText(); change both together or the words leave their
        // capsule. The position uses the raw value, and only the opacity is clamped.
        const QRectF bubble = rest.translated(0, -(1 - m_bubble->value()) * rest.bottom());
        painter->save();
        // Multiplied into the current opacity, so a fade of the whole item still counts.
        painter->setOpacity(painter->opacity() * presence);
        const qreal r = bubble.height() / 2;
        // The soft shadow is drawn at the size the bubble grows to, so a growing bubble reuses one
        // blurred picture instead of blurring anew on every frame.
        QRectF shadow(QPointF(0, 0), QSizeF(m_bubbleW->target(), m_bubbleH->target()));
        shadow.moveCenter(bubble.center());
        paintRoundedShadow(*painter, shadow, shadow.height() / 2, 14, QPointF(0, 6), QColor::fromRgbF(0, 0, 0, 0.35f));
        QPainterPath capsule;
        capsule.addRoundedRect(bubble, r, r);
        painter->fillPath(capsule, QColor::fromRgbF(0, 0, 0, 0.88f));
        const QRectF icon(bubble.left() + kBubblePadX, bubble.top(), kBubbleSymbolBox, bubble.height());
        const qreal fade = std::clamp(m_symbolFade->value(), 0.0, 1.0);
        const QColor symbolColor = QColor::fromRgbF(1, 1, 1, 0.9f);
        if (fade < 1)
            demo::paintSymbol(*painter, icon, m_previousSymbol, 12, withOpacity(symbolColor, 1 - fade));
        demo::paintSymbol(*painter, icon, m_bubbleSymbol, 12, withOpacity(symbolColor, fade));
        painter->restore();
    }
}

} // namespace zelm
