/*
 * Exercises the list functions behind the speech and translation language choices: which speech
 * locales to suggest, how they are sorted and filtered, how a selection is summed up, and how a
 * translation code is switched on or off. The functions take lists and return new ones, except for
 * the sort, which works in place, so the tests share no state and can run in any order. Most
 * results are reduced to identifiers, codes or names and compared as whole lists, which checks
 * order and duplicates along with membership. Expected names and flags rest on the English locale
 * data and the built-in translation table.
 */
#include "common/field_list.h"
#include "settings/speech_language_catalog.h"
#include "settings/translation_language.h"

#include "settings_test_support.h"

#include <gtest/gtest.h>

using namespace zelm;

namespace {

using test::speechLanguages;

QStringList codesOf(const QList<TranslationLanguage>& list)
{
    return test::fieldList(list, &TranslationLanguage::code);
}

QStringList namesOf(const QList<TranslationLanguage>& list)
{
    return test::fieldList(list, &TranslationLanguage::name);
}

} // namespace

// Candidates are taken in three steps: the first stored language, then the preferred ones, then
// the defaults en-US, en-GB, pl-PL, de-DE, es-ES, fr-FR. Each is kept if it is supported and not
// yet listed, until there are six.
TEST(SuggestedSpeechLanguages, MatchesCandidatesAgainstTheSupportedLocales)
{
    // en_AU has an underscore here, so separators have to be evened out on the supported side as
    // well as on the candidate's.
    const QStringList supported = {"en-US", "en-GB", "en_AU", "pl-PL", "de-DE", "es-ES", "fr-FR", "uk-UA", "it-IT"};
    struct Case {
        const char* name;
        QStringList stored;
        QStringList preferred;
        QStringList supported;
        QStringList expected;
    };
    // In the second row it-IT leads, en_AU becomes en-AU and en-gb keeps its case. The defaults
    // then add en-US, skip en-GB as a repeat of en-gb, and add pl-PL and de-DE, which makes six,
    // so es-ES and fr-FR are cut off.
    const Case cases[] = {
        {"nothing stored starts at pl-PL", {}, {}, supported, {"pl-PL", "en-US", "en-GB", "de-DE", "es-ES", "fr-FR"}},
        {"underscore and case do not matter, the candidate keeps its spelling",
         {"it-IT"}, {"en_AU", "en-gb"}, supported, {"it-IT", "en-AU", "en-gb", "en-US", "pl-PL", "de-DE"}},
        {"a bare language is not a supported locale", {"de-DE"}, {"en", "pl"}, supported,
         {"de-DE", "en-US", "en-GB", "pl-PL", "es-ES", "fr-FR"}},
        {"a language reached twice is listed once, first", {"fr-FR"}, {"fr_FR", "FR-fr", "uk-UA"}, supported,
         {"fr-FR", "uk-UA", "en-US", "en-GB", "pl-PL", "de-DE"}},
        {"an unsupported current language drops out", {"xx-XX"}, {"en-US"}, supported,
         {"en-US", "en-GB", "pl-PL", "de-DE", "es-ES", "fr-FR"}},
        {"empty candidates are skipped", {"it-IT"}, {"", "_"}, {"it-IT", "", "-"}, {"it-IT", "-"}},
        {"nothing supported falls back to the current language", {"xx-XX", "de-DE"}, {"en-US"}, {"ja-JP"},
         {"xx-XX"}},
        {"nothing supported and nothing stored", {}, {}, {}, {"pl-PL"}},
    };
    for (const Case& c : cases) {
        const auto result = suggestedSpeechLanguages(speechLanguages(c.stored), c.preferred, c.supported);
        EXPECT_EQ(speechLanguageIdentifiers(result), c.expected) << c.name;
        EXPECT_LE(result.size(), 6) << c.name;
    }
}

TEST(SuggestedSpeechLanguages, TheRecognisersOwnLocalesAreOnOffer)
{
    const QStringList supported = supportedSpeechLocales();
    EXPECT_TRUE(supported.contains("en-US"));
    EXPECT_TRUE(supported.contains("pl-PL"));
    // With nothing stored or preferred, the result is pl-PL plus the other defaults. A default
    // missing from the recogniser's own locales would shorten this list.
    EXPECT_EQ(speechLanguageIdentifiers(suggestedSpeechLanguages({}, {}, supported)),
              (QStringList{"pl-PL", "en-US", "en-GB", "de-DE", "es-ES", "fr-FR"}));
}

