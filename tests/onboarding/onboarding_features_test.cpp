/*
 * Drives the features step of the onboarding flow through its three cards: dictation, translation
 * and quick notes. Each card holds a demo that plays a timed script, and the tests stop it at
 * chosen moments to compare phase, texts and drawn values. play() moves the fake clock and the
 * animator together, so both have to be advanced through it. Other tests cover paging, the
 * stopping and deletion of demos that are left, key names, card heights and screenshots.
 */
#include "onboarding_screenshot_samples.h"
#include "desktop/theme.h"
#include "onboarding/dictation_demo.h"
#include "onboarding/feature_card.h"
#include "onboarding/key_cap.h"
#include "onboarding/notes_demo.h"
#include "onboarding/onboarding_features_step.h"
#include "onboarding/onboarding_scene.h"
#include "onboarding/onboarding_view.h"
#include "onboarding/translation_demo.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "settings/app_settings.h"
#include "ui/animations.h"
#include "ui/animator.h"
#include "ui/color.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zelm;

namespace {

// The flow on the features step, on a fake clock with frames stepped by hand, so every script
// runs on the test's time.
class FeaturesStep : public ::testing::Test {
protected:
    // With animations off, fades and presses jump to their end values, which lets the key-moment
    // tests compare exactly. The switch is static, so TearDown puts it back for the tests that
    // follow; tests about movement turn it on before open().
    void SetUp() override { Animations::setEnabled(false); }
    void TearDown() override { Animations::setEnabled(true); }

    void open(bool manual = true)
    {
        // Assigning replaces an earlier view, so a test can call open() again for a new flow.
        view = std::make_unique<OnboardingView>(settings, appearance, clock);
        view->resize(OnboardingView::kWidth, OnboardingView::kHeight);
        view->animator().setManual(manual);
        view->show();
        // Walks the flow by step value instead of a fixed number of moves, so it does not depend
        // on how many steps come first.
        while (view->step() != OnboardingStep::features)
            view->advance();
        // This also plays 1.5 s of the first card's script; a test that needs the script from zero
        // must leave the step and come back.
        settle();
    }
    // Null when another step is on screen, so callers assert on it before using it.
    OnboardingFeaturesStep* step() const { return dynamic_cast<OnboardingFeaturesStep*>(view->currentScreen()); }
    template <class Demo>
    Demo* demo() const
    {
        // Null as well when the step has no card yet or the card shows a different demo, so this
        // doubles as a check of which card is up.
        return step() && step()->card() ? dynamic_cast<Demo*>(step()->card()->content()) : nullptr;
    }
    // Moves the clock and the frames on together, 10 ms at a time.
    void play(double seconds)
    {
        // Rounding first keeps a product such as 299.999 from losing a millisecond. A remainder
        // below 10 ms still costs a full tick, so 15 ms plays 20, and a negative time plays
        // nothing.
        for (int ms = 0; ms < int(std::lround(seconds * 1000)); ms += 10) {
            clock.advanceMs(10);
            view->animator().advance(0.01);
        }
    }
    // Plays on to `at` seconds after the card on screen came: the moments of its script.
    void playUntil(double at)
    {
        // Subtracts what has already been played: going from 0.8 to 1.5 plays 0.7 s. Moments must
        // therefore rise, and cardCame() must have been called when the card appeared.
        const double now = double(clock.monotonicMs() - m_cardStart) / 1000;
        play(at - now);
    }
    // The card on screen came now.
    void cardCame() { m_cardStart = clock.monotonicMs(); }
    void settle()
    {
        play(1.5);
        // play() runs no event loop, so objects released with deleteLater() would stay alive; this
        // delivers their pending deletions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void next() { step()->continueButton()->click(); }
    int demosInScene() const
    {
        int n = 0;
        // The scene's items() includes nested children, so demos inside cards are found too. Plain
        // items give a null graphics object, which the cast passes on as null and the sum counts
        // as 0.
        for (QGraphicsItem* item : view->scene()->items())
            n += dynamic_cast<FeatureDemo*>(item->toGraphicsObject()) != nullptr;
        return n;
    }

    MemoryDefaultsSuites suites;
    AppSettings settings{suites};
    Appearance appearance;
    FakeClock clock;
    // Declared after the settings, appearance and clock it is given, so it is destroyed before
    // them.
    std::unique_ptr<OnboardingView> view;
    qint64 m_cardStart = 0;
};

} // namespace

TEST(KeyCapLabel, NamesTheModifiersAsThisDesktopDoes)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("\u2325T"), QStringLiteral("Alt+T")},
        {QStringLiteral("fn + \u2303"), QStringLiteral("fn + Ctrl")},
        {QStringLiteral("fn"), QStringLiteral("fn")},
        {QStringLiteral("\u2318"), QStringLiteral("Super")},
        {QStringLiteral("\u2303\u2325T"), QStringLiteral("Ctrl+Alt+T")},
        {QStringLiteral("\u21E7\u2318T"), QStringLiteral("Shift+Super+T")},
        {QString(), QString()},
    };
    for (const auto& [label, shown] : cases)
        EXPECT_EQ(platformKeyLabel(label), shown) << label.toStdString();
}

