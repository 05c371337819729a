#pragma once

#include "onboarding/feature_demo.h"

namespace zelm {

// "Translate in place", acted out again and again: a sentence is highlighted as if selected, the
// translation shortcut goes down, and a dark bubble slides down above the sentence, first saying
// "Translating…", then showing the translation.
class TranslationDemo : public FeatureDemo {
    Q_OBJECT
public:
    enum class Phase { idle, selected, pressed, translating, shown };

    TranslationDemo(OnboardingScene& scene, const QString& original, const QString& translated,
                    const QString& shortcut);
    ~TranslationDemo() override;

    Phase phase() const { return m_phase; }
    QString original() const { return m_original; }
    QString translated() const { return m_translated; }
    QString shortcut() const { return m_shortcut; }

    CrossFadeText* bubbleText() const { return m_bubbleText; }
    // The bubble's symbol ("ellipsis" while translating, "character.bubble.fill" once shown).
    QString bubbleSymbol() const { return m_bubbleSymbol; }
    bool hasBubble() const { return m_phase == Phase::translating || m_phase == Phase::shown; }
    // What is on screen right now, part way through a change.
    double shownHighlight() const;
    double shownBubble() const;
    // The bubble's capsule in the demo's coordinates, where it rests.
    QRectF bubbleRect() const;
    QRectF sentenceBox() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    std::vector<DemoScript::Step> cycle() override;
    void layoutChildren() override;
    QMarginsF overhang() const override;

private:
    void setPhase(Phase phase, const DemoAnimation& animation);
    // Moves the bubble's text with the bubble, frame by frame.
    void placeBubbleText();
    qreal bubbleWidth(qreal width) const;
    qreal bubbleHeight(qreal width) const;

    Phase m_phase = Phase::idle;
    QString m_original;
    QString m_translated;
    QString m_shortcut;
    QString m_bubbleSymbol;
    QString m_previousSymbol;

    OnboardingText* m_sentence;
    CrossFadeText* m_bubbleText;
    std::unique_ptr<AnimatedValue> m_highlight;  // 0 to 1
    std::unique_ptr<AnimatedValue> m_bubble;     // 0 away above, 1 in place
    std::unique_ptr<AnimatedValue> m_symbolFade; // 0 previous symbol, 1 current
    std::unique_ptr<AnimatedValue> m_bubbleW;
    std::unique_ptr<AnimatedValue> m_bubbleH;
};

} // namespace zelm
