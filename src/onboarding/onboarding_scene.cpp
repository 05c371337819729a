#include "onboarding/onboarding_scene.h"

#include "ui/animator.h"
#include "ui/color.h"

#include <QGraphicsItem>

namespace zelm {

OnboardingScene::OnboardingScene(Animator& animator, Appearance& appearance, const Clock& clock, QObject* parent)
    : QGraphicsScene(parent)
    , m_animator(&animator)
    , m_appearance(&appearance)
    , m_clock(&clock)
{
    // Items are few and most of them move: an index would be rebuilt on every frame.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    connect(&appearance, &Appearance::appearanceChanged, this, [this] {
        // Cached items keep their last picture until they are told to repaint.
        const auto all = items();
        for (QGraphicsItem* item : all)
            item->update();
        update();
    });
}

bool OnboardingScene::isDark() const
{
    return m_appearance && m_appearance->isDark();
}

OnboardingScene* OnboardingScene::of(const QGraphicsItem* item)
{
    return item ? qobject_cast<OnboardingScene*>(item->scene()) : nullptr;
}

bool OnboardingScene::isDark(const QGraphicsItem* item)
{
    const OnboardingScene* scene = of(item);
    return scene && scene->isDark();
}

void OnboardingScene::redraw(QGraphicsItem* item, const QRectF& rect)
{
    if (!item || item->scene() != this || !item->isVisible())
        return;
    // A cached item must be told to draw itself again.
    if (!m_collectsFrameChanges || !m_animator->isInFrame() || item->cacheMode() != QGraphicsItem::NoCache) {
        item->update(rect);
        return;
    }
    m_frameChanges.push_back(item->mapRectToScene(rect.isNull() ? item->boundingRect() : rect));
}

} // namespace zelm
