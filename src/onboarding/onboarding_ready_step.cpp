/*
 * Builds the closing step in its constructor: star field with orb, heading and hint stacked in one
 * column, and the finish button outside it as a direct child of the step. A click on the button
 * runs onFinish. The step keeps a pointer to the star field, which belongs to the block inside the
 * column.
 */
#include "onboarding/onboarding_ready_step.h"

#include "onboarding/onboarding_column.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "onboarding/twinkle_field.h"
#include "ui/fonts.h"

#include <QCoreApplication>

namespace zelm {

namespace {

// The stars in a 300-point square with the 170-point orb in its middle; they enter as one.
class OrbInStars : public OnboardingBlock {
public:
    static constexpr qreal kField = 300;
    static constexpr qreal kOrb = 170;

    // The star field is created before the orb, and sibling items of equal z-value paint in
    // insertion order, so the orb covers the stars behind it. The two members must stay declared
    // in this order.
    OrbInStars(OnboardingScene& scene, QGraphicsItem* parent = nullptr)
        : OnboardingBlock(parent)
        , m_twinkle(new TwinkleField(16, QSizeF(kField, kField), scene.animator(), scene.clock(), this))
        , m_orb(new OnboardingOrb(kOrb, this))
    {
        m_twinkle->setObjectName(QStringLiteral("twinkleField"));
        m_orb->setObjectName(QStringLiteral("orb"));
        // Centres the orb: (300 - 170) / 2 = 65 from the left and from the top.
        m_orb->setPos((kField - kOrb) / 2, (kField - kOrb) / 2);
        m_orb->layout(kOrb);
    }

    TwinkleField* twinkle() const { return m_twinkle; }
    // Height and width ignore the space offered, so the block stays the 300-point square that the
    // orb's position is worked out for.
    qreal heightForWidth(qreal) const override { return kField; }
    qreal preferredWidth(qreal) const override { return kField; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    TwinkleField* m_twinkle;
    OnboardingOrb* m_orb;
};

} // namespace

OnboardingReadyStep::OnboardingReadyStep(OnboardingScene& scene, Action onFinish, QGraphicsItem* parent)
    : OnboardingStepScreen(OnboardingStep::ready, scene, parent)
    , m_group(new OnboardingColumn(0, this))
    , m_button(new OnboardingPrimaryButton(QCoreApplication::translate("Onboarding", "Start using Zelm"),
                                           scene.animator(), this))
{
    Animator& a = scene.animator();
    auto* stars = m_group->add(new OrbInStars(scene), {}, OnboardingColumn::Align::centre);
    stars->setObjectName(QStringLiteral("orbGroup"));
    m_twinkle = stars->twinkle();
    popIn(stars, a, 0.05);
    auto* heading = m_group->add(new OnboardingText(QCoreApplication::translate("Onboarding", "You're ready!"),
                                                    Fonts::text(38, QFont::Bold), OnboardingPalette::ink()),
                                 QMarginsF(0, 26, 0, 0));
    heading->setObjectName(QStringLiteral("heading"));
    riseIn(heading, a, 0.22);
    auto* hint = m_group->add(
        new OnboardingText(QCoreApplication::translate(
                               "Onboarding", "Zelm works in every app.\nOpen your keyboard, tap the orb, and speak."),
                           Fonts::text(16), OnboardingPalette::inkSecondary(), Qt::AlignHCenter, 4),
        QMarginsF(0, 14, 0, 0));
    hint->setObjectName(QStringLiteral("hint"));
    riseIn(hint, a, 0.34);

    m_button->setObjectName(QStringLiteral("finishButton"));
    runOnClick(m_button, std::move(onFinish));
    riseIn(m_button, a, 0.46);
}

// The button isn't in m_group, so both are handed over to be placed together.
void OnboardingReadyStep::layoutChildren()
{
    layoutFootButton(m_button, m_group);
}

} // namespace zelm
