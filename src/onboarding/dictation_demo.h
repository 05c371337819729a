#pragma once

#include "onboarding/feature_demo.h"

#include <array>

namespace zelm {

// "Dictate anywhere", acted out again and again: the dictation key goes down, level bars jump
// while the spoken words arrive one by one, fillers and all; the key comes up, the words are
// cleaned up and replaced by the polished sentence. Nothing is recorded: the texts are fixed and
// the bars random.
class DictationDemo : public FeatureDemo {
    Q_OBJECT
public:
    enum class Phase { idle, pressed, listening, polishing, done };
    static constexpr int kBarCount = 7;

    explicit DictationDemo(OnboardingScene& scene);
    ~DictationDemo() override;

    Phase phase() const { return m_phase; }
    QString typed() const { return m_typed; }
    const std::array<double, kBarCount>& wave() const { return m_wave; }
    QString raw() const { return m_raw; }
    QString polished() const { return m_polished; }

    CrossFadeText* transcript() const { return m_transcript; }
    // The badge under the transcript ("Cleaning up…", "Typed for you"), empty when none.
    QString badge() const;
    // What is on screen right now, part way through a change.
    double shownBarOpacity() const;
    double shownBarHeight(int bar) const;
    // The drawn transcript box, in the demo's coordinates.
    QRectF transcriptBox() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    std::vector<DemoScript::Step> cycle() override;
    void layoutChildren() override;

private:
    void setPhase(Phase phase, const DemoAnimation& animation);
    void appendWord(const QString& word, const DemoAnimation& animation);
    void setWave(const std::array<double, kBarCount>& wave, const DemoAnimation& animation);
    void updateTranscript(const DemoAnimation& animation);
    qreal transcriptTop() const;
    // What the level bars and the badge may cover.
    QRectF barsRect() const;
    QRectF badgeRect() const;

    Phase m_phase = Phase::idle;
    QString m_typed;
    std::array<double, kBarCount> m_wave;
    QString m_raw;
    QString m_polished;

    CrossFadeText* m_transcript;
    std::array<std::unique_ptr<AnimatedValue>, kBarCount> m_bars;
    std::unique_ptr<AnimatedValue> m_barOpacity;
    std::unique_ptr<AnimatedValue> m_cleaningBadge;
    std::unique_ptr<AnimatedValue> m_typedBadge;
};

} // namespace zelm
