#pragma once

#include <QGraphicsScene>
#include <QPointer>

#include <utility>
#include <vector>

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

    // Repaints `rect` of `item` (its whole bounds without one). Asked during the animator's frame
    // while a view collects the frame's changes, it is drawn with the rest of them once the frame
    // is done; otherwise it is an ordinary update.
    void redraw(QGraphicsItem* item, const QRectF& rect = QRectF());
    // From now on a view takes each frame's changes (takeFrameChanges) and draws them.
    void collectFrameChanges() { m_collectsFrameChanges = true; }
    // What changed in the frame, in scene coordinates.
    std::vector<QRectF> takeFrameChanges() { return std::exchange(m_frameChanges, {}); }

private:
    Animator* m_animator;
    QPointer<Appearance> m_appearance;
    const Clock* m_clock;
    bool m_collectsFrameChanges = false;
    std::vector<QRectF> m_frameChanges;
};

} // namespace zelm
