#include "onboarding/onboarding_welcome_step.h"

#include "onboarding/onboarding_column.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "ui/fonts.h"

#include <QCoreApplication>

namespace zelm {

namespace {

// "Let's set up" and the product name in dots, the dots' bottom on the text's baseline.
class HeadingLine : public OnboardingBlock {
public:
    static constexpr qreal kSpacing = 10;
    // As tall as the heading's type: at 22 the dots came out under two pixels wide and read
    // faint beside the bold letters.
    static constexpr qreal kPixelHeight = 28;

    explicit HeadingLine(QGraphicsItem* parent = nullptr)
        : OnboardingBlock(parent)
        , m_text(new OnboardingText(QCoreApplication::translate("Onboarding", "Let's set up"),
                                    Fonts::text(28, QFont::Bold), OnboardingPalette::ink(), Qt::AlignLeft, 0, this))
        , m_name(new OnboardingPixelText(QStringLiteral("ZELM"), OnboardingPalette::ink(), kPixelHeight, this))
    {
        m_name->setObjectName(QStringLiteral("productName"));
        // Beside bold type the usual shimmer, down to a third of the ink and washed with white
        // glints, reads as grey on a light background: the dots keep most of their ink and the
        // glints stay soft.
        m_name->setShimmer({0.8, 0.25});
    }

    qreal heightForWidth(qreal width) const override
    {
        const qreal textWidth = m_text->preferredWidth(width);
        // The dots stand on the baseline; should they be taller than the text's ascent, the line
        // grows at the top.
        return std::max<qreal>(0, kPixelHeight - ascent()) + m_text->heightForWidth(textWidth);
    }

    qreal preferredWidth(qreal offered) const override
    {
        return std::min(offered, m_text->preferredWidth(offered) + kSpacing + m_name->preferredWidth(offered));
    }

    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    void layoutChildren() override
    {
        const qreal width = size().width();
        const qreal nameWidth = m_name->preferredWidth(width);
        const qreal textWidth = std::max<qreal>(0, std::min(m_text->preferredWidth(width), width - kSpacing - nameWidth));
        m_text->layout(textWidth);
        m_name->layout(nameWidth);
        const qreal baseline = m_text->firstBaseline();
        const qreal top = std::max<qreal>(0, kPixelHeight - baseline);
        m_text->setPos(0, top);
        m_name->setPos(textWidth + kSpacing, top + baseline - kPixelHeight);
    }

private:
    static qreal ascent() { return QFontMetricsF(Fonts::text(28, QFont::Bold)).ascent(); }

    OnboardingText* m_text;
    OnboardingPixelText* m_name;
};

} // namespace

OnboardingWelcomeStep::OnboardingWelcomeStep(OnboardingScene& scene, Action onContinue, QGraphicsItem* parent)
    : OnboardingStepScreen(OnboardingStep::welcome, scene, parent)
    , m_group(new OnboardingColumn(0, this))
    , m_button(new OnboardingPrimaryButton(QCoreApplication::translate("Onboarding", "Set up"), scene.animator(),
                                           this))
{
    Animator& a = scene.animator();
    auto* orb = m_group->add(new OnboardingOrb(170), {}, OnboardingColumn::Align::centre);
    orb->setObjectName(QStringLiteral("orb"));
    popIn(orb, a, 0.05);
    auto* heading = m_group->add(new HeadingLine, QMarginsF(20, 40, 20, 0), OnboardingColumn::Align::centre);
    heading->setObjectName(QStringLiteral("heading"));
    riseIn(heading, a, 0.2);
    auto* subtitle = m_group->add(
        new OnboardingText(
            QCoreApplication::translate("Onboarding", "Your voice, turned into clean text.\nThis only takes a moment."),
            Fonts::text(16), OnboardingPalette::inkSecondary(), Qt::AlignHCenter, 4),
        QMarginsF(0, 14, 0, 0));
    subtitle->setObjectName(QStringLiteral("subtitle"));
    riseIn(subtitle, a, 0.32);

    m_button->setObjectName(QStringLiteral("continueButton"));
    runOnClick(m_button, std::move(onContinue));
    riseIn(m_button, a, 0.45);
}

void OnboardingWelcomeStep::layoutChildren()
{
    layoutFootButton(m_button, m_group);
}

} // namespace zelm
