/*
 * Drives the dictation and translation language pickers with clicks and typed search text, then
 * compares what the rows show with what the settings and the stored arrays hold. The tests choose
 * languages through the settings, open a picker over them, and reach its rows by language key.
 * Dictation keeps between one and three languages with the first as primary, while translation
 * accepts an empty choice. The last test renders both pickers in light and dark and checks colours
 * at places worked out from the live widgets.
 */
#include "desktop/glass_card.h"
#include "desktop/hover_row_highlight.h"
#include "desktop/mac_search_field.h"
#include "desktop/theme.h"
#include "screen_test_support.h"
#include "screens/dictation_languages_picker.h"
#include "screens/translation_languages_picker.h"
#include "settings/app_settings.h"
#include "settings/speech_language_catalog.h"
#include "ui/symbol_button.h"
#include "common/screenshot_folder.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>

using namespace zelm;
using namespace zelm::test;

namespace {

class LanguagePickers : public ScreenFixture {
protected:
    // Follows the order of rows(), so comparing the result with a list checks places as well as
    // membership.
    static QStringList keysOf(const LanguagePickerList& list)
    {
        QStringList keys;
        for (const auto* row : list.rows())
            keys.append(row->key());
        return keys;
    }
    // A failed ASSERT returns only from this helper: the test is marked failed, but its remaining
    // steps still run.
    static void tap(LanguagePickerList& list, const QString& key)
    {
        LanguagePickerRow* row = list.row(key);
        ASSERT_TRUE(row) << key.toStdString();
        // Off the text, in the empty middle of the row: the whole row takes the click.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    }
    // Reads what was published to the group suite. A missing array reads as an empty list, while
    // an entry without a code adds an empty string and so still spoils a comparison.
    QStringList groupCodes()
    {
        QStringList codes;
        for (const QVariant& entry : suites.group()->array(QStringLiteral("translate.languages")).value_or(QVariantList{}))
            codes.append(entry.toMap().value(QStringLiteral("code")).toString());
        return codes;
    }

    // Built on the same suites the tests read directly, so a tap can be checked both through the
    // settings and in the raw stored array.
    AppSettings settings{suites};
};

} // namespace

TEST_F(LanguagePickers, DictationListsTheChosenLanguagesFirstWithThePrimaryBadge)
{
    settings.setDictationLanguages({SpeechLanguage("de-DE"), SpeechLanguage("pl-PL")});
    DictationLanguagesPicker picker(settings, appearance);
    showActive(picker);
    LanguagePickerList& list = *picker.list();

    const QStringList supported = supportedSpeechLocales();
    ASSERT_EQ(list.rows().size(), supported.size());
    EXPECT_EQ(keysOf(list).first(2), (QStringList{"de-DE", "pl-PL"}));
    // Dividers lie only between neighbours, so n rows have n - 1 of them.
    EXPECT_EQ(list.dividerCount(), supported.size() - 1);
    EXPECT_EQ(picker.counter()->text(), "2/3");
    EXPECT_EQ(list.row("de-DE")->name(), "German (Germany)");
    EXPECT_TRUE(list.row("de-DE")->isMarked());
    EXPECT_TRUE(list.row("de-DE")->hasBadge());
    EXPECT_TRUE(list.row("pl-PL")->isMarked());
    EXPECT_FALSE(list.row("pl-PL")->hasBadge());
    EXPECT_FALSE(list.row("en-US")->isMarked());
    // The rest by English name.
    QList<SpeechLanguage> rest = speechLanguagesByEnglishName(supported);
    rest.removeAll(SpeechLanguage("de-DE"));
    rest.removeAll(SpeechLanguage("pl-PL"));
    EXPECT_EQ(keysOf(list).mid(2), speechLanguageIdentifiers(rest));
    EXPECT_TRUE(list.row("en-US")->highlight());
    EXPECT_EQ(picker.windowTitle(), "Languages");
    EXPECT_EQ(picker.searchField()->prompt(), "Search languages…");
}

TEST_F(LanguagePickers, DictationTapsGoThroughTheStoreAndRefusedOnesChangeNothing)
{
    settings.setDictationLanguages({SpeechLanguage("de-DE"), SpeechLanguage("pl-PL")});
    DictationLanguagesPicker picker(settings, appearance);
    showActive(picker);
    LanguagePickerList& list = *picker.list();
    QSignalSpy changed(&picker, &DictationLanguagesPicker::languagesChanged);

    // Added after the chosen ones, at the top.
    tap(list, "fr-FR");
    EXPECT_EQ(speechLanguageIdentifiers(settings.dictationLanguages()), (QStringList{"de-DE", "pl-PL", "fr-FR"}));
    EXPECT_EQ(keysOf(list).first(3), (QStringList{"de-DE", "pl-PL", "fr-FR"}));
    EXPECT_EQ(picker.counter()->text(), "3/3");
    // The stored array keeps the order of choosing, which carries meaning: its first entry is the
    // primary language.
    EXPECT_EQ(suites.standard().stringArray("dictationLanguages"), (QStringList{"de-DE", "pl-PL", "fr-FR"}));

    // A fourth is refused: nothing moves, nothing is marked.
    const QStringList before = keysOf(list);
    tap(list, "en-US");
    EXPECT_EQ(settings.dictationLanguages().size(), 3);
    EXPECT_FALSE(list.row("en-US")->isMarked());
    EXPECT_EQ(keysOf(list), before);
    EXPECT_EQ(picker.counter()->text(), "3/3");

    // Removing the primary makes the next one primary; the removed one returns to its place.
    tap(list, "de-DE");
    EXPECT_EQ(speechLanguageIdentifiers(settings.dictationLanguages()), (QStringList{"pl-PL", "fr-FR"}));
    EXPECT_TRUE(list.row("pl-PL")->hasBadge());
    EXPECT_FALSE(list.row("de-DE")->isMarked());
    EXPECT_FALSE(list.row("de-DE")->hasBadge());
    EXPECT_EQ(picker.counter()->text(), "2/3");
    // Leaves pl-PL as the only language, which sets up the refusal below.
    tap(list, "fr-FR");
    EXPECT_EQ(picker.counter()->text(), "1/3");

    // The last one cannot go.
    tap(list, "pl-PL");
    EXPECT_EQ(speechLanguageIdentifiers(settings.dictationLanguages()), (QStringList{"pl-PL"}));
    EXPECT_TRUE(list.row("pl-PL")->isMarked());
    EXPECT_TRUE(list.row("pl-PL")->hasBadge());
    // Five taps but three signals: adding fr-FR, removing de-DE and removing fr-FR. The refused
    // fourth language and the refused last removal announce nothing.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(LanguagePickers, DictationSearchKeepsAlphabeticalPlacesAndClearingRestoresTheList)
{
    settings.setDictationLanguages({SpeechLanguage("pl-PL"), SpeechLanguage("en-GB")});
    DictationLanguagesPicker picker(settings, appearance);
    showActive(picker);
    LanguagePickerList& list = *picker.list();

    // Typed in capitals to show that case is ignored. The one match keeps its badge, since
    // filtering does not change which language is primary.
    QTest::keyClicks(picker.searchField()->lineEdit(), "POL");
    EXPECT_EQ(keysOf(list), (QStringList{"pl-PL"}));
    EXPECT_TRUE(list.row("pl-PL")->hasBadge());
    EXPECT_EQ(list.dividerCount(), 0);

    picker.searchField()->setText("english");
    const QStringList english = keysOf(list);
    // With more than two matches there is an order to check. It also keeps first() off an empty
    // list.
    ASSERT_GT(english.size(), 2);
    EXPECT_NE(english.first(), "en-GB"); // not moved to the top
    EXPECT_TRUE(list.row("en-GB")->isMarked());
    EXPECT_EQ(list.dividerCount(), english.size() - 1);

    // Identifiers are not searched: pl-PL is a row's key, yet no name contains it. The empty list
    // must report 0 dividers, not -1.
    picker.searchField()->setText("pl-PL");
    EXPECT_TRUE(list.rows().isEmpty());
    EXPECT_EQ(list.dividerCount(), 0);

    picker.searchField()->clear();
    EXPECT_EQ(keysOf(list).first(2), (QStringList{"pl-PL", "en-GB"}));
    EXPECT_EQ(list.rows().size(), supportedSpeechLocales().size());
}

TEST_F(LanguagePickers, TranslationToggleExamplesGiveTheStatedArrays)
{
    TranslationLanguagesPicker picker(settings, appearance);
    showActive(picker);
    LanguagePickerList& list = *picker.list();
    ASSERT_EQ(list.rows().size(), 36);
    // The translation list has an order of its own, not an alphabetical one: Chinese comes last.
    EXPECT_EQ(list.rows().first()->name(), "English");
    EXPECT_EQ(list.rows().last()->name(), "Chinese");
    EXPECT_EQ(list.dividerCount(), 35);
    EXPECT_EQ(picker.windowTitle(), "Translate Languages");

    // One row of the table: the array stored beforehand, the codes tapped in turn, the array
    // stored afterwards, and the codes then found in the group suite.
    struct Case {
        QStringList stored;
        QStringList taps;
        QStringList expected;
        QStringList published;
    };
    // Known codes come out in list order, not tap order: en, then taps on de and pl, gives en, pl,
    // de. A code without a row, such as xx, stays in the stored array but is not published.
    // Tapping de when it is stored twice removes both copies. Unlike dictation, the last language
    // can go, leaving both arrays empty.
    const Case cases[] = {
        {{"en"}, {"de", "pl"}, {"en", "pl", "de"}, {"en", "pl", "de"}},
        {{"de", "en"}, {"fr"}, {"en", "de", "fr"}, {"en", "de", "fr"}},
        {{"de", "en"}, {"de"}, {"en"}, {"en"}},
        {{"en"}, {"en"}, {}, {}},
        {{"xx", "de"}, {"pl"}, {"xx", "pl", "de"}, {"pl", "de"}},
        {{"de", "en", "de", "xx"}, {"de"}, {"en", "xx"}, {"en"}},
    };
    // One picker stays open for the whole table, so its marks have to follow a list replaced
    // through the settings as well as the taps.
    for (const Case& c : cases) {
        settings.setEnabledTranslationLanguages(c.stored);
        for (const QString& code : c.taps)
            tap(list, code);
        EXPECT_EQ(settings.enabledTranslationLanguages(), c.expected) << c.stored.join(",").toStdString();
        EXPECT_EQ(suites.standard().stringArray("translationLanguages"), c.expected);
        EXPECT_EQ(groupCodes(), c.published);
        // Looks at every row, not just the tapped ones, so a mark left over from the previous case
        // is caught.
        for (const auto* row : list.rows())
            EXPECT_EQ(row->isMarked(), c.expected.contains(row->key())) << row->key().toStdString();
    }
}

TEST_F(LanguagePickers, TranslationSearchFindsNamesOnly)
{
    settings.setEnabledTranslationLanguages({"ja"});
    TranslationLanguagesPicker picker(settings, appearance);
    showActive(picker);
    QTest::keyClicks(picker.searchField()->lineEdit(), "ese");
    QStringList names;
    for (const auto* row : picker.list()->rows())
        names.append(row->name());
    // Matches inside the name and keeps the list's own order. Japanese is chosen but stays third.
    EXPECT_EQ(names, (QStringList{"Portuguese", "Vietnamese", "Japanese", "Chinese"}));
    EXPECT_TRUE(picker.list()->row("ja")->isMarked());
    EXPECT_EQ(picker.list()->dividerCount(), 3);
    // Here "pl" is the key of a row but part of no name, so a search that also looked at codes
    // would return something.
    picker.searchField()->setText("pl");
    EXPECT_TRUE(picker.list()->rows().isEmpty());
}

TEST_F(LanguagePickers, PopupIsDismissedByTheBackButtonAndStartsWithAnEmptySearch)
{
    QWidget screen;
    showActive(screen);
    DictationLanguagesPicker picker(settings, appearance);
    QSignalSpy dismissed(&picker, &LanguagePicker::dismissed);
    picker.popUp(&screen);
    ASSERT_TRUE(picker.isVisible());
    EXPECT_TRUE(picker.windowFlags().testFlag(Qt::Popup));
    // The popup covers the whole widget it is opened over, so that widget is shown first to have
    // its size.
    EXPECT_EQ(picker.geometry().size(), screen.size());
    // Narrows the list so that the reopening below has a filter to drop.
    QTest::keyClicks(picker.searchField()->lineEdit(), "Ger");
    EXPECT_LT(picker.list()->rows().size(), supportedSpeechLocales().size());

    PickerBackButton* back = picker.header()->backButton();
    // Aimed at the middle of the disc, since QTest would otherwise click the middle of the whole
    // widget.
    QTest::mouseClick(back, Qt::LeftButton, {}, back->discRect().center());
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(dismissed.count(), 1);

    // Reopened: the whole list again.
    picker.popUp(&screen);
    EXPECT_TRUE(picker.searchText().isEmpty());
    EXPECT_EQ(picker.list()->rows().size(), supportedSpeechLocales().size());
    picker.close();
    // Closing the popup directly counts as a dismissal too, once per closing, just like the back
    // button.
    EXPECT_EQ(dismissed.count(), 2);
}

TEST_F(LanguagePickers, MarkSpringsOnAndTheRowsHighlightUnderThePointer)
{
    // With animations on, the mark takes time to arrive, which lets the test see it both on its
    // way and settled.
    Animations::setEnabled(true);
    DictationLanguagesPicker picker(settings, appearance);
    showActive(picker);
    LanguagePickerRow* row = picker.list()->row("en-US");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->markProgress(), 0);
    // The row pointer taken above is still used after this, so toggling has to keep the row object
    // alive even though the language becomes a chosen one.
    picker.toggle(SpeechLanguage("en-US"));
    EXPECT_TRUE(row->isMarked());
    // The marked state flips at once and only the drawing lags behind it.
    EXPECT_LT(row->markProgress(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->markProgress() > 0.99; }, 5000));
    hoverOver(row);
    EXPECT_TRUE(row->highlight()->isHovered());
}