// Every key the screens name, cap and name side by side: the words of this desktop's keys, the
// same words on the cap as beside it, and none of the other platform's signs.
TEST(KeyCapLabel, TheKeysOfEveryScreenAreNamedAlikeOnCapsAndInWords)
{
    struct Key {
        QString cap;
        QString name;
        const char* wantCap;
        const char* wantName;
    };
    const Key keys[] = {
        {dictationKeyCap(MacDictationKey::fn), dictationKeyName(MacDictationKey::fn), "fn", "fn / Right Ctrl"},
        {dictationKeyCap(MacDictationKey::rightCommand), dictationKeyName(MacDictationKey::rightCommand), "Super",
         "Right Super"},
        {dictationKeyCap(MacDictationKey::rightOption), dictationKeyName(MacDictationKey::rightOption), "Alt",
         "Right Alt"},
        {translationKeyCap(MacTranslationKey::optionT), translationKeyName(MacTranslationKey::optionT), "Alt+T",
         "Alt + T"},
        {translationKeyCap(MacTranslationKey::rightOption), translationKeyName(MacTranslationKey::rightOption), "Alt",
         "Right Alt"},
        {translationKeyCap(MacTranslationKey::optionControl), translationKeyName(MacTranslationKey::optionControl),
         "Alt+Ctrl", "Alt + Ctrl"},
        {translationKeyCap(MacTranslationKey::cmdShiftT), translationKeyName(MacTranslationKey::cmdShiftT),
         "Super+Shift+T", "Super + Shift + T"},
        {voiceNoteChordCap(), voiceNoteChordName(), "fn + Ctrl", "fn + left Ctrl"},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.wantName);
        EXPECT_EQ(key.cap, QString::fromUtf8(key.wantCap));
        EXPECT_EQ(key.name, QString::fromUtf8(key.wantName));
        // Cap and name are joined so that one call checks both for foreign signs.
        EXPECT_FALSE(containsForeignKeySign(key.cap + key.name));
        // Each key word of the cap is a word of the name.
        for (const QString& word : key.cap.split(QRegularExpression(QStringLiteral("[+ ]+")), Qt::SkipEmptyParts))
            EXPECT_TRUE(key.name.contains(word)) << word.toStdString();
    }
    EXPECT_EQ(fnStandInKeyName(), "Right Ctrl");
    // These calls show that the check can answer either way; if it never found anything, the
    // expectations in the loop above would prove nothing.
    EXPECT_TRUE(containsForeignKeySign(QStringLiteral("press \u2325T")));
    // This character lies above U+FFFF and takes two UTF-16 units in a QString, so a search by
    // single QChar would not find it.
    EXPECT_TRUE(containsForeignKeySign(QString::fromUcs4(U"Press \U0001F310 key")));
    EXPECT_FALSE(containsForeignKeySign(QStringLiteral("Alt + T")));
}

