#pragma once

#include "onboarding/onboarding_scrolling_step.h"
#include "settings/settings_enums.h"

#include <map>

namespace zelm {

class AppSettings;
class OnboardingChoiceRow;
class StylePreviewCard;

// The default dictation style: a preview of one message in the chosen style above the three
// styles as rows. A tap stores the style at once; "Continue" only moves on.
class OnboardingStyleStep : public OnboardingScrollingStep {
    Q_OBJECT
public:
    struct Presentation {
        const char* title;
        const char* description;
        const char* symbol;
        const char* sample;
    };
    static const Presentation& presentation(DictationStyle style);

    OnboardingStyleStep(OnboardingScene& scene, AppSettings& settings, Action onContinue,
                        QGraphicsItem* parent = nullptr);

    DictationStyle selected() const { return m_selected; }
    OnboardingChoiceRow* row(DictationStyle style) const { return m_rows.at(style); }
    // The sample the preview shows (the selected style's).
    QString previewText() const;
    // A tap on a row.
    void select(DictationStyle style);

private:
    AppSettings& m_settings;
    DictationStyle m_selected;
    std::map<DictationStyle, OnboardingChoiceRow*> m_rows;
    StylePreviewCard* m_preview;
};

} // namespace zelm
