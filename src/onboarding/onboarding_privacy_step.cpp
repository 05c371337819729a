/*
 * Builds the privacy step's contents once, in the constructor; scrolling and layout come from the
 * base class. Card, rows and footnote go into the scrolling column from content(), the button into
 * footer(), and a click on it runs onContinue. The card paints its own shadow, glow and rim, and
 * reports through overhang() how far the shadow reaches outside its bounds.
 */
#include "onboarding/onboarding_privacy_step.h"

#include "desktop/theme.h"
#include "onboarding/onboarding_column.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

namespace zelm {

namespace {

constexpr qreal kHeroRadius = 28;

// The same colour in both slots, so it resolves alike in light and dark; the hero card's texts
// need that because the card is dark in both.
AdaptiveColor fixedColor(const QColor& color)
{
    return AdaptiveColor{color, color};
}

// The dark promise card: dark in both appearances, lit warm from its top-trailing corner.
class HeroCard : public OnboardingColumn {
public:
    explicit HeroCard(QGraphicsItem* parent = nullptr)
        : OnboardingColumn(10, parent)
    {
        // Painted into a pixmap and moved as a picture while the step scrolls, which spares
        // drawing the shadow and the gradient in each frame. update() redraws it, as
        // OnboardingScene does when the appearance changes.
        setCacheMode(DeviceCoordinateCache);
        add(new OnboardingSymbol(QStringLiteral("lock.shield.fill"), 24, fixedColor(Theme::warmLight()),
                                 QSizeF(26, 26)),
            QMarginsF(24, 24, 24, 0), Align::leading);
        add(new OnboardingText(QCoreApplication::translate("Onboarding", "Your dictation stays yours."),
                               Fonts::text(22, QFont::Bold), fixedColor(Qt::white), Qt::AlignLeft),
            QMarginsF(24, 0, 24, 0));
        auto* body = add(new OnboardingText(QCoreApplication::translate("Onboarding",
                                                                        "It's never sold or used to train AI models."),
                                            Fonts::text(14), fixedColor(Qt::white), Qt::AlignLeft, 3),
                         QMarginsF(24, 0, 24, 24));
        body->setColorOpacity(0.75);
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const bool dark = isDark();
        const QRectF rect(QPointF(0, 0), size());
        painter->setRenderHint(QPainter::Antialiasing);
        // Goes first so that the fill covers the part under the card. The 18 and the offset (0,
        // 10) must match those in overhang(), or the shadow no longer fits the area the item
        // claims.
        paintRoundedShadow(*painter, rect, kHeroRadius, 18, QPointF(0, 10), QColor::fromRgbF(0, 0, 0, 0.25f));
        QPainterPath path;
        path.addRoundedRect(rect, kHeroRadius, kHeroRadius);
        painter->fillPath(path, adaptiveHexColor(dark, QStringLiteral("252A50"), QStringLiteral("2E3258")));
        QRadialGradient glow(rect.topRight(), 260);
        QColor warm = Theme::warmDeep();
        warm.setAlphaF(0.5f);
        QColor clear = warm;
        // The same warm colour at alpha 0, so the fade changes the opacity and not the hue.
        clear.setAlphaF(0);
        // Solid within the start radius of 10, then fading out to 260.
        glow.setColorAt(0, warm);
        glow.setColorAt(10.0 / 260.0, warm);
        glow.setColorAt(1, clear);
        painter->fillPath(path, glow);
        painter->setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
        painter->setBrush(Qt::NoBrush);
        // A stroke is centred on its path: moved in by half its width of 1 it stays inside the
        // card, and the radius shrinks alike, from 28 to 27.5.
        painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kHeroRadius - 0.5, kHeroRadius - 0.5);
    }

protected:
    QMarginsF overhang() const override { return roundedShadowMargins(18, QPointF(0, 10)); }
};

struct Benefit {
    const char* icon;
    const char* title;
    const char* body;
};

// Shown from top to bottom in this order; another entry becomes another row without further
// changes.
constexpr Benefit kBenefits[] = {
    {"laptopcomputer", "On-device recognition",
     "When your language supports it, your speech is turned into text right on your computer."},
    {"wand.and.rays", "AI cleanup",
     "To tidy wording and punctuation, only the finished text (never your audio) is sent over an encrypted "
     "connection."},
    {"keyboard.fill", "Why Full Access?",
     "It lets the keyboard reach the app and clean up your dictation. Zelm never logs what you type."},
};

} // namespace

OnboardingPrivacyStep::OnboardingPrivacyStep(OnboardingScene& scene, Action onContinue, QGraphicsItem* parent)
    : OnboardingScrollingStep(OnboardingStep::privacy, scene, parent)
    , m_content(content())
    , m_button(footer()->add(
          new OnboardingPrimaryButton(QCoreApplication::translate("Onboarding", "Continue"), scene.animator()),
          QMarginsF(28, 0, 28, 24)))
{
    Animator& a = scene.animator();

    m_content->add(new OnboardingHeader(QStringLiteral("Your data is safe"), std::nullopt, a), QMarginsF(28, 18, 28, 0));
    auto* hero = m_content->add(new HeroCard, QMarginsF(28, 26, 28, 0));
    hero->setObjectName(QStringLiteral("heroCard"));
    riseIn(hero, a, 0.2);
    // An inner column for the rows, so that one riseIn() brings them in together.
    auto* rows = m_content->add(new OnboardingColumn(12), QMarginsF(28, 16, 28, 0));
    rows->setObjectName(QStringLiteral("rows"));
    for (const Benefit& b : kBenefits) {
        auto* row = rows->add(new OnboardingBenefitRow(QString::fromLatin1(b.icon), QString::fromUtf8(b.title),
                                                       QString::fromUtf8(b.body)));
        // Cached like the hero card, since the rows scroll too.
        row->setCacheMode(DeviceCoordinateCache);
    }
    riseIn(rows, a, 0.32);
    auto* footnote = m_content->add(
        new OnboardingText(QCoreApplication::translate("Onboarding", "Cleanup and translation are processed by OpenAI."),
                           Fonts::text(12), OnboardingPalette::inkSecondary(), Qt::AlignHCenter),
        QMarginsF(28, 14, 28, 16));
    footnote->setColorOpacity(0.8);
    footnote->setObjectName(QStringLiteral("footnote"));
    riseIn(footnote, a, 0.4);

    m_button->setObjectName(QStringLiteral("continueButton"));
    // onContinue is moved away here and must not be used below.
    runOnClick(m_button, std::move(onContinue));
    riseIn(m_button, a, 0.45);
}

} // namespace zelm
