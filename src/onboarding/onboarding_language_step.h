#pragma once

#include "onboarding/onboarding_step_screen.h"
#include "settings/speech_language.h"
#include "ui/spring.h"

#include <QHash>
#include <QStringList>

namespace zelm {

class AppSettings;
class OnboardingLanguageList;
class OnboardingScrollArea;

// One language of the language step: its flag and English name on a glass card, with a round
// mark that fills, and an accent outline, while it is the chosen one.
class OnboardingLanguageRow : public OnboardingButton {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 20;

    OnboardingLanguageRow(const SpeechLanguage& language, Animator& animator, QGraphicsItem* parent = nullptr);
    ~OnboardingLanguageRow() override;

    const SpeechLanguage& language() const { return m_language; }
    bool isSelected() const { return m_selected; }
    // How far the row has turned to its chosen look, 0 to 1.
    qreal selection() const;
    void setSelected(bool selected, bool animated = true);

    qreal heightForWidth(qreal width) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QPainterPath shape() const override;

protected:
    void pressedChanged() override { update(); }
    QMarginsF overhang() const override;

private:
    SpeechLanguage m_language;
    QString m_flag;
    QString m_name;
    bool m_selected = false;
    std::unique_ptr<AnimatedValue> m_selection;
};

// The step where the user confirms the primary dictation language: a few suggestions (the
// current language, the session's languages and common ones the recogniser serves), or every
// supported language by English name. A tap makes that language the first dictation language
// at once; "Continue" only moves on.
class OnboardingLanguageStep : public OnboardingStepScreen {
    Q_OBJECT
public:
    // What the languages on offer come from.
    struct Sources {
        QStringList supportedLocales;   // the recogniser's
        QStringList preferredLanguages; // the session's, in order
        // The recogniser's locales and QLocale::system().uiLanguages().
        static Sources system();
    };

    OnboardingLanguageStep(OnboardingScene& scene, AppSettings& settings, Action onContinue,
                           Sources sources = Sources::system(), QGraphicsItem* parent = nullptr);
    ~OnboardingLanguageStep() override;

    const SpeechLanguage& selected() const { return m_selected; }
    bool showsAll() const { return m_showAll; }
    const QList<SpeechLanguage>& suggested() const { return m_suggested; }
    // The languages listed now, in order.
    QList<SpeechLanguage> shownLanguages() const;

    // A tap on the row of `language`.
    void select(const SpeechLanguage& language);
    // The "Show all languages" / "Show fewer languages" button's action.
    void toggleShowAll();

    OnboardingLanguageRow* row(const SpeechLanguage& language) const;
    OnboardingButton* showAllButton() const;
    OnboardingPrimaryButton* continueButton() const { return m_button; }
    OnboardingScrollArea* scrollArea() const { return m_scroll; }

protected:
    void layoutChildren() override;

private:
    void updateList(bool animated, Spring spring);

    AppSettings& m_settings;
    Sources m_sources;
    SpeechLanguage m_selected;
    bool m_showAll = false;
    QList<SpeechLanguage> m_suggested;
    OnboardingHeader* m_header;
    OnboardingLanguageList* m_list;
    OnboardingScrollArea* m_scroll;
    OnboardingPrimaryButton* m_button;
};

} // namespace zelm
