#include "x11_test_support.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

using namespace std::chrono_literals;
using test::Helper;

struct PasteCase {
    const char* name;
    QStringList probeArguments;
    QStringList targetArguments;
    bool arrives;
    QString finalTextLine;
    QString finalImageLine; // empty: no image afterwards
    // When the clipboard may come back, in ms after the keystroke.
    int givenBackFrom;
    int givenBackBefore;
};

class X11PasteTest : public ::testing::TestWithParam<PasteCase> {};

// The whole insertion road across processes: our text lands in the focused window exactly once,
// the clipboard holds it until that window fetched it, and afterwards holds the previous content
// again unless the user copied something in between.
TEST_P(X11PasteTest, PastesOnceAndGivesTheClipboardBackOnceFetched)
{
    ZELM_REQUIRE_X11();
    const PasteCase& c = GetParam();
    Helper target(QStringLiteral("zelm-x11-target"), c.targetArguments);
    const QString ready = target.waitForLine(QStringLiteral("ready"));
    ASSERT_FALSE(ready.isEmpty()) << target.errors().toStdString();

    Helper probe(QStringLiteral("zelm-x11-paste-probe"),
                 QStringList{QStringLiteral("--text"), QStringLiteral("Hello from Zelm."), QStringLiteral("--fetcher-pid"),
                             ready.section(u' ', 1, 1)}
                     + c.probeArguments);
    ASSERT_TRUE(probe.waitForExit(30s)) << probe.errors().toStdString();
    const QStringList probeLines = probe.lines();
    const QString log = probeLines.join(u'|') + QStringLiteral(" / ") + target.lines().join(u'|');

    if (c.arrives) {
        EXPECT_EQ(target.waitForLine(QStringLiteral("text ")), QStringLiteral("text Hello from Zelm.")) << log.toStdString();
        EXPECT_EQ(target.lines().filter(QStringLiteral("text ")).size(), 1) << "pasted exactly once: " << log.toStdString();
    } else {
        EXPECT_TRUE(target.lines().filter(QStringLiteral("text ")).isEmpty()) << log.toStdString();
    }
    EXPECT_TRUE(probeLines.contains(QStringLiteral("during Hello from Zelm."))) << log.toStdString();
    const int givenBack = probeLines.filter(QStringLiteral("given-back ")).value(0).section(u' ', 1).toInt();
    EXPECT_GE(givenBack, c.givenBackFrom) << log.toStdString();
    EXPECT_LT(givenBack, c.givenBackBefore) << log.toStdString();
    EXPECT_TRUE(probeLines.contains(c.finalTextLine)) << log.toStdString();
    if (c.finalImageLine.isEmpty())
        EXPECT_TRUE(probeLines.filter(QStringLiteral("final-image")).isEmpty());
    else
        EXPECT_TRUE(probeLines.contains(c.finalImageLine)) << log.toStdString();
}

const QStringList kPreviousTextAndImage{QStringLiteral("--previous-text"), QStringLiteral("before"),
                                        QStringLiteral("--previous-image")};

INSTANTIATE_TEST_SUITE_P(
    X11, X11PasteTest,
    ::testing::Values(
        PasteCase{"TextAndImageComeBack", kPreviousTextAndImage, {}, true, QStringLiteral("final-text before"),
                  QStringLiteral("final-image 16x12"), 600, 4000},
        PasteCase{"UserCopyMeanwhileStays",
                  {QStringLiteral("--previous-image")},
                  {QStringLiteral("--copy-after-paste"), QStringLiteral("copied by the user")},
                  true,
                  QStringLiteral("final-text copied by the user"),
                  {},
                  0,
                  4000},
        // A busy application fetches long after the keystroke: it still gets our text.
        PasteCase{"ALateFetchStillGetsOurText", kPreviousTextAndImage,
                  {QStringLiteral("--paste-after"), QStringLiteral("1500")}, true, QStringLiteral("final-text before"),
                  QStringLiteral("final-image 16x12"), 1500, 4000},
        // Nobody fetches: the clipboard comes back at the limit all the same.
        PasteCase{"NeverFetchedComesBackAtTheLimit",
                  kPreviousTextAndImage + QStringList{QStringLiteral("--limit"), QStringLiteral("2000")},
                  {QStringLiteral("--paste-after"), QStringLiteral("-1")}, false, QStringLiteral("final-text before"),
                  QStringLiteral("final-image 16x12"), 2000, 6000}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zelm
