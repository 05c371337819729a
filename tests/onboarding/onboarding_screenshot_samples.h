#pragma once

#include "onboarding_view_support.h"

#include "common/screenshot_folder.h"
#include "desktop/theme.h"
#include "onboarding/onboarding_backdrop.h"
#include "onboarding/onboarding_blocks.h"
#include "onboarding/onboarding_palette.h"

#include <QGraphicsItem>

namespace zelm::test {

// What an onboarding picture must show. The glows never reach the top trailing and bottom leading
// corners, so those show the backdrop's own gradient; a title is text in the onboarding's ink; a
// primary button is filled with the accent.
struct OnboardingLook {
    const char* title = nullptr;  // the objectName of the step's heading, if it shows one
    const char* button = nullptr; // the objectName of its primary button, if it shows one
    bool backdrop = true;         // false where a sheet dims the whole window
};

// Where `item` draws `local` in the picture of `view`.
inline QRect placeIn(OnboardingView& view, const QGraphicsItem& item, const QRectF& local)
{
    return view.mapFromScene(item.mapRectToScene(local)).boundingRect().translated(view.viewport()->pos());
}

// Saves `view` as `name`.png into the onboarding screenshot folder and checks `look` in it.
inline QImage saveOnboardingScreenshot(OnboardingView& view, const QString& name, bool dark, OnboardingLook look)
{
    QCoreApplication::processEvents();
    const QImage image = saveScreenshot(view, name, {}, QStringLiteral("screenshots/onboarding"));
    const int right = view.width() - 4;
    const int bottom = view.height() - 4;
    if (look.backdrop) {
        const auto stops = OnboardingBackdrop::gradientStops(dark);
        expectPixels(image, name,
                     {{{right, 4}, stops[0], "the backdrop's top", 6}, {{4, bottom}, stops[2], "the backdrop's bottom", 6}});
    }
    const auto shown = [&](const char* objectName) -> QGraphicsObject* {
        QGraphicsObject* item = findOnScreen(view, QString::fromLatin1(objectName));
        EXPECT_TRUE(item && item->isVisible() && item->effectiveOpacity() > 0.99)
            << name.toStdString() << ": " << objectName << " is not shown";
        return item && item->isVisible() ? item : nullptr;
    };
    if (look.title) {
        if (const auto* title = dynamic_cast<OnboardingBlock*>(shown(look.title)))
            expectDrawn(image, name,
                        {{placeIn(view, *title, QRectF(QPointF(0, 0), title->size())),
                          OnboardingPalette::ink().resolved(dark), "the title", 150}});
    }
    if (look.button) {
        if (const auto* button = dynamic_cast<OnboardingPrimaryButton*>(shown(look.button))) {
            const QRect face = placeIn(view, *button, button->buttonRect());
            expectPixels(image, name,
                         {{{face.left() + 14, face.center().y()}, Theme::accent().resolved(dark), "the button's accent", 24}});
            expectDrawn(image, name, {{face, Qt::white, "the button's label", 40, 30}});
        }
    }
    return image;
}

} // namespace zelm::test
