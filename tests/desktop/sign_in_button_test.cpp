/*
 * Checks how the sign-in button looks, words itself and reacts in its ready and busy states. The
 * drawing test grabs the button unshown at its preferred size, saves each picture and compares a
 * few telling pixels. Busy means disabled and drawn at reduced opacity, and leaving that state
 * must restore the very same picture. The other tests cover the replaceable click action and the
 * moment at which the style is fixed.
 */
#include "desktop/mac_web_sign_in_button.h"
#include "ui/color.h"
#include "common/scoped_switches.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

using namespace zelm;

namespace {

using Type = MacWebSignInButton::ButtonType;
using Style = MacWebSignInButton::Style;

// Falls back to the temporary folder when the variable is unset. mkpath also succeeds if the
// folder already exists.
QString screenshotDir()
{
    const QString root = qEnvironmentVariable("ZELM_BINARY_DIR", QDir::tempPath());
    const QString dir = root + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// The colour `top` drawn at `opacity` over `under`.
QColor blended(const QColor& top, const QColor& under, qreal opacity)
{
    // Each channel is a weighted mean, rounded to the nearest integer: 0 at opacity 0.25 over 240
    // gives 0 + 180 = 180.
    const auto mix = [opacity](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

// Allows a difference of 2 per channel for rounding. Alpha is not compared.
void expectNear(const QColor& actual, const QColor& expected, const std::string& what)
{
    EXPECT_NEAR(actual.red(), expected.red(), 2) << what;
    EXPECT_NEAR(actual.green(), expected.green(), 2) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), 2) << what;
}

TEST(SignInButtonTest, RendersEachTypeAndStyleReadyAndBusy)
{
    struct Case {
        Type type;
        bool dark;
        const char* name;
    };
    const Case cases[] = {
        {Type::signIn, false, "sign-in-black"},  {Type::continue_, false, "continue-black"},
        {Type::signUp, false, "sign-up-black"},  {Type::signIn, true, "sign-in-white"},
        {Type::continue_, true, "continue-white"}, {Type::signUp, true, "sign-up-white"},
    };
    const QString dir = screenshotDir();
    // Starts as a null image, so the first picture always differs from it. Later ones are compared
    // only with the picture just before.
    QImage previousText;
    for (const Case& c : cases) {
        MacWebSignInButton button(c.type, c.dark);
        button.resize(button.sizeHint());
        EXPECT_EQ(button.style(), c.dark ? Style::white : Style::black);
        const QColor face = c.dark ? Qt::white : Qt::black;
        const QColor ink = c.dark ? Qt::black : Qt::white;
        // The button fills only its rounded shape, so the palette's window colour is what shows at
        // the corners and through a busy, translucent face.
        const QColor window = button.palette().color(QPalette::Window);

        const QImage ready = button.grab().toImage();
        ASSERT_TRUE(ready.save(dir + "/sign-in-button-" + c.name + ".png"));
        const int midY = ready.height() / 2;
        expectNear(ready.pixelColor(5, midY), face, std::string(c.name) + " face");
        // Rounded corners: the very corner shows what is underneath.
        expectNear(ready.pixelColor(0, 0), window, std::string(c.name) + " corner");
        // Somewhere in the middle the wording is drawn in the opposite colour.
        bool inked = false;
        // Walks along the middle line and stops at the first pixel of pure ink colour. Blended
        // glyph edges do not count, so some stroke has to be fully covered.
        for (int x = 0; x < ready.width() && !inked; ++x)
            inked = ready.pixelColor(x, midY) == ink;
        EXPECT_TRUE(inked) << c.name;
        EXPECT_NE(ready, previousText) << c.name;
        previousText = ready;

        button.setBusy(true);
        EXPECT_FALSE(button.isEnabled());
        const QImage busy = button.grab().toImage();
        ASSERT_TRUE(busy.save(dir + "/sign-in-button-" + c.name + "-busy.png"));
        // The face is mixed with the window colour at kBusyOpacity, which shows that the whole
        // button is dimmed, not just its text.
        expectNear(busy.pixelColor(5, midY), blended(face, window, MacWebSignInButton::kBusyOpacity),
                   std::string(c.name) + " busy face");

        button.setBusy(false);
        EXPECT_TRUE(button.isEnabled());
        EXPECT_EQ(button.grab().toImage(), ready) << c.name;
    }
}

TEST(SignInButtonTest, TheWordingFollowsTheType)
{
    EXPECT_EQ(MacWebSignInButton(Type::signIn, false).title(), "Sign in with Apple");
    EXPECT_EQ(MacWebSignInButton(Type::continue_, false).title(), "Continue with Apple");
    EXPECT_EQ(MacWebSignInButton(Type::signUp, false).title(), "Sign up with Apple");
}

TEST(SignInButtonTest, AClickRunsTheNewestActionAndNothingWhileBusy)
{
    MacWebSignInButton button(Type::signIn, false);
    button.resize(button.sizeHint());
    button.show();
    QStringList ran;
    button.setAction([&ran] { ran << "first"; });
    QTest::mouseClick(&button, Qt::LeftButton);
    // Setting an action replaces the earlier one: the second click adds only "second".
    button.setAction([&ran] { ran << "second"; });
    QTest::mouseClick(&button, Qt::LeftButton);
    button.setBusy(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    // The Space key is tried as well as the mouse, because a focused button can also be pressed
    // from the keyboard.
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(ran, QStringList({"first", "second"}));
}

TEST(SignInButtonTest, TheStyleIsChosenOnceAtCreation)
{
    test::ScopedDarkAppearance appearance(true);
    // Without the dark argument the button takes its style from the current appearance, here dark,
    // which gives the white style.
    MacWebSignInButton button(Type::signIn);
    EXPECT_EQ(button.style(), Style::white);
    appearance.set(false);
    EXPECT_EQ(button.style(), Style::white);
    // A button created after the switch picks up the light appearance, while the existing one
    // keeps its style.
    EXPECT_EQ(MacWebSignInButton(Type::signIn).style(), Style::black);
}

} // namespace
