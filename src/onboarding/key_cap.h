#pragma once

#include "desktop/key_labels.h"
#include "onboarding/demo_script.h"
#include "onboarding/onboarding_blocks.h"

#include <memory>

namespace zelm {

// One keyboard key of a demonstration, up or pressed: a soft key with its label, or, pressed,
// a slightly smaller accent key with a white label and a coloured glow. Whoever presses it says
// how the change moves.
class KeyCap : public OnboardingBlock {
    Q_OBJECT
public:
    // `label` as the demonstrations write it; the cap shows platformKeyLabel() of it.
    KeyCap(const QString& label, Animator& animator, QGraphicsItem* parent = nullptr);
    ~KeyCap() override;

    QString label() const { return m_label; }
    QString shownLabel() const { return m_shown; }
    bool isPressed() const { return m_pressed; }
    void setPressed(bool pressed, const DemoAnimation& animation = DemoAnimation::none());
    // 0 up, 1 pressed, in between while it moves.
    double pressAmount() const;

    qreal heightForWidth(qreal width) const override;
    qreal preferredWidth(qreal offered) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QMarginsF overhang() const override;

private:
    QString m_label;
    QString m_shown;
    bool m_pressed = false;
    std::unique_ptr<AnimatedValue> m_press;
};

} // namespace zelm