TEST_F(FeaturesStep, PagesNextNextContinueAndContinueAdvancesTheFlowOnce)
{
    open();
    struct Page {
        const char* title;
        const char* button;
        const char* key;
    };
    const Page pages[] = {{"Dictate anywhere", "Next", "fn"},
                          {"Translate in place", "Next", "Alt+T"},
                          {"Capture a quick note", "Continue", "fn + Ctrl"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(step());
        EXPECT_EQ(step()->page(), i);
        EXPECT_EQ(step()->card()->title(), QString::fromUtf8(pages[i].title));
        EXPECT_EQ(step()->continueButton()->label(), QString::fromUtf8(pages[i].button));
        const KeyCap* cap = step()->card()->content()->keyCap();
        EXPECT_EQ(cap->shownLabel(), QString::fromUtf8(pages[i].key));
        // The captions of the shortcuts name the keys their caps show.
        const QStringList capWords = cap->shownLabel().split(QRegularExpression(QStringLiteral("[+ ]+")),
                                                             Qt::SkipEmptyParts);
        // The first page is left out: the rule that a caption names its keys is applied from the
        // second page on.
        for (const QString& word : i > 0 ? capWords : QStringList())
            EXPECT_TRUE(step()->card()->caption().contains(word)) << word.toStdString();
        EXPECT_FALSE(containsForeignKeySign(step()->card()->caption()));
        // The current page's dot is stretched to 20 while the other two stay at 7.
        for (int dot = 0; dot < 3; ++dot)
            EXPECT_DOUBLE_EQ(step()->shownDotWidth(dot), dot == i ? 20 : 7);
        EXPECT_EQ(step()->card()->demoArea().height(), 224);
        // The third page is not pressed here, because its button leaves the step; that is tested
        // after the loop.
        if (i < 2) {
            next();
            EXPECT_EQ(view->step(), OnboardingStep::features);
            settle();
        }
    }
    // "Continue" calls the flow once; a second press on the leaving step does nothing more.
    OnboardingFeaturesStep* features = step();
    QSignalSpy changed(view.get(), &OnboardingView::stepChanged);
    next();
    features->continueButton()->click();
    // Calls the handler directly as well, so the guard is shown to sit in the step and not just in
    // the button.
    features->continueTapped();
    EXPECT_EQ(view->step(), OnboardingStep::account);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(features->page(), 2);

    // Back from the account step starts at the first page again.
    view->goBack();
    settle();
    ASSERT_TRUE(step());
    EXPECT_EQ(step()->page(), 0);
    EXPECT_TRUE(demo<DictationDemo>());
}

TEST_F(FeaturesStep, DictationCardAtItsKeyMoments)
{
    open(); // the card has played 1.5 s: start again on a fresh step
    // The step before is allowed to settle, but the return is not, so cardCame() marks time zero
    // of the new card's script.
    view->goBack();
    settle();
    view->advance();
    cardCame();
    auto* d = demo<DictationDemo>();
    ASSERT_TRUE(d);
    using P = DictationDemo::Phase;
    struct Moment {
        double at;
        P phase;
        const char* transcript;
        const char* status;
        bool keyDown;
        const char* badge;
        double bars;
    };
    // The moments lie inside the phases rather than on their edges, so a tick of 10 ms does not
    // matter. At 1.5 s the transcript is still being typed, and 6.2 s falls after the script has
    // started over.
    const Moment moments[] = {
        {0.3, P::idle, "", "Hold to speak", false, "", 0.25},
        {0.8, P::pressed, "", "Hold to speak", true, "", 0.25},
        {1.5, P::listening, "ehm move the", "Listening\u2026", true, "", 1},
        {3.2, P::polishing, "ehm move the meeting to uhh friday", "Hold to speak", false, "Cleaning up\u2026", 0.25},
        {4.0, P::done, "Can we move the meeting to Friday?", "Hold to speak", false, "Typed for you", 0.25},
        {6.2, P::idle, "", "Hold to speak", false, "", 0.25},
    };
    for (const Moment& m : moments) {
        playUntil(m.at);
        SCOPED_TRACE(m.at);
        EXPECT_EQ(d->phase(), m.phase);
        EXPECT_EQ(d->transcript()->text(), QString::fromUtf8(m.transcript));
        EXPECT_EQ(d->status()->text(), QString::fromUtf8(m.status));
        EXPECT_EQ(d->keyCap()->isPressed(), m.keyDown);
        EXPECT_DOUBLE_EQ(d->keyCap()->pressAmount(), m.keyDown ? 1 : 0);
        EXPECT_EQ(d->badge(), QString::fromUtf8(m.badge));
        EXPECT_DOUBLE_EQ(d->shownBarOpacity(), m.bars);
        for (int bar = 0; bar < DictationDemo::kBarCount; ++bar) {
            const double h = d->shownBarHeight(bar);
            // While listening the bars move, so a range is checked; in the other phases they rest
            // at exactly 8.5.
            if (m.phase == P::listening) {
                EXPECT_GE(h, 8.5);
                EXPECT_LE(h, 34);
            } else {
                EXPECT_DOUBLE_EQ(h, 8.5);
            }
        }
        // The box keeps its 62-point minimum plus 12 above and below.
        EXPECT_DOUBLE_EQ(d->transcriptBox().height(), 86);
    }
    // Two cycles show that the last idle moment belongs to a restarted script and not to one that
    // merely cleared its texts.
    EXPECT_EQ(d->script().cycleCount(), 2);
}

TEST_F(FeaturesStep, TranslationCardAtItsKeyMoments)
{
    open();
    next();
    // No settle() after next(): the script starts with the page change, so its time has to be
    // counted from here.
    cardCame();
    auto* t = demo<TranslationDemo>();
    ASSERT_TRUE(t);
    using P = TranslationDemo::Phase;
    struct Moment {
        double at;
        P phase;
        bool highlighted;
        bool keyDown;
        const char* status;
        const char* bubble; // empty: no bubble
        const char* symbol;
    };
    // The highlight outlasts the key press: the text stays selected from 1.0 s until the script
    // starts over, while the key is down only around 1.6 s.
    const Moment moments[] = {
        {0.3, P::idle, false, false, "Select the text", "", ""},
        {1.0, P::selected, true, false, "Press to translate", "", ""},
        {1.6, P::pressed, true, true, "Press to translate", "", ""},
        {2.2, P::translating, true, false, "Press to translate", "Translating\u2026", "ellipsis"},
        {3.0, P::shown, true, false, "Press to translate", "Czy możemy przenieść spotkanie na piątek?",
         "character.bubble.fill"},
        {5.3, P::idle, false, false, "Select the text", "", ""},
    };
    for (const Moment& m : moments) {
        playUntil(m.at);
        SCOPED_TRACE(m.at);
        EXPECT_EQ(t->phase(), m.phase);
        EXPECT_DOUBLE_EQ(t->shownHighlight(), m.highlighted ? 1 : 0);
        EXPECT_EQ(t->keyCap()->isPressed(), m.keyDown);
        EXPECT_EQ(t->status()->text(), QString::fromUtf8(m.status));
        // An empty string in the table stands for no bubble, so its first character is the
        // terminating zero.
        const bool bubble = *m.bubble != 0;
        EXPECT_EQ(t->hasBubble(), bubble);
        EXPECT_DOUBLE_EQ(t->shownBubble(), bubble ? 1 : 0);
        EXPECT_EQ(t->bubbleText()->isVisible(), bubble);
        if (bubble) {
            EXPECT_EQ(t->bubbleText()->text(), QString::fromUtf8(m.bubble));
            EXPECT_EQ(t->bubbleSymbol(), QString::fromUtf8(m.symbol));
            // The bubble has to fit a strip 52 points high, whether it holds the short waiting
            // text or the translation.
            EXPECT_GE(t->bubbleRect().top(), 0);
            EXPECT_LE(t->bubbleRect().bottom(), 52);
        }
    }
}

TEST_F(FeaturesStep, TranslationBubbleCutsALongTextAfterTwoLines)
{
    open();
    auto* scene = view->onboardingScene();
    // Twelve repeats of 20 characters make 240, far more than two lines can hold at a width of
    // 300.
    const QString longText = QString(QStringLiteral("przenieść spotkanie ")).repeated(12);
    auto* t = new TranslationDemo(*scene, QStringLiteral("Can we move the meeting to Friday?"), longText,
                                  QStringLiteral("\u2325T"));
    t->layout(300);
    scene->addItem(t);
    // The script's timing does not depend on the text, so 3.0 s lands in the shown phase as it
    // does on the real card.
    play(3.0);
    ASSERT_EQ(t->phase(), TranslationDemo::Phase::shown);
    const QStringList lines = t->bubbleText()->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_LE(t->bubbleRect().width(), 300);
    // The item's destructor takes it out of the scene, so the scene will not delete it a second
    // time.
    delete t;
}

TEST_F(FeaturesStep, NotesCardAtItsKeyMoments)
{
    open();
    next();
    settle();
    next();
    cardCame();
    auto* n = demo<NotesDemo>();
    ASSERT_TRUE(n);
    using P = NotesDemo::Phase;
    // Positions are taken at time zero, before a note has been added, and serve as the reference
    // for every later moment.
    const qreal olderAlone = n->olderNoteRect().top();
    const QRectF button = n->recordButtonRect();
    EXPECT_DOUBLE_EQ(n->listRect().height(), NotesDemo::kListMinHeight);
    struct Moment {
        double at;
        P phase;
        bool keyDown;
        const char* status;
        double ring;
        double buttonScale;
        const char* symbol;
        bool newNote;
    };
    // The new note is there only in the saved phase; by 5.5 s the script has started over, and the
    // list must be back at its first layout.
    const Moment moments[] = {
        {0.3, P::idle, false, "Hold the shortcut", 0, 1, "mic.fill", false},
        {1.0, P::recording, true, "Recording\u2026", 1, 1.06, "mic.fill", false},
        {2.6, P::saving, false, "Saving\u2026", 0, 1, "mic.fill", false},
        {3.5, P::saved, false, "Saved to Notes", 0, 1, "checkmark", true},
        {5.5, P::idle, false, "Hold the shortcut", 0, 1, "mic.fill", false},
    };
    for (const Moment& m : moments) {
        playUntil(m.at);
        SCOPED_TRACE(m.at);
        EXPECT_EQ(n->phase(), m.phase);
        // The pulse is tied to recording alone; it must have stopped by the time the ring is
        // hidden.
        EXPECT_EQ(n->pulse(), m.phase == P::recording);
        EXPECT_EQ(n->keyCap()->isPressed(), m.keyDown);
        EXPECT_EQ(n->status()->text(), QString::fromUtf8(m.status));
        EXPECT_DOUBLE_EQ(n->shownRingOpacity(), m.ring);
        EXPECT_DOUBLE_EQ(n->shownButtonScale(), m.buttonScale);
        EXPECT_EQ(n->buttonSymbol(), QString::fromUtf8(m.symbol));
        EXPECT_EQ(n->hasNewNote(), m.newNote);
        EXPECT_DOUBLE_EQ(n->shownNewNote(), m.newNote ? 1 : 0);
        // The list grows downwards: the key row and the button keep their places.
        EXPECT_EQ(n->recordButtonRect(), button);
        if (m.newNote) {
            EXPECT_GT(n->olderNoteRect().top(), olderAlone);
            EXPECT_GT(n->listRect().height(), NotesDemo::kListMinHeight);
        } else {
            EXPECT_DOUBLE_EQ(n->olderNoteRect().top(), olderAlone);
        }
        // Everything stays inside the card's 224-point frame.
        EXPECT_LE(n->listRect().bottom(), 224);
    }
}

TEST_F(FeaturesStep, TheRingPulsesWhileRecording)
{
    // The pulse is a continuous animation and would not move with animations off.
    Animations::setEnabled(true);
    open();
    next();
    settle();
    next();
    auto* n = demo<NotesDemo>();
    ASSERT_TRUE(n);
    play(0.8);
    ASSERT_EQ(n->phase(), NotesDemo::Phase::recording);
    // Start values outside the expected range, so the first sample replaces both.
    double low = 10, high = 0;
    // 140 samples at 10 ms cover 0.8 s to 2.2 s, which ends just before saving begins at 2.3 s.
    for (int i = 0; i < 140; ++i) {
        play(0.01);
        low = std::min(low, n->shownRingScale());
        high = std::max(high, n->shownRingScale());
    }
    EXPECT_LT(low, 0.95);
    EXPECT_GT(high, 1.3);
    play(0.5); // 2.7 s: saving since 2.3 s, the ring faded over 0.25 s
    ASSERT_EQ(n->phase(), NotesDemo::Phase::saving);
    EXPECT_NEAR(n->shownRingOpacity(), 0, 1e-6);
}

TEST_F(FeaturesStep, LeavingAPageStopsItsScriptAtOnceAndReturningStartsAfresh)
{
    Animations::setEnabled(true);
    open();
    view->goBack();
    settle();
    view->advance();
    // A QPointer turns null when its object is deleted, which lets the test tell a stopped demo
    // from a deleted one.
    QPointer<DictationDemo> d = demo<DictationDemo>();
    ASSERT_TRUE(d);
    play(1.5);
    ASSERT_EQ(d->phase(), DictationDemo::Phase::listening);
    // Taken just before leaving, so a single character typed afterwards would show as a
    // difference.
    const QString typed = d->typed();
    next();
    // Stopped at once, though the card is still sliding out.
    EXPECT_FALSE(d->script().isRunning());
    // Checked apart from isRunning(), because a pending timer could still wake a script that calls
    // itself stopped.
    EXPECT_FALSE(d->script().isWaitingOnTimer());
    play(0.1);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->typed(), typed);
    // Long enough for the slide to end; the old card is then released and deleted when the
    // deferred events are delivered.
    play(3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.isNull());
    // The one demo left belongs to the translation card that has come in.
    EXPECT_EQ(demosInScene(), 1);

    // Leaving the step in the middle of the translation stops it too.
    QPointer<TranslationDemo> t = demo<TranslationDemo>();
    ASSERT_TRUE(t);
    // The translation card has already played 3.1 s since next(), so this leaves it about 4.1 s
    // into its script, with the translation on show.
    play(1.0);
    view->goBack();
    EXPECT_FALSE(t->script().isRunning());
    const auto phase = t->phase();
    play(2.0);
    // The demo may be gone by now; if it still exists, its phase must not have moved since the
    // step was left.
    if (t) {
        EXPECT_EQ(t->phase(), phase);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(t.isNull());
    EXPECT_EQ(demosInScene(), 0);
    // Back on the step: the dictation card from its empty start.
    view->advance();
    // A return builds a new first card, so neither the page nor the typed text of the earlier
    // visit comes back.
    ASSERT_TRUE(demo<DictationDemo>());
    EXPECT_EQ(demo<DictationDemo>()->phase(), DictationDemo::Phase::idle);
    EXPECT_TRUE(demo<DictationDemo>()->typed().isEmpty());
}

TEST_F(FeaturesStep, FlippingFiftyTimesOnRealTimersLeavesNothingRunning)
{
    Animations::setEnabled(true);
    // The animator runs on real time here, so starts and stops overlap as they would for a user
    // who clicks quickly.
    open(false);
    for (int round = 0; round < 50; ++round) {
        // Part way into each card, then on; every fifth round leave the step mid-card.
        for (int page = 0; page < 3; ++page) {
            // Every tenth round waits 120 ms per page to get further into the scripts; the others
            // wait 5 ms and press while the cards are still moving.
            QTest::qWait(round % 10 == 0 ? 120 : 5);
            ASSERT_TRUE(step()) << round;
            // Rounds 4, 9, 14 and so on go back from the second page, which interrupts a card with
            // the step itself leaving.
            if (round % 5 == 4 && page == 1) {
                view->goBack();
                break;
            }
            next();
        }
        // A full round ends on the account step and an interrupted one on the style step; either
        // way the next round starts on the features step.
        if (view->step() == OnboardingStep::account)
            view->goBack();
        else if (view->step() == OnboardingStep::style)
            view->advance();
    }
    // Away from the step: once the moves are over nothing of it is left, and nothing ticks.
    view->advance();
    ASSERT_EQ(view->step(), OnboardingStep::account);
    // Runs the event loop until the animator stops, for up to 20 s, since the remaining moves need
    // real time to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!view->animator().isRunning(), 20000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(demosInScene(), 0);
}

TEST_F(FeaturesStep, ACaptionThatNeedsMoreLinesMakesTheCardTaller)
{
    open();
    auto* scene = view->onboardingScene();
    // The cards are locals outside the scene, so they are destroyed before the view whose scene
    // their demos refer to.
    FeatureCard shortCard(QStringLiteral("mic.fill"), QStringLiteral("Dictate anywhere"), QStringLiteral("Short."),
                          new DictationDemo(*scene));
    FeatureCard longCard(QStringLiteral("mic.fill"), QStringLiteral("Dictate anywhere"),
                         QString(QStringLiteral("A caption that goes on and on. ")).repeated(10),
                         new DictationDemo(*scene));
    // Both are laid out at the same width, so the difference in height comes from the caption: one
    // word against 310 characters.
    shortCard.layout(564);
    longCard.layout(564);
    EXPECT_GT(longCard.size().height(), shortCard.size().height() + 40);
    // The demo area keeps its height, so the extra lines add to the card instead of squeezing the
    // demo.
    EXPECT_EQ(longCard.demoArea().height(), 224);
    EXPECT_EQ(shortCard.demoArea().height(), 224);
}

TEST_F(FeaturesStep, PressedKeyIsDrawnInTheAccent)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        // Set before open(), so the view is built and painted in this appearance from the start.
        appearance.setDark(dark);
        open();
        view->goBack();
        settle();
        view->advance();
        play(1.5); // listening: the key is down
        const KeyCap* cap = demo<DictationDemo>()->keyCap();
        const QImage image = view->grab().toImage();
        // A point 4 in from the cap's left edge at half its height, mapped through scene and view
        // to a place in the grabbed image.
        const QPoint corner = view->mapFromScene(cap->mapToScene(QPointF(4, cap->size().height() / 2)));
        const QColor pressed = image.pixelColor(corner);
        const QColor accent = Theme::accent().resolved(dark);
        // Hue runs from 0 to 1, so 0.05 allows 18 degrees. The saturation bound below is needed
        // too, as a nearly grey key could have a similar hue.
        EXPECT_NEAR(pressed.hueF(), accent.hueF(), 0.05);
        EXPECT_GT(pressed.saturationF(), 0.5);
        play(2.0); // polishing: up again, a faint key on the card
        // The same point is read again from a new grab, since the first image is a copy and does
        // not follow the view.
        const QColor up = view->grab().toImage().pixelColor(corner);
        EXPECT_LT(up.saturationF(), 0.3);
    }
}

