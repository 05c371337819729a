#pragma once

#include "onboarding/onboarding_blocks.h"
#include "onboarding/onboarding_view.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "settings/app_settings.h"
#include "ui/animations.h"
#include "ui/color.h"

#include <gtest/gtest.h>

#include <QGraphicsItem>
#include <QTest>

#include <memory>

namespace zelm::test {

// The flow on in-memory settings with a fixed clock, its own appearance and animations off.
class OnboardingOnSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Animations::setEnabled(false); }
    void TearDown() override { Animations::setEnabled(true); }

    // The flow at its own size, shown on its first step.
    std::unique_ptr<OnboardingView> showView()
    {
        auto view = std::make_unique<OnboardingView>(*settings, appearance, clock);
        view->resize(OnboardingView::kWidth, OnboardingView::kHeight);
        view->show();
        return view;
    }

    MemoryDefaultsSuites suites;
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(suites);
    Appearance appearance;
    FakeClock clock;
};

// The item of the current screen named `name`, when it is a T.
template <class T = QGraphicsObject>
T* findOnScreen(OnboardingView& view, const QString& name)
{
    QList<QGraphicsItem*> queue{view.currentScreen()};
    while (!queue.isEmpty()) {
        QGraphicsItem* item = queue.takeFirst();
        if (auto* object = item->toGraphicsObject(); object && object->objectName() == name)
            return dynamic_cast<T*>(object);
        queue.append(item->childItems());
    }
    return nullptr;
}

// Clicks `scenePoint` through the view, as the pointer would.
inline void clickAt(OnboardingView& view, QPointF scenePoint)
{
    const QPoint at = view.mapFromScene(scenePoint);
    QTest::mouseMove(view.viewport(), at);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
}

// Clicks the centre of `rect` of `item` (by default its bounds, or a primary button's own
// rectangle).
inline void clickItem(OnboardingView& view, const QGraphicsItem* item, QRectF rect = {})
{
    ASSERT_TRUE(item);
    if (rect.isEmpty()) {
        rect = item->boundingRect();
        if (auto* primary = dynamic_cast<const OnboardingPrimaryButton*>(item))
            rect = primary->buttonRect();
    }
    clickAt(view, item->mapToScene(rect.center()));
}

} // namespace zelm::test
