/*
 * Runs a tour of three feature cards behind one button. showPage builds a new card, wraps it in a
 * Page that slides it into view, and lets the former Page slide out and delete itself, so two
 * pages can be on screen during a change while m_current names just the newer one. The same call
 * moves the dots and sets the button's label. continueTapped steps through the pages and, on the
 * last, calls the callback given to the constructor. The first page is made before the step has a
 * size, so layoutChildren places it again once the size is known.
 */
#include "onboarding/onboarding_features_step.h"

#include "desktop/key_labels.h"
#include "desktop/theme.h"
#include "onboarding/dictation_demo.h"
#include "onboarding/feature_card.h"
#include "onboarding/notes_demo.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "onboarding/translation_demo.h"
#include "ui/animator.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace zelm {

namespace {

constexpr Spring kPageSpring{0.5, 0.85};
constexpr Spring kDotSpring{0.4, 0.8};
constexpr qreal kSideInset = 28;
constexpr qreal kHeaderTop = 18;
constexpr qreal kPageTop = 20;
constexpr qreal kDotsGap = 4;
constexpr qreal kDotHeight = 7;
constexpr qreal kDotWide = 20;
constexpr qreal kDotSpacing = 7;
constexpr qreal kButtonTop = 16;
constexpr qreal kButtonBottom = 24;

} // namespace

// One page's card, sliding in from the trailing side and out towards the leading side.
class OnboardingFeaturesStep::Page : public OnboardingBlock {
public:
    // The page's x is always m_restX plus the animated offset, so layout and slide can change
    // independently. The card becomes a child item here and is destroyed together with its page.
    Page(FeatureCard* card, Animator& animator, QGraphicsItem* parent)
        : OnboardingBlock(parent)
        , m_card(card)
        , m_offset(animator, 0, [this](double) { setX(m_restX + m_offset.value()); })
        , m_opacity(animator, 1, [this](double o) { setOpacity(std::clamp(o, 0.0, 1.0)); })
    {
        card->setParentItem(this);
    }

    FeatureCard* card() const { return m_card; }

    qreal heightForWidth(qreal width) const override { return m_card->heightForWidth(width); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

    // Adds the offset of the moment, so a new layout in mid-slide moves the resting place without
    // making the card jump.
    void place(QPointF rest)
    {
        m_restX = rest.x();
        setPos(m_restX + m_offset.value(), rest.y());
    }

    // Jumps to the starting values first, then springs to rest. With a rest of 28 and `from` at
    // 620, x starts at 648 and ends at 28.
    void enter(qreal from)
    {
        m_offset.set(from);
        m_opacity.set(0);
        m_offset.springTo(0, kPageSpring);
        m_opacity.springTo(1, kPageSpring);
    }

    // Stops the demonstration at once, then slides away and deletes itself.
    void leave(qreal to)
    {
        m_card->content()->leave();
        // A page on its way out must not react to input any more.
        setEnabled(false);
        QPointer<Page> self(this);
        // The end of the fade, not of the slide, removes the page. deleteLater is needed because
        // this callback runs from m_opacity, a member of the page: deleting at once would destroy
        // the value while it is still calling.
        m_opacity.setOnFinished([self] {
            if (self) {
                self->hide();
                self->deleteLater();
            }
        });
        m_offset.springTo(to, kPageSpring);
        m_opacity.springTo(0, kPageSpring);
    }

protected:
    void layoutChildren() override { m_card->layout(size().width()); }

private:
    FeatureCard* m_card;
    qreal m_restX = 0;
    AnimatedValue m_offset;
    AnimatedValue m_opacity;
};

// A dot per page: the page shown is a wide accent capsule, the others small and faint.
class OnboardingFeaturesStep::Dots : public OnboardingBlock {
public:
    Dots(Animator& animator, QGraphicsItem* parent)
        : OnboardingBlock(parent)
    {
        // One value per page, 0 for a small dot and 1 for the wide one; each change repaints the
        // whole row, as a dot's width shifts its neighbours.
        for (auto& dot : m_dots)
            dot = std::make_unique<AnimatedValue>(animator, 0, [this](double) { update(); });
    }

    void setPage(int page, bool animated)
    {
        for (int i = 0; i < kPageCount; ++i) {
            AnimatedValue& dot = *m_dots[std::size_t(i)];
            const double target = i == page ? 1 : 0;
            if (animated)
                dot.springTo(target, kDotSpring);
            else
                dot.set(target);
        }
    }