// ---- screenshots a person looks at ----

TEST_F(FeaturesStep, Screenshots)
{
    // Animations are on, so a picture can catch fades and slides part way, as a user would see
    // them.
    Animations::setEnabled(true);
    struct Shot {
        int page;
        double at;
        const char* name;
        // By default the title and the continue button are named; the first shot overrides this
        // with an empty list. The notes shot at 0.3 s keeps the default, because the step itself
        // has long come in by its third page.
        test::OnboardingLook look{"headerTitle", "continueButton"};
    };
    // The first comes while the step is still moving in: its title and button are not yet there.
    const Shot shots[] = {
        {0, 0.3, "dictation_idle", {}},
        {0, 1.5, "dictation_listening"},
        {0, 3.2, "dictation_polishing"},
        {0, 4.0, "dictation_done"},
        {1, 1.0, "translation_selected"},
        {1, 1.6, "translation_pressed"},
        {1, 2.2, "translation_translating"},
        {1, 3.0, "translation_shown"},
        {2, 0.3, "notes_idle"},
        {2, 1.4, "notes_recording"},
        {2, 2.6, "notes_saving"},
        {2, 3.5, "notes_saved"},
    };
    for (bool dark : {false, true}) {
        appearance.setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        for (const Shot& shot : shots) {
            // Every shot gets a new view, so its script time does not depend on the shots before
            // it.
            open();
            view->goBack();
            settle();
            view->advance();
            // Settles before each press and not after the last one, so shot.at counts from the
            // moment the wanted card starts to come in.
            for (int i = 0; i < shot.page; ++i) {
                settle();
                next();
            }
            play(shot.at);
            test::saveOnboardingScreenshot(*view, QStringLiteral("features_") + QLatin1String(shot.name) + suffix, dark,
                                           shot.look);
        }
        // Part way through a change of page: one card leaving, the next coming in.
        open();
        next();
        // 0.15 s after the press both cards are still on their way, which a settled view could not
        // show.
        play(0.15);
        test::saveOnboardingScreenshot(*view, QStringLiteral("features_page_change") + suffix, dark,
                                       {"headerTitle", "continueButton"});
    }
}
