#pragma once

#include "onboarding/onboarding_step_screen.h"

#include <array>
#include <memory>

namespace zelm {

class FeatureCard;

// The three things Zelm does, one card at a time: dictating anywhere, translating in place and
// capturing a quick note, each acted out on its card. One button pages through them ("Next",
// "Next", then "Continue", which hands back to the flow); the dots under the card say where the
// user is. A card's demonstration plays only while the card is on screen.
class OnboardingFeaturesStep : public OnboardingStepScreen {
    Q_OBJECT
public:
    static constexpr int kPageCount = 3;

    OnboardingFeaturesStep(OnboardingScene& scene, Action onContinue, int page = 0, QGraphicsItem* parent = nullptr);
    ~OnboardingFeaturesStep() override;

    int page() const { return m_page; }
    FeatureCard* card() const;
    OnboardingPrimaryButton* continueButton() const { return m_button; }
    // The dots' width right now, part way through a change of page: 7 small, 20 for the page shown.
    double shownDotWidth(int index) const;

    // The button's action: the next page, or, on the last one, the flow's continue.
    void continueTapped();
    // The demonstrations' key caps, text box and glows move over many rows.
    bool paintsInBands() const override { return true; }

protected:
    void layoutChildren() override;
    void left() override;

private:
    class Page;
    class Dots;

    // The card of `page`, made anew.
    FeatureCard* makeCard(int page);
    void showPage(int page, bool animated);
    QRectF pageArea() const;
    void placeCard(Page& page);

    Action m_onContinue;
    int m_page = 0;
    OnboardingHeader* m_header;
    Dots* m_dots;
    OnboardingPrimaryButton* m_button;
    Page* m_current = nullptr;
};

} // namespace zelm