    // Interpolates between 7 and 20: a value of 0.5 gives 7 + 13 * 0.5 = 13.5. The value is not
    // clamped here, so a spring running past 1 briefly makes the dot wider than 20.
    double width(int index) const
    {
        return kDotHeight + (kDotWide - kDotHeight) * m_dots[std::size_t(index)]->value();
    }

    qreal heightForWidth(qreal) const override { return kDotHeight; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const bool dark = isDark();
        // The row is centred by its present width, summed anew for each paint. At rest that is two
        // gaps of 7 plus 20 + 7 + 7, so 48.
        qreal total = (kPageCount - 1) * kDotSpacing;
        for (int i = 0; i < kPageCount; ++i)
            total += width(i);
        painter->setRenderHint(QPainter::Antialiasing);
        QColor faint = OnboardingPalette::ink().resolved(dark);
        faint.setAlphaF(faint.alphaF() * 0.15f);
        qreal x = (size().width() - total) / 2;
        for (int i = 0; i < kPageCount; ++i) {
            const QRectF dot(x, 0, width(i), kDotHeight);
            // Clamped because it is used as an opacity. The two fills cross-fade: at 0.3 the faint
            // one is drawn at 0.7 and the accent at 0.3, and at either end just one is drawn.
            const qreal emphasis = std::clamp(m_dots[std::size_t(i)]->value(), 0.0, 1.0);
            QPainterPath capsule;
            capsule.addRoundedRect(dot, kDotHeight / 2, kDotHeight / 2);
            if (emphasis < 1) {
                painter->save();
                painter->setOpacity(painter->opacity() * (1 - emphasis));
                painter->fillPath(capsule, faint);
                painter->restore();
            }
            if (emphasis > 0) {
                painter->save();
                painter->setOpacity(painter->opacity() * emphasis);
                painter->fillPath(capsule, Theme::accentGradient().resolved(dot, dark));
                painter->restore();
            }
            x += dot.width() + kDotSpacing;
        }
    }

private:
    std::array<std::unique_ptr<AnimatedValue>, kPageCount> m_dots;
};

// An out-of-range start page is clamped, so 7 opens page 2. The button starts with no text because
// showPage sets its label.
OnboardingFeaturesStep::OnboardingFeaturesStep(OnboardingScene& scene, Action onContinue, int page,
                                               QGraphicsItem* parent)
    : OnboardingStepScreen(OnboardingStep::features, scene, parent)
    , m_onContinue(std::move(onContinue))
    , m_page(std::clamp(page, 0, kPageCount - 1))
    , m_header(new OnboardingHeader(QStringLiteral("Here's what Zelm does"),
                                    QStringLiteral("Three things worth knowing before you start."), scene.animator(),
                                    this))
    , m_dots(new Dots(scene.animator(), this))
    , m_button(new OnboardingPrimaryButton(QString(), scene.animator(), this))
{
    m_dots->setObjectName(QStringLiteral("pageDots"));
    m_button->setObjectName(QStringLiteral("continueButton"));
    connect(m_button, &OnboardingButton::clicked, this, &OnboardingFeaturesStep::continueTapped);
    riseIn(m_button, scene.animator(), 0.3);
    showPage(m_page, false);
}

OnboardingFeaturesStep::~OnboardingFeaturesStep() = default;

// The card coming in or at rest, not one that is sliding out.
FeatureCard* OnboardingFeaturesStep::card() const
{
    return m_current ? m_current->card() : nullptr;
}

double OnboardingFeaturesStep::shownDotWidth(int index) const
{
    return m_dots->width(std::clamp(index, 0, kPageCount - 1));
}

// The card has no parent yet; the Page that receives it takes it over. Each call also makes a new
// demonstration, so no state is carried over from an earlier showing.
FeatureCard* OnboardingFeaturesStep::makeCard(int page)
{
    OnboardingScene& scene = onboardingScene();
    switch (std::min(page, kPageCount - 1)) {
    case 0:
        return new FeatureCard(
            QStringLiteral("mic.fill"), QStringLiteral("Dictate anywhere"),
            QStringLiteral("Hold your dictation key in any app, speak, then release. Zelm types the polished text for you."),
            new DictationDemo(scene));
    case 1:
        return new FeatureCard(
            QStringLiteral("character.bubble.fill"), QStringLiteral("Translate in place"),
            QStringLiteral("Select text anywhere and press %1. The translation slides down from the top.")
                .arg(translationKeyName(MacTranslationKey::optionT)),
            new TranslationDemo(scene, QStringLiteral("Can we move the meeting to Friday?"),
                                QStringLiteral("Czy możemy przenieść spotkanie na piątek?"),
                                translationKeyCap(MacTranslationKey::optionT)));
    default:
        return new FeatureCard(
            QStringLiteral("note.text"), QStringLiteral("Capture a quick note"),
            QStringLiteral("Press %1, say what's on your mind, and Zelm saves it to Notes.").arg(voiceNoteChordName()),
            new NotesDemo(scene, voiceNoteChordCap()));
    }
}

void OnboardingFeaturesStep::continueTapped()
{
    // A step on its way out answers nothing more: the flow moves on exactly once.
    if (isLeaving())
        return;
    // On the last page m_page stays as it is and nothing is touched after the callback, which may
    // be empty.
    if (m_page >= kPageCount - 1) {
        if (m_onContinue)
            m_onContinue();
        return;
    }
    showPage(m_page + 1, true);
}

void OnboardingFeaturesStep::showPage(int page, bool animated)
{
    // Before the first layout the width is 0, and 620 stands in so that the slide still has a
    // distance.
    const qreal travel = size().width() > 0 ? size().width() : 620;
    if (m_current) {
        Page* old = m_current;
        // From here layoutChildren no longer places the old page; it finishes its slide from the
        // resting place it had.
        m_current = nullptr;
        old->leave(-travel);
    }
    m_page = page;
    FeatureCard* card = makeCard(page);
    m_current = new Page(card, animator(), this);
    m_current->setObjectName(QStringLiteral("page%1").arg(page));
    // The pop works on the card and the slide on the page around it, so they animate separate
    // items.
    popIn(card, animator(), 0.1);
    // Must come before enter, whose offset is added to the resting x set here.
    placeCard(*m_current);
    if (animated)
        m_current->enter(travel);
    m_dots->setPage(page, animated);
    m_button->setLabel(page < kPageCount - 1 ? QCoreApplication::translate("Onboarding", "Next")
                                             : QCoreApplication::translate("Onboarding", "Continue"));
}

// The room between header and dots, never negative. It reads the header's height and the dots' y,
// so both have to be laid out first. With a header of 80 and dots at y 500, it runs from 18 + 80 +
// 20 = 118 to 496.
QRectF OnboardingFeaturesStep::pageArea() const
{
    const qreal width = size().width();
    const qreal top = kHeaderTop + m_header->size().height() + kPageTop;
    const qreal bottom = m_dots->y() - kDotsGap;
    return QRectF(kSideInset, top, std::max<qreal>(0, width - 2 * kSideInset), std::max<qreal>(0, bottom - top));
}

// The height is known only after the card is laid out at the area's width. A card of 300 in an
// area of 378 starts 39 below its top.
void OnboardingFeaturesStep::placeCard(Page& page)
{
    const QRectF area = pageArea();
    const qreal height = page.layout(area.width());
    // Centred in what is left; a card taller than that keeps to the top.
    page.place(QPointF(area.left(), area.top() + std::max<qreal>(0, (area.height() - height) / 2)));
}

// Header, button and dots go first because pageArea measures from them; the card comes last. The
// lower part is stacked from the bottom up: at height 700 with a button of 48, the button sits at
// 628 and the dots at 628 - 16 - 7 = 605.
void OnboardingFeaturesStep::layoutChildren()
{
    const qreal width = size().width();
    const qreal inner = std::max<qreal>(0, width - 2 * kSideInset);
    m_header->layout(inner);
    m_header->setPos(kSideInset, kHeaderTop);
    const qreal buttonHeight = m_button->layout(inner);
    const qreal buttonTop = size().height() - kButtonBottom - buttonHeight;
    m_button->setPos(kSideInset, buttonTop);
    m_dots->layout(width);
    m_dots->setPos(0, buttonTop - kButtonTop - kDotHeight);
    if (m_current)
        placeCard(*m_current);
}

// Stops just the current card's demonstration; pages that slid out earlier were stopped in
// Page::leave.
void OnboardingFeaturesStep::left()
{
    if (m_current)
        m_current->card()->content()->leave();
}

} // namespace zelm
