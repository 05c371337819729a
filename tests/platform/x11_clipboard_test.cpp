#include "platform/clipboard/memory_clipboard.h"
#include "platform/clipboard/qt_clipboard.h"

#include "x11_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace zelm {
namespace {

QImage redImage()
{
    QImage image(16, 12, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

ClipboardSnapshot richContent()
{
    ClipboardSnapshot content;
    content.formats = {
        {QStringLiteral("text/plain"), QByteArray("previous")},
        {QStringLiteral("text/html"), QByteArray("<b>previous</b>")},
        {QStringLiteral("text/uri-list"), QByteArray("file:///tmp/a.txt\r\n")},
    };
    content.image = redImage();
    return content;
}

// Both clipboards keep the same promise; the Qt one is the platform's (offscreen here, the X11
// CLIPBOARD under xcb, which x11_paste_test covers).
class ClipboardLoanTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam())
            clipboard = std::make_unique<QtClipboard>();
        else
            clipboard = std::make_unique<MemoryClipboard>();
    }
    void userCopies(const ClipboardSnapshot& content)
    {
        if (auto* memory = qobject_cast<MemoryClipboard*>(clipboard.get()))
            memory->userCopies(content);
        else
            clipboard->restore(content); // another writer than the loan
    }
    std::unique_ptr<Clipboard> clipboard;
};

