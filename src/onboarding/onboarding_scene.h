#pragma once

#include <QGraphicsScene>
#include <QPointer>

namespace zelm {

class Animator;
class Appearance;
class Clock;

// The scene the onboarding draws in, and what its items share: the one animator that moves them,
// the appearance they are drawn in and the clock that times their continuous motion.
class OnboardingScene : public QGraphicsScene {
    Q_OBJECT
public:
    OnboardingScene(Animator& animator, Appearance& appearance, const Clock& clock, QObject* parent = nullptr);

    Animator& animator() const { return *m_animator; }
    const Clock& clock() const { return *m_clock; }
    bool isDark() const;

    // The scene an item is in, or nullptr.
    static OnboardingScene* of(const QGraphicsItem* item);
    // Whether `item` is drawn in the dark appearance (light outside a scene).
    static bool isDark(const QGraphicsItem* item);

private:
    Animator* m_animator;
    QPointer<Appearance> m_appearance;
    const Clock* m_clock;
};

} // namespace zelm
