#pragma once

#include "onboarding/feature_demo.h"

namespace zelm {

// "Capture a quick note", acted out again and again: the voice-note shortcut goes down, a round
// record button pulses while recording, the status turns to saving, the microphone becomes a
// check mark and a new note slides into the list above an older one.
class NotesDemo : public FeatureDemo {
    Q_OBJECT
public:
    enum class Phase { idle, recording, saving, saved };
    static constexpr qreal kListMinHeight = 70;

    NotesDemo(OnboardingScene& scene, const QString& shortcut);
    ~NotesDemo() override;

    Phase phase() const { return m_phase; }
    bool pulse() const { return m_pulse; }
    QString shortcut() const { return m_shortcut; }

    // "checkmark" once saved, "mic.fill" before.
    QString buttonSymbol() const { return m_symbol; }
    bool hasNewNote() const { return m_phase == Phase::saved; }
    // What is on screen right now, part way through a change.
    double shownRingOpacity() const;
    double shownRingScale() const;
    double shownButtonScale() const;
    double shownNewNote() const;
    // The notes list and the rows in it where they rest, in the demo's coordinates.
    QRectF listRect() const;
    QRectF olderNoteRect() const;
    QRectF recordButtonRect() const;
    // Where the ring and the button may reach.
    QRectF buttonArea() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    std::vector<DemoScript::Step> cycle() override;
    void layoutChildren() override;

private:
    void setPhase(Phase phase, const DemoAnimation& animation);
    void setPulse(bool pulse);
    qreal rowHeight() const;
    qreal listTop() const;
    void paintRow(QPainter& painter, const QRectF& rect, const QString& title, const QString& time, bool fresh) const;

    Phase m_phase = Phase::idle;
    bool m_pulse = false;
    QString m_shortcut;
    QString m_symbol;
    QString m_previousSymbol;

    std::unique_ptr<AnimatedValue> m_ring;        // opacity
    std::unique_ptr<AnimatedValue> m_ringScale;
    std::unique_ptr<AnimatedValue> m_buttonScale;
    std::unique_ptr<AnimatedValue> m_symbolSwap;  // 0 previous symbol, 1 current
    std::unique_ptr<AnimatedValue> m_newNote;     // 0 absent, 1 in place
    std::unique_ptr<AnimatedValue> m_listShift;   // how far the older note has moved down
};

} // namespace zelm