TEST_P(ClipboardLoanTest, GivesEveryFormatBackIncludingAnImage)
{
    userCopies(richContent());
    const ClipboardLoan loan = clipboard->lendForText(QStringLiteral("dictated text"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("dictated text"));
    EXPECT_TRUE(clipboard->snapshot().image.isNull()) << "our text replaces everything while lent";

    ASSERT_TRUE(clipboard->giveBack(loan));
    const ClipboardSnapshot after = clipboard->snapshot();
    EXPECT_EQ(clipboard->text(), QStringLiteral("previous"));
    EXPECT_EQ(after.data(QStringLiteral("text/html")), QByteArray("<b>previous</b>"));
    EXPECT_EQ(after.data(QStringLiteral("text/uri-list")), QByteArray("file:///tmp/a.txt\r\n"));
    ASSERT_FALSE(after.image.isNull());
    EXPECT_EQ(after.image.size(), QSize(16, 12));
    EXPECT_EQ(after.image.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_FALSE(clipboard->giveBack(loan)) << "a loan is given back once";
}

TEST_P(ClipboardLoanTest, KeepsWhatTheUserCopiedMeanwhile)
{
    userCopies(richContent());
    const ClipboardLoan loan = clipboard->lendForText(QStringLiteral("dictated text"));
    ClipboardSnapshot copied;
    copied.formats = {{QStringLiteral("text/plain"), QByteArray("user copy")}};
    userCopies(copied);
    EXPECT_FALSE(clipboard->giveBack(loan));
    EXPECT_EQ(clipboard->text(), QStringLiteral("user copy"));
}

// What was read ahead stands for the selection only until it changes.
TEST_P(ClipboardLoanTest, AReadAheadServesOneLoanAndNoLaterCopy)
{
    userCopies(richContent());
    clipboard->readAhead();
    ClipboardLoan loan = clipboard->lendForText(QStringLiteral("first"));
    ASSERT_TRUE(clipboard->giveBack(loan));
    EXPECT_EQ(clipboard->text(), QStringLiteral("previous"));
    EXPECT_FALSE(clipboard->snapshot().image.isNull());

    clipboard->readAhead();
    ClipboardSnapshot copied;
    copied.formats = {{QStringLiteral("text/plain"), QByteArray("copied while speaking")}};
    userCopies(copied);
    loan = clipboard->lendForText(QStringLiteral("second"));
    ASSERT_TRUE(clipboard->giveBack(loan));
    EXPECT_EQ(clipboard->text(), QStringLiteral("copied while speaking"));
}

TEST_P(ClipboardLoanTest, AnEmptyClipboardIsEmptyAgainAfterwards)
{
    userCopies({});
    const ClipboardLoan loan = clipboard->lendForText(QStringLiteral("dictated text"));
    EXPECT_TRUE(loan.previous.isEmpty());
    ASSERT_TRUE(clipboard->giveBack(loan));
    EXPECT_TRUE(clipboard->text().isEmpty());
    EXPECT_TRUE(clipboard->snapshot().isEmpty());
}

TEST_P(ClipboardLoanTest, AnOutstandingLoanIsGivenBackAtQuit)
{
    userCopies(richContent());
    clipboard->lendForText(QStringLiteral("dictated text"));
    EXPECT_EQ(clipboard->outstandingLoans(), 1);
    clipboard->handOverAtQuit(std::chrono::milliseconds(100));
    EXPECT_EQ(clipboard->outstandingLoans(), 0);
    EXPECT_EQ(clipboard->text(), QStringLiteral("previous"));
}

INSTANTIATE_TEST_SUITE_P(X11, ClipboardLoanTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Qt" : "Memory"; });

ClipboardSnapshot plainText(const char* text)
{
    ClipboardSnapshot content;
    content.formats = {{QStringLiteral("text/plain"), QByteArray(text)}};
    return content;
}

// PRIMARY is lent beside the clipboard (terminals paste it) and each comes back on its own
// terms: a selection the user made meanwhile stays, the clipboard still comes back.
TEST(MemoryClipboardPrimary, BothSelectionsAreLentAndEachGivenBackWhileOurs)
{
    MemoryClipboard clipboard;
    clipboard.userCopies(richContent());
    clipboard.userCopies(plainText("selected"), ClipboardMode::primary);
    ClipboardLoan loan = clipboard.lendForText(QStringLiteral("dictated"));
    EXPECT_EQ(clipboard.text(ClipboardMode::primary), QStringLiteral("dictated"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));
    clipboard.userCopies(plainText("selected meanwhile"), ClipboardMode::primary);
    EXPECT_TRUE(clipboard.giveBack(loan));
    EXPECT_EQ(clipboard.text(ClipboardMode::primary), QStringLiteral("selected meanwhile"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("previous"));

    // A clipboard that held nothing keeps the text when asked to; PRIMARY still comes back.
    clipboard.userCopies({});
    loan = clipboard.lendForText(QStringLiteral("kept"), EmptyClipboard::keepsText);
    EXPECT_FALSE(clipboard.giveBack(loan));
    EXPECT_EQ(clipboard.text(), QStringLiteral("kept"));
    EXPECT_EQ(clipboard.text(ClipboardMode::primary), QStringLiteral("selected meanwhile"));
}

// At quit, what we hold on the user's behalf goes to the clipboard manager, what the user's
// other applications hold is theirs to hand over.
TEST(MemoryClipboardPrimary, OnlyWhatWeHoldIsHandedOverAtQuit)
{
    MemoryClipboard clipboard;
    clipboard.setHasManager(true);
    clipboard.userCopies(plainText("owned by another application"));
    EXPECT_FALSE(clipboard.handOverAtQuit());
    const ClipboardLoan loan = clipboard.lendForText(QStringLiteral("dictated"));
    ASSERT_TRUE(clipboard.giveBack(loan));
    EXPECT_TRUE(clipboard.handOverAtQuit());
    ASSERT_TRUE(clipboard.savedByManager().has_value());
    EXPECT_EQ(clipboard.savedByManager()->data(QStringLiteral("text/plain")), QByteArray("owned by another application"));
}

TEST(X11QtClipboard, AnotherWriterInThisProcessAlsoEndsTheLoan)
{
    QtClipboard clipboard;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const ClipboardLoan loan = clipboard.lendForText(QStringLiteral("ours"));
    // Same text, but set by somebody else: still not ours to overwrite.
    QGuiApplication::clipboard()->setText(QStringLiteral("ours"));
    EXPECT_FALSE(clipboard.giveBack(loan));
    EXPECT_EQ(clipboard.text(), QStringLiteral("ours"));
}

struct RaceCase {
    const char* name;
    QStringList arguments;
    QStringList expectedLines;
};

class X11SelectionRaceTest : public ::testing::TestWithParam<RaceCase> {};

// An application that takes a selection a moment before we write it (our copy keystroke answered
// late) leaves Qt's server time behind its own: the write must still land, or the user's
// clipboard is left with the application's empty copy.
TEST_P(X11SelectionRaceTest, AWriteRightAfterAnotherClientsTakeStillLands)
{
    ZELM_REQUIRE_X11();
    const RaceCase& c = GetParam();
    test::Helper race(QStringLiteral("zelm-x11-selection-race"), c.arguments);
    ASSERT_TRUE(race.waitForExit(std::chrono::seconds(20))) << race.errors().toStdString();
    EXPECT_EQ(race.lines().join(u'|').toStdString(), c.expectedLines.join(u'|').toStdString())
        << race.errors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    X11, X11SelectionRaceTest,
    ::testing::Values(
        RaceCase{"ClipboardRestored", {"--write", "restore"}, {"owner ours", "final-text previous", "final-image 16x12"}},
        RaceCase{"PrimaryRestored",
                 {"--primary", "--write", "restore"},
                 {"owner ours", "final-text previous", "final-image 16x12"}},
        RaceCase{"EmptiedAgain", {"--write", "clear"}, {"owner none", "final-text "}},
        RaceCase{"TextLent", {"--write", "text"}, {"owner ours", "final-text ours"}}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zelm