TEST(SpeechLanguageLists, SortByEnglishNameIsCodePointOrderAndStable)
{
    // "Zulu" < "dutch" by code point: upper case before lower case; equal names keep their order.
    auto list = speechLanguages({"pl-PL", "de-DE", "zu", "qq-ZZ", "aa-QQ", "en-US", "de-DE", "qq-ZZ"});
    sortSpeechLanguagesByEnglishName(list);
    QStringList names;
    for (const auto& language : list)
        names.append(language.displayName());
    // Just the first two places are pinned by identifier. The loop below covers the rest by
    // checking that no entry sorts strictly before its neighbour, which lets equal names stand
    // side by side.
    EXPECT_EQ(speechLanguageIdentifiers(list).first(2), (QStringList{"aa-QQ", "en-US"})) << names.join(" | ").toStdString();
    for (qsizetype i = 1; i < list.size(); ++i)
        EXPECT_FALSE(SpeechLanguage::precedesByDisplayName(list[i], list[i - 1])) << names.join(" | ").toStdString();
    // Two spellings with one name keep their order, either way round.
    for (const auto& pair : {speechLanguages({"en_US", "en-US"}), speechLanguages({"en-US", "en_US"})}) {
        // pl-PL goes in front so that the sort has to move something. The pair differs in
        // identifier but not in name, so an unstable sort could swap it, and the exact comparison
        // below would notice.
        auto sorted = speechLanguages({"pl-PL"}) + pair;
        sortSpeechLanguagesByEnglishName(sorted);
        EXPECT_EQ(sorted, pair + speechLanguages({"pl-PL"}));
    }
}

TEST(SpeechLanguageLists, DictationPickerRowsFollowTheChosenLanguagesAndTheSearch)
{
    const QStringList supported = supportedSpeechLocales();
    const auto all = speechLanguagesByEnglishName(supported);
    ASSERT_EQ(all.size(), supported.size());

    // Empty search: the chosen ones first, in stored order, then the rest alphabetically.
    const auto rows = dictationPickerLanguages(supported, speechLanguages({"de-DE", "pl-PL"}), {});
    // Chosen languages that are supported are moved to the front, not added again, so the count
    // stays the same. The assertion also guards first(2) below, which needs at least two rows.
    ASSERT_EQ(rows.size(), supported.size());
    EXPECT_EQ(speechLanguageIdentifiers(rows.first(2)), (QStringList{"de-DE", "pl-PL"}));
    // Removing the two chosen languages from the alphabetical list leaves what must follow them.
    // removeAll compares exact identifiers, so this relies on the recogniser spelling them with a
    // hyphen.
    QList<SpeechLanguage> rest = all;
    rest.removeAll(SpeechLanguage("de-DE"));
    rest.removeAll(SpeechLanguage("pl-PL"));
    EXPECT_EQ(rows.mid(2), rest);

    // A chosen language the recogniser does not report is listed with the chosen ones only.
    const auto withUnknown = dictationPickerLanguages(supported, speechLanguages({"xx-XX", "en-US"}), {});
    EXPECT_EQ(speechLanguageIdentifiers(withUnknown.first(2)), (QStringList{"xx-XX", "en-US"}));
    EXPECT_EQ(withUnknown.count(SpeechLanguage("en-US")), 1);
    EXPECT_TRUE(dictationPickerLanguages(supported, speechLanguages({"xx-XX"}), "xx").isEmpty());

    // Search: names only, any case, alphabetical, chosen ones not moved.
    const auto pol = dictationPickerLanguages(supported, speechLanguages({"pl-PL"}), "POL");
    // "POL" is found inside "Polish (Poland)" whatever its case. A new supported locale with those
    // letters in its English name would have to be added here.
    EXPECT_EQ(speechLanguageIdentifiers(pol), (QStringList{"pl-PL"}));
    EXPECT_TRUE(dictationPickerLanguages(supported, speechLanguages({"pl-PL"}), "pl-PL").isEmpty());
    const auto english = dictationPickerLanguages(supported, speechLanguages({"en-US", "de-DE"}), "english");
    // The loop and the order check below would both pass on an empty list, so an empty result has
    // to stop the test here.
    ASSERT_FALSE(english.isEmpty());
    for (const auto& language : english)
        EXPECT_TRUE(language.rawValue.startsWith("en-"));
    EXPECT_TRUE(std::is_sorted(english.begin(), english.end(), SpeechLanguage::precedesByDisplayName));
    // The text is used as typed: a trailing space matches nothing here.
    EXPECT_TRUE(dictationPickerLanguages(supported, {}, "Poland ").isEmpty());

    // No supported locales: only the chosen languages, and no search result.
    EXPECT_EQ(dictationPickerLanguages({}, speechLanguages({"de-DE"}), {}), speechLanguages({"de-DE"}));
    // "Ger" does occur in the name of de-DE, so the empty result shows that a search looks through
    // the supported locales and not the chosen ones.
    EXPECT_TRUE(dictationPickerLanguages({}, speechLanguages({"de-DE"}), "Ger").isEmpty());
}

