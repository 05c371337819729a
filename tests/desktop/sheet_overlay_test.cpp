/*
 * Exercises the overlay that covers a window, both as an alert with buttons and as a sheet with
 * arbitrary content. Each test opens it over a shown, active Window fixture, sends clicks or keys,
 * and checks what was reported. The overlay deletes itself some time after it is answered or
 * dismissed, so tests hold it in a QPointer and wait for that to become null.
 */
#include "desktop/sheet_overlay.h"
#include "ui/color.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace zelm {
namespace {

// Returns the first button below root whose text matches exactly, or null if there is none.
QAbstractButton* buttonNamed(QWidget* root, const QString& text)
{
    for (auto* button : root->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The appearance is the first member, so it outlives the window and any overlay on it. The field
// belongs to the window, and its pointer is valid only while the window exists.
struct Window {
    Appearance appearance;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* field = new QLineEdit(window.get());
    Window()
    {
        window->resize(600, 400);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
    }
};

TEST(SheetOverlayTest, AnAlertRunsItsChoiceOnceAndKeepsKeysFromWhatLiesBeneath)
{
    struct Case {
        const char* how;
        std::function<void(SheetOverlay*)> act;
        int expected;
    };
    // The expected number is the position of the chosen action in the list given to showAlert.
    // Escape picks the cancel role at 0, Return the preferred one at 1.
    const Case cases[] = {
        {"click", [](SheetOverlay* o) { buttonNamed(o, QStringLiteral("Empty Trash"))->click(); }, 1},
        {"escape", [](SheetOverlay* o) { QTest::keyClick(o->focusWidget(), Qt::Key_Escape); }, 0},
        {"return", [](SheetOverlay* o) { QTest::keyClick(o->focusWidget(), Qt::Key_Return); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Window w;
        QList<int> chosen;
        QPointer<SheetOverlay> overlay = showAlert(w.window.get(), QStringLiteral("Empty Trash?"), QStringLiteral("3 notes"),
                                                   {{QStringLiteral("Cancel"), AlertAction::Role::cancel},
                                                    {QStringLiteral("Empty Trash"), AlertAction::Role::preferred}},
                                                   [&](int index) { chosen.append(index); }, &w.appearance);
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->geometry(), w.window->rect());
        // Compared in the overlay's coordinates, which match the window's because the overlay
        // starts at its origin.
        EXPECT_EQ(overlay->content()->geometry().center(), w.window->rect().center());
        EXPECT_TRUE(overlay->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == overlay)
            << "the field beneath must not keep the keys";
        c.act(overlay);
        c.act(overlay); // a second answer while the sheet fades changes nothing
        EXPECT_EQ(chosen, QList<int> {c.expected});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay; }, 3000));
        // The field had the focus before the alert opened, so leaked keys would end up here.
        EXPECT_TRUE(w.field->text().isEmpty());
    }
}

TEST(SheetOverlayTest, AnAlertWithoutCancelIgnoresEscapeAndAWindowGoneFirstRunsNothing)
{
    Window w;
    int runs = 0;
    // With an empty action list the alert supplies a single OK button, which has no cancel role
    // for Escape to trigger.
    QPointer<SheetOverlay> overlay = showAlert(w.window.get(), QStringLiteral("Saved"), {}, {}, [&](int) { ++runs; },
                                               &w.appearance);
    ASSERT_TRUE(buttonNamed(overlay, QStringLiteral("OK")));
    QTest::keyClick(overlay->focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(overlay);
    EXPECT_EQ(runs, 0);
    // Destroying the window deletes the overlay as its child. That must not count as an answer, so
    // runs stays 0.
    w.window.reset();
    EXPECT_FALSE(overlay);
    EXPECT_EQ(runs, 0);
}

TEST(SheetOverlayTest, ASheetFollowsTheWindowAndAsksBeforeClosing)
{
    Window w;
    auto* content = new QWidget;
    content->setFixedSize(200, 100);
    // The sheet is anchored to the field, yet it has to cover the field's whole window.
    QPointer<SheetOverlay> overlay
        = SheetOverlay::present(w.field, content, {.escapeRequestsDismiss = true, .scrimClickRequestsDismiss = true},
                                &w.appearance);
    QSignalSpy requests(overlay, &SheetOverlay::dismissRequested);
    w.window->resize(800, 500);
    EXPECT_EQ(overlay->geometry(), w.window->rect());
    EXPECT_EQ(content->geometry().center(), w.window->rect().center());
    QTest::mouseClick(content, Qt::LeftButton);
    EXPECT_EQ(requests.count(), 0) << "a click on the sheet itself is not a click on the scrim";
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(overlay, Qt::Key_Escape);
    // One request comes from the click at (5, 5) on the scrim and one from Escape.
    EXPECT_EQ(requests.count(), 2);
    EXPECT_TRUE(overlay) << "the owner decides";
    QSignalSpy dismissed(overlay, &SheetOverlay::dismissed);
    overlay->dismiss();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay; }, 3000));
    EXPECT_EQ(dismissed.count(), 1);
}

} // namespace
} // namespace zelm