TEST_F(LanguagePickers, Screenshots)
{
    settings.setDictationLanguages({SpeechLanguage("de-DE"), SpeechLanguage("pl-PL")});
    // With ja among the chosen, the later search for "ese" shows a ticked row between unticked
    // ones.
    settings.setEnabledTranslationLanguages({"en", "pl", "de", "ja"});
    for (bool dark : {false, true}) {
        appearance.setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        // Each row in view names its language in the ink; the chosen ones are ticked in the accent
        // at their trailing end, and the row under the pointer lies on the highlight.
        const auto save = [&](LanguagePicker& picker, const QString& name) {
            const QImage image = saveScreenshot(picker, name);
            expectScreenSurfaces(image, name, picker, *picker.frame(), dark);
            // Taken in the picker's coordinates, the same ones the row places and the image use.
            const QRect viewport = placeIn(picker, *picker.frame()->scrollArea()->viewport());
            int inView = 0;
            for (const LanguagePickerRow* row : picker.list()->rows()) {
                const QRect place = placeIn(picker, *row);
                // A row cut off by the scroll area may lack part of its name or tick, so only rows
                // wholly in view are judged.
                if (!row->isVisible() || !viewport.contains(place))
                    continue;
                ++inView;
                expectDrawn(image, name, {{place, Theme::ink().resolved(dark), "a language's name", 15}});
                // Moves only the left edge, leaving the last 44 pixels: a row 480 wide is searched
                // from 436 to its end.
                const QRect mark = place.adjusted(place.width() - 44, 0, 0, 0);
                // Tests both directions: a marked row needs at least 6 pixels near the accent, and
                // an unmarked one must have fewer.
                EXPECT_EQ(pixelsNear(image, mark, Theme::accent().resolved(dark), 40) >= 6, row->isMarked())
                    << name.toStdString() << " " << row->key().toStdString();
                if (row->highlight() && row->highlight()->isHovered()) {
                    const QRect highlight = row->highlight()->highlightRect().translated(place.topLeft());
                    // Sampled 3 pixels inside the left edge at mid height. The expected colour is
                    // the soft hairline laid over the card, as the highlight is translucent.
                    expectPixels(image, name,
                                 {{{highlight.left() + 3, highlight.center().y()},
                                   over(Theme::hairlineSoft().resolved(dark), Theme::card().resolved(dark)),
                                   "the hovered row",
                                   3}});
                }
            }
            // Without this, a picker with no row in view would pass, since the loop would have
            // checked nothing.
            EXPECT_GT(inView, 0) << name.toStdString();
        };
        DictationLanguagesPicker dictation(settings, appearance);
        dictation.resize(520, 680);
        dictation.show();
        // Lets the layout place the rows before the pointer is moved to one of them.
        QCoreApplication::processEvents();
        hoverOver(dictation.list()->row("pl-PL"));
        save(dictation, QStringLiteral("dictation_picker") + suffix);
        dictation.searchField()->setText("eng");
        QTest::qWait(100);
        save(dictation, QStringLiteral("dictation_picker_search") + suffix);

        TranslationLanguagesPicker translation(settings, appearance);
        translation.resize(520, 680);
        translation.show();
        save(translation, QStringLiteral("translation_picker") + suffix);
        translation.searchField()->setText("ese");
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        save(translation, QStringLiteral("translation_picker_search") + suffix);
    }
}
