#include "onboarding_test_support.h"

#include "desktop/key_labels.h"
#include "onboarding/feature_card.h"
#include "onboarding/key_cap.h"
#include "onboarding/onboarding_blocks.h"
#include "onboarding/onboarding_choice_row.h"
#include "onboarding/onboarding_dictation_key_step.h"
#include "onboarding/onboarding_palette.h"

#include <QGraphicsScene>
#include <QLabel>

using namespace zelm;
using namespace zelm::test;

namespace {

using OnboardingWords = OnboardingStepTest;

// Every text a step shows, painted items and widgets alike.
QStringList shownTexts(OnboardingView& view)
{
    QStringList texts;
    for (QGraphicsItem* item : view.scene()->items()) {
        if (const auto* text = dynamic_cast<OnboardingText*>(item))
            texts.append(text->text());
        else if (const auto* row = dynamic_cast<OnboardingChoiceRow*>(item))
            texts.append(row->title());
        else if (const auto* cap = dynamic_cast<KeyCap*>(item))
            texts.append(cap->shownLabel());
        else if (const auto* card = dynamic_cast<FeatureCard*>(item))
            texts.append(card->caption());
    }
    for (const QLabel* label : view.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

// No step names the other platform's keys, system, settings application or phone; the one
// feature that involves the companion phone keyboard (the ready step's hint) keeps it.
TEST_F(OnboardingWords, EveryStepSpeaksOfThisDesktop)
{
    for (const OnboardingStep step : kAllOnboardingSteps) {
        SCOPED_TRACE(onboardingStepName(step));
        auto view = makeView(step);
        const QStringList texts = shownTexts(*view);
        EXPECT_FALSE(texts.isEmpty());
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_FALSE(containsForeignKeySign(text));
            for (const char* word : {"macOS", "iPhone", "System Settings", "Option", "Command", "Globe", "Cmd"})
                EXPECT_FALSE(text.contains(QLatin1String(word))) << word;
        }
    }
}

TEST_F(OnboardingWords, TheKeyStepNamesTheKeysOfThisKeyboard)
{
    auto view = makeView(OnboardingStep::keyboard);
    const QStringList texts = shownTexts(*view);
    for (const char* name : {"fn / Right Ctrl", "Right Super", "Right Alt"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(name))) << name;
}

// With fn chosen (and so its tip shown) the whole Accessibility card shows above the buttons of
// the 960 by 720 window, and the header keeps its text in view.
TEST_F(OnboardingWords, TheKeyStepShowsTheWholeCardWithTheFnTip)
{
    trust.setTrusted(true);
    settings.setMacDictationKey(MacDictationKey::fn);
    auto view = makeView(OnboardingStep::keyboard);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(*view, "fnTip"));
    const auto* card = find<OnboardingBlock>(*view, "accessibilityCard");
    const auto* buttons = find<OnboardingBlock>(*view, "buttons");
    ASSERT_TRUE(card && buttons);
    const auto shape = [](const OnboardingBlock* block) {
        return block->mapRectToScene(QRectF(QPointF(0, 0), block->size()));
    };
    EXPECT_LE(shape(card).bottom(), shape(buttons).top() + 0.5);
    EXPECT_LT(find<OnboardingBlock>(*view, "fnTip")->size().height(), 20) << "one line";
    auto* step = dynamic_cast<OnboardingDictationKeyStep*>(view->currentScreen());
    ASSERT_TRUE(step);
    EXPECT_LE(step->scrollOffset(), 18);
}

// The product name beside "Let's set up" is plainly visible in both appearances: dots of the
// heading's own ink, not faint grey specks.
TEST_F(OnboardingWords, TheWelcomeNameStandsOutBesideTheHeading)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        appearance.setDark(dark);
        auto view = makeView(OnboardingStep::welcome);
        QCoreApplication::processEvents();
        const auto* name = find<OnboardingPixelText>(*view, "productName");
        ASSERT_TRUE(name);
        const QRect rect = view->mapFromScene(name->sceneBoundingRect()).boundingRect();
        // Dots of at least two pixels, as tall as the heading's type.
        ASSERT_GT(name->grid().rows(), 0);
        EXPECT_GE(0.76 * name->size().height() / name->grid().rows(), 2.0);
        EXPECT_GE(name->size().height(), 28);
        const QImage image = view->viewport()->grab().toImage();
        const QColor ink = OnboardingPalette::ink().resolved(dark);
        int strong = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::max({std::abs(c.red() - ink.red()), std::abs(c.green() - ink.green()),
                              std::abs(c.blue() - ink.blue())}) < 60)
                    ++strong;
            }
        }
        // Many dots at full ink whatever the shimmer's moment.
        EXPECT_GT(strong, 60);
    }
}

} // namespace