TEST(SpeechLanguageLists, DisplayNameAndSummary)
{
    EXPECT_EQ(speechLanguageDisplayName(SpeechLanguage("pl-PL")).toStdString(), "🇵🇱  Polish (Poland)");
    EXPECT_EQ(speechLanguagesSummary({}).toStdString(), "");
    EXPECT_EQ(speechLanguagesSummary(speechLanguages({"pl-PL"})).toStdString(), "🇵🇱  Polish (Poland)");
    // A single language is shown with its name, but several are cut down to their flags, joined by
    // one space. "en" has no region, so it shows the globe.
    EXPECT_EQ(speechLanguagesSummary(speechLanguages({"pl-PL", "de-DE", "en"})).toStdString(), "🇵🇱 🇩🇪 🌐");
}

TEST(TranslationLanguageLists, SummaryShowsFiveFlagsThenTheRest)
{
    struct Case {
        QStringList codes;
        const char* expected;
    };
    // Codes are matched exactly, so "EN" is as unknown as "xx", and a list with no known code
    // reads "None". Seven known codes give five flags and +2; exactly five give no counter.
    const Case cases[] = {
        {{}, "None"},
        {{"xx", "EN"}, "None"},
        {{"en"}, "🇬🇧"},
        {{"en", "xx", "pl"}, "🇬🇧 🇵🇱"},
        {{"en", "pl", "de", "es", "fr"}, "🇬🇧 🇵🇱 🇩🇪 🇪🇸 🇫🇷"},
        {{"en", "pl", "de", "es", "fr", "it"}, "🇬🇧 🇵🇱 🇩🇪 🇪🇸 🇫🇷 +1"},
        {{"en", "pl", "de", "es", "fr", "it", "pt"}, "🇬🇧 🇵🇱 🇩🇪 🇪🇸 🇫🇷 +2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translationLanguagesSummary(c.codes).toStdString(), c.expected) << c.codes.join(",").toStdString();
}

TEST(TranslationLanguageLists, SearchMatchesNamesOnlyInTableOrder)
{
    // An empty search returns the whole built-in table, so this number changes whenever a language
    // is added or removed.
    EXPECT_EQ(translationLanguagesMatching({}).size(), 36);
    EXPECT_EQ(namesOf(translationLanguagesMatching("ese")), (QStringList{"Portuguese", "Vietnamese", "Japanese", "Chinese"}));
    EXPECT_EQ(namesOf(translationLanguagesMatching("ESE")), namesOf(translationLanguagesMatching("ese")));
    // "pl" is the code of Polish but is not part of any name in the table, so a match here would
    // mean that codes are searched too.
    EXPECT_TRUE(translationLanguagesMatching("pl").isEmpty());
    EXPECT_TRUE(translationLanguagesMatching(" ese").isEmpty());
}

TEST(TranslationLanguageLists, ToggleAddsInTableOrderAndRemovesEveryOccurrence)
{
    struct Case {
        QStringList enabled;
        const char* code;
        QStringList expected;
    };
    // Adding puts unknown codes first and the known ones in table order: de, xx, en plus fr
    // becomes xx, en, de, fr. Removing takes out each copy, so de, en, de without de leaves en.
    const Case cases[] = {
        {{"en"}, "de", {"en", "de"}},
        {{"en", "de"}, "pl", {"en", "pl", "de"}},
        {{"de", "en"}, "fr", {"en", "de", "fr"}},
        {{"de", "en"}, "de", {"en"}},
        {{"en"}, "en", {}},
        {{"xx", "de"}, "pl", {"xx", "pl", "de"}},
        {{"de", "xx", "en"}, "fr", {"xx", "en", "de", "fr"}},
        {{"de", "en", "de"}, "de", {"en"}},
        {{}, "zh", {"zh"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toggledTranslationLanguages(c.enabled, c.code), c.expected)
            << c.enabled.join(",").toStdString() << " + " << c.code;

    // Switching on every language from the front and then from the back must give the same list,
    // since the order comes from the table and not from the order of the clicks.
    QStringList all;
    for (const auto& language : TranslationLanguage::builtIn())
        all = toggledTranslationLanguages(all, language.code);
    QStringList reversed;
    // The two iterators come from separate calls, so the loop depends on builtIn() handing out the
    // same list each time.
    for (auto it = TranslationLanguage::builtIn().rbegin(); it != TranslationLanguage::builtIn().rend(); ++it)
        reversed = toggledTranslationLanguages(reversed, it->code);
    EXPECT_EQ(all, codesOf(TranslationLanguage::builtIn()));
    EXPECT_EQ(reversed, all);
}
