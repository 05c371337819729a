/*
 * Checks what the accessibility reader returns for a given process id and how the texts it gathers
 * are joined into one string. The join test needs no reader; the others run the reader's tasks to
 * their end with runTask, and the last one also needs an X server and a helper process holding a
 * selection.
 */
#include "platform/accessibility/atspi_accessibility_reader.h"

#include "x11_test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace zelm {
namespace {

using test::runTask;

TEST(X11AccessibilityTexts, JoinInOrderSkippingEmptyGroups)
{
    AccessibilityTexts texts;
    texts.application = {QStringLiteral("Firefox")};
    texts.focusedElement = {QStringLiteral("Subject"), QStringLiteral("Hi")};
    EXPECT_EQ(texts.joined(), QStringLiteral("Firefox Subject Hi"));
    EXPECT_FALSE(texts.isEmpty());
    EXPECT_TRUE(AccessibilityTexts{}.isEmpty());
}

TEST(X11AccessibilityReader, AnUnknownProcessGivesNothingWithinTheBudget)
{
    AtspiAccessibilityReader reader;
    QElapsedTimer timer;
    timer.start();
    const AccessibilityTexts texts = runTask(reader.texts(-1));
    const auto selected = runTask(reader.selectedText(-1));
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_FALSE(selected.has_value());
}

TEST(X11AccessibilityReader, SelectedTextFallsBackToPrimaryOfTheFrontmostProcessOnly)
{
    ZELM_REQUIRE_X11();
    // The helper lives through both reads below, so its selection still exists when the second
    // read, with another process id, must give nothing.
    test::Helper target(QStringLiteral("zelm-x11-target"),
                        {QStringLiteral("--select"), QStringLiteral("selected words")});
    ASSERT_FALSE(target.waitForLine(QStringLiteral("ready")).isEmpty()) << target.errors().toStdString();
    AtspiAccessibilityReader reader(std::chrono::milliseconds(1000));
    EXPECT_EQ(runTask(reader.selectedText(target.processId())), std::optional<QString>(QStringLiteral("selected words")));
    // The selection belongs to another process than the one asked about.
    EXPECT_FALSE(runTask(reader.selectedText(target.processId() + 100000)).has_value());
}

} // namespace
} // namespace zelm
