#include "onboarding_test_support.h"

#include "common/screenshot_folder.h"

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

// The key step's whole Accessibility card sits above the buttons of the 960 by 720 window, and
// the header keeps its text in view.
void expectTheCardAboveTheButtons(OnboardingView& view)
{
    const auto* card = findOnScreen<OnboardingBlock>(view, "accessibilityCard");
    const auto* buttons = findOnScreen<OnboardingBlock>(view, "buttons");
    ASSERT_TRUE(card && buttons);
    const auto shape = [](const OnboardingBlock* block) {
        return block->mapRectToScene(QRectF(QPointF(0, 0), block->size()));
    };
    EXPECT_LE(shape(card).bottom(), shape(buttons).top() + 0.5);
    const auto* step = dynamic_cast<OnboardingDictationKeyStep*>(view.currentScreen());
    ASSERT_TRUE(step);
    EXPECT_LE(step->scrollOffset(), 18);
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

// With fn chosen its tip shows, on one line, and the card still fits above the buttons.
TEST_F(OnboardingWords, TheKeyStepShowsTheWholeCardWithTheFnTip)
{
    trust.setTrusted(true);
    settings.setMacDictationKey(MacDictationKey::fn);
    auto view = makeView(OnboardingStep::keyboard);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(*view, "fnTip"));
    expectTheCardAboveTheButtons(*view);
    EXPECT_LT(find<OnboardingBlock>(*view, "fnTip")->size().height(), 20) << "one line";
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

// How much the pixels of `rect` stand out from `background`, on average: 0 for none, 255 for
// every pixel at the far end of the scale.
double inkOf(const QImage& image, const QRect& rect, const QColor& background)
{
    double sum = 0;
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            sum += std::abs(qGray(image.pixel(x, y)) - qGray(background.rgb()));
            ++count;
        }
    }
    return count ? sum / count : 0;
}

// The pixel name reads about as strong as the bold words beside it, at every moment of its
// shimmer and in both appearances: ink per area of its box against that of the words' box.
TEST_F(OnboardingWords, TheWelcomeNameReadsAsStrongAsTheWordsAtEveryMoment)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        appearance.setDark(dark);
        auto view = makeView(OnboardingStep::welcome);
        const auto* name = find<OnboardingPixelText>(*view, "productName");
        const auto* heading = find<OnboardingBlock>(*view, "heading");
        ASSERT_TRUE(name && heading);
        const QRect nameBox = view->mapFromScene(name->sceneBoundingRect()).boundingRect().adjusted(1, 1, -1, -1);
        const QRect headingBox = view->mapFromScene(heading->sceneBoundingRect()).boundingRect();
        const QRect wordsBox(headingBox.left(), nameBox.top(), nameBox.left() - 10 - headingBox.left(), nameBox.height());
        double weakest = 1e9;
        for (int second = 0; second < 10; ++second) {
            clock.setNow(QDateTime(QDate(2026, 3, 7), QTime(12, 0, second, 370), Qt::UTC));
            view->viewport()->update();
            QCoreApplication::processEvents();
            const QImage image = view->viewport()->grab().toImage();
            const QColor background = image.pixelColor(headingBox.left() - 6, nameBox.center().y());
            const double ratio = inkOf(image, nameBox, background) / inkOf(image, wordsBox, background);
            weakest = std::min(weakest, ratio);
        }
        // The plain shimmer, down to a third of the ink and washed with white glints, came to
        // little more than half in the light appearance.
        EXPECT_GT(weakest, 0.85);
    }
}

// Without Accessibility the card gives the reason in place of the request (the desktop asks
// nothing then), and the whole card, its padding included, shows above the two buttons with fn
// or another key chosen, while the header keeps its text in view.
TEST_F(OnboardingWords, TheKeyStepShowsTheWholeCardWithoutAccessibility)
{
    const QString reason = QStringLiteral(
        "Zelm needs an X11 session to hear the dictation key and paste into other applications; a Wayland session "
        "does not let it. Log out and choose an X11 (Xorg) session on the login screen.");
    trust.setExplanation(reason);
    const struct {
        bool trusted;
        MacDictationKey key;
    } cases[] = {{false, MacDictationKey::fn}, {false, MacDictationKey::rightOption}, {true, MacDictationKey::fn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "trusted " << c.trusted << ", key " << caseName(c.key).toStdString());
        trust.setTrusted(c.trusted);
        settings.setMacDictationKey(c.key);
        auto view = makeView(OnboardingStep::keyboard);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(*view, "trustExplanation"), !c.trusted);
        EXPECT_EQ(shown(*view, "accessibilityRequest"), c.trusted);
        if (!c.trusted) {
            EXPECT_TRUE(shownTexts(*view).contains(reason));
        }
        expectTheCardAboveTheButtons(*view);
    }
}

// The key step as a user of a Wayland session sees it, for a person to look at.
TEST_F(OnboardingWords, KeyStepWithoutAccessibilityScreenshots)
{
    trust.setTrusted(false);
    trust.setExplanation(QStringLiteral(
        "Zelm needs an X11 session to hear the dictation key and paste into other applications; a Wayland session "
        "does not let it. Log out and choose an X11 (Xorg) session on the login screen."));
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        auto view = makeView(OnboardingStep::keyboard);
        QCoreApplication::processEvents();
        test::saveScreenshot(*view, dark ? QStringLiteral("keyboard_wayland_dark") : QStringLiteral("keyboard_wayland_light"));
    }
}

} // namespace
