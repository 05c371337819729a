#include "x11_test_support.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

using test::Helper;

struct PasteCase {
    const char* name;
    QStringList probeArguments;
    QStringList targetArguments;
    QString restoredLine;
    QString finalTextLine;
    QString finalImageLine; // empty: no image afterwards
};

class X11PasteTest : public ::testing::TestWithParam<PasteCase> {};

// The whole insertion road across processes: our text lands in the focused window exactly once,
// the clipboard holds it meanwhile, and afterwards holds the previous content again unless the
// user copied something in between.
TEST_P(X11PasteTest, PastesOnceAndGivesTheClipboardBack)
{
    ZELM_REQUIRE_X11();
    const PasteCase& c = GetParam();
    Helper target(QStringLiteral("zelm-x11-target"), c.targetArguments);
    ASSERT_FALSE(target.waitForLine(QStringLiteral("ready")).isEmpty()) << target.errors().toStdString();

    Helper probe(QStringLiteral("zelm-x11-paste-probe"),
                 QStringList{QStringLiteral("--text"), QStringLiteral("Hello from Zelm.")} + c.probeArguments);
    ASSERT_TRUE(probe.waitForExit()) << probe.errors().toStdString();
    const QStringList probeLines = probe.lines();

    EXPECT_EQ(target.waitForLine(QStringLiteral("text ")), QStringLiteral("text Hello from Zelm."));
    EXPECT_EQ(target.lines().filter(QStringLiteral("text ")).size(), 1) << "pasted exactly once: " << target.lines().join(u'|').toStdString();
    EXPECT_TRUE(probeLines.contains(QStringLiteral("during Hello from Zelm."))) << probeLines.join(u'|').toStdString();
    EXPECT_TRUE(probeLines.contains(c.restoredLine)) << probeLines.join(u'|').toStdString();
    EXPECT_TRUE(probeLines.contains(c.finalTextLine)) << probeLines.join(u'|').toStdString();
    if (c.finalImageLine.isEmpty())
        EXPECT_TRUE(probeLines.filter(QStringLiteral("final-image")).isEmpty());
    else
        EXPECT_TRUE(probeLines.contains(c.finalImageLine)) << probeLines.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    X11, X11PasteTest,
    ::testing::Values(
        PasteCase{"TextAndImageComeBack",
                  {QStringLiteral("--previous-text"), QStringLiteral("before"), QStringLiteral("--previous-image")},
                  {},
                  QStringLiteral("restored 1"),
                  QStringLiteral("final-text before"),
                  QStringLiteral("final-image 16x12")},
        PasteCase{"UserCopyMeanwhileStays",
                  {QStringLiteral("--previous-image")},
                  {QStringLiteral("--copy-after-paste"), QStringLiteral("copied by the user")},
                  QStringLiteral("restored 0"),
                  QStringLiteral("final-text copied by the user"),
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zelm
