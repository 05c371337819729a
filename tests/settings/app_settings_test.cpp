/*
 * Checks how AppSettings reads, changes and stores preferences, using in-memory key-value suites
 * whose write logs can be inspected. Tests put raw values into the standard suite, create or
 * reload an AppSettings on top of it, then look at the getters, the Qt change signals and the
 * writes that reached the standard and group suites. Order matters: a value stored before
 * construction exercises the creation path, one stored afterwards the reload path, and the two
 * treat bad values differently. The logs keep writes in sequence, so they are cleared after the
 * setup wherever a test counts or lists writes made by a later step.
 */
#include "platform/defaults/memory_defaults.h"
#include "settings/app_settings.h"
#include "settings/service_config.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>

#include <functional>

using namespace zelm;

namespace {

using test::speechLanguages;

// Lets tests compare languages as plain identifier lists, where order and duplicates count.
QStringList ids(const QList<SpeechLanguage>& languages)
{
    return speechLanguageIdentifiers(languages);
}

// Builds the shape in which a translation language is published to the group suite: a map with the
// keys code, name and flag. The flag is passed as a QString because its characters lie outside
// Latin-1, through which the other two are converted.
QVariantMap dict(const char* code, const char* name, const QString& flag)
{
    return {{"code", QString::fromLatin1(code)}, {"name", QString::fromLatin1(name)}, {"flag", flag}};
}

// The preferences of a first launch, which stored values of the wrong kind fall back to.
void expectDefaultPreferences(const AppSettings& settings)
{
    // The onboarding flag and the dictation languages are not covered here; a test that cares
    // about them has to check them itself.
    EXPECT_EQ(settings.colorSchemePreference(), ColorSchemePreference::system);
    EXPECT_TRUE(settings.aiCleanupEnabled());
    EXPECT_EQ(settings.dictationStyle(), DictationStyle::casual);
    // QString treats null and empty as equal, so this accepts either form of "no key".
    EXPECT_EQ(settings.openAIAPIKey(), QString());
    EXPECT_EQ(settings.enabledTranslationLanguages(), QStringList{"en"});
    EXPECT_EQ(settings.warmSessionTimeout(), 60.0);
    EXPECT_EQ(settings.macDictationKey(), MacDictationKey::fn);
    EXPECT_FALSE(settings.macVoiceNoteShortcutEnabled());
    EXPECT_TRUE(settings.macTranslationShortcutEnabled());
    EXPECT_EQ(settings.macTranslationKey(), MacTranslationKey::optionT);
}

// Gives each test its own pair of suites. The two references point into suites, so suites has to
// stay declared before them.
class AppSettingsTest : public ::testing::Test {
protected:
    MemoryDefaultsSuites suites;
    MemoryDefaults& standard = suites.standardMemory();
    MemoryDefaults& group = suites.groupMemory();

    // Writes into the suite directly instead of through an AppSettings setter, which makes it
    // possible to store values of a wrong kind or spelling.
    void store(const char* key, const QVariant& value) { standard.set(QString::fromLatin1(key), value); }
    QVariant stored(const char* key) const { return standard.object(QString::fromLatin1(key)); }

    // Builds the settings from whatever the test has stored so far, then empties both logs,
    // because creation itself publishes keys to the group suite. What the logs hold later
    // therefore comes from the test's own steps.
    std::unique_ptr<AppSettings> make()
    {
        auto settings = std::make_unique<AppSettings>(suites);
        standard.clearWriteLog();
        group.clearWriteLog();
        return settings;
    }
};

} // namespace

// With nothing stored, the built-in values apply, and creation publishes the service address, the
// token and the translation languages once each, in that order. The object is built directly,
// since make() would clear the very logs that are checked here.
TEST_F(AppSettingsTest, FirstLaunchYieldsDefaultsAndPublishesGroupKeysInOrder)
{
    AppSettings settings(suites);

    EXPECT_FALSE(settings.hasCompletedOnboarding());
    EXPECT_EQ(ids(settings.dictationLanguages()), QStringList{"pl-PL"});
    expectDefaultPreferences(settings);

    // Creation reads; it writes nothing back to the standard suite.
    EXPECT_EQ(standard.writeCount(), 0);

    EXPECT_EQ(group.writtenKeys(), (QStringList{"worker.url", "worker.token", "translate.languages"}));
    EXPECT_EQ(group.object("worker.url").toString(), ServiceConfig::baseUrl().toString());
    EXPECT_EQ(AppSettings::serviceBaseUrl(), ServiceConfig::baseUrl());
    EXPECT_TRUE(AppSettings::serviceBaseUrl().toString().startsWith("https://"));
    const QString token = group.object("worker.token").toString();
    // The static accessor and the published copy have to agree, as both describe the same token.
    EXPECT_EQ(token, AppSettings::serviceToken());
    // Expects 64 lower-case hexadecimal digits; an upper-case or shorter token fails.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(token).hasMatch()) << token.toStdString();
    // The default list holds the single code en, yet it is published as an array of maps rather
    // than of codes. The two escaped characters are the regional indicators G and B, which
    // together display as one flag.
    EXPECT_EQ(group.object("translate.languages"),
              QVariant(QVariantList{dict("en", "English", QString::fromUcs4(U"\U0001F1EC\U0001F1E7"))}));
}

// Each value stored here differs from its default, so a getter that ignored its key or read
// another one would show up.
TEST_F(AppSettingsTest, CreationReadsValidStoredValues)
{
    store("hasCompletedOnboarding", true);
    store("dictationLanguages", QStringList{"en-US", "de-DE"});
    store("colorSchemePreference", "dark");
    store("aiCleanupEnabled", false);
    store("dictationStyle", "formal");
    store("openAIAPIKey", "sk-1");
    store("translationLanguages", QStringList{"de", "fr"});
    store("warmSessionTimeout", 30); // an integer is a number too
    store("macDictationKey", "rightOption");
    store("macVoiceNoteShortcutEnabled", true);
    store("macTranslationShortcutEnabled", false);
    store("macTranslationKey", "cmdShiftT");

    AppSettings settings(suites);
    EXPECT_TRUE(settings.hasCompletedOnboarding());
    EXPECT_EQ(ids(settings.dictationLanguages()), (QStringList{"en-US", "de-DE"}));
    EXPECT_EQ(settings.colorSchemePreference(), ColorSchemePreference::dark);
    EXPECT_FALSE(settings.aiCleanupEnabled());
    EXPECT_EQ(settings.dictationStyle(), DictationStyle::formal);
    EXPECT_EQ(settings.openAIAPIKey(), QString("sk-1"));
    EXPECT_EQ(settings.enabledTranslationLanguages(), (QStringList{"de", "fr"}));
    EXPECT_EQ(settings.warmSessionTimeout(), 30.0);
    EXPECT_EQ(settings.macDictationKey(), MacDictationKey::rightOption);
    EXPECT_TRUE(settings.macVoiceNoteShortcutEnabled());
    EXPECT_FALSE(settings.macTranslationShortcutEnabled());
    EXPECT_EQ(settings.macTranslationKey(), MacTranslationKey::cmdShiftT);
    // The default would publish one entry; two show that the published list follows the stored
    // codes.
    EXPECT_EQ(group.object("translate.languages").toList().size(), 2);
}

// The stored values have either the wrong kind or an unknown spelling. Nothing is converted or
// guessed, and the result is the same as on a first launch.
TEST_F(AppSettingsTest, MalformedOrUnknownStoredValuesFallBackToDefaults)
{
    store("colorSchemePreference", "blue");
    // QVariant itself would convert this string to false, while the default is true, so a lenient
    // read would be noticed.
    store("aiCleanupEnabled", "false");          // a string is no Boolean
    store("dictationStyle", "Casual");           // case-sensitive
    store("openAIAPIKey", 42);
    // One element that is no string voids the whole list: de is not rescued, and the default en
    // applies.
    store("translationLanguages", QVariantList{"de", 5});
    // QVariant would turn this into 30 on request; getting 60 shows that the kind is checked
    // before any conversion.
    store("warmSessionTimeout", "30");
    store("macDictationKey", 63);
    store("macVoiceNoteShortcutEnabled", 1);      // a number is no Boolean
    store("macTranslationShortcutEnabled", "no");
    // Differs from the known spelling optionT in the case of its last letter alone.
    store("macTranslationKey", "optiont");

    AppSettings settings(suites);
    expectDefaultPreferences(settings);
}

// An empty array is a valid choice of no languages, unlike a malformed value, which brings back
// en. The group suite receives an empty array too, so its readers find a list that is present but
// has no entries.
TEST_F(AppSettingsTest, EmptyStoredTranslationLanguagesStayEmptyAndPublishAnEmptyArray)
{
    store("translationLanguages", QVariantList{});
    AppSettings settings(suites);
    EXPECT_TRUE(settings.enabledTranslationLanguages().isEmpty());
    EXPECT_EQ(group.object("translate.languages"), QVariant(QVariantList{}));
}

// Shows how creation picks the languages. A non-empty array of strings decides alone: empty
// identifiers are dropped, and if none remain the result is pl-PL, even when de-DE is stored as
// selectedLanguage. An empty array, or one with a non-string in it, hands over to
// selectedLanguage, and if that is empty or absent as well, pl-PL applies.
TEST_F(AppSettingsTest, DictationLanguagesAtCreation)
{
    struct Case {
        const char* what;
        QVariant languages; // invalid: absent
        QVariant selected;
        QStringList expected;
    };
    // The last row shows what creation leaves undone: five identifiers with a duplicate go in and
    // the same five come out. Neither the removal of duplicates nor the limit of three applies
    // until the list is first written.
    const Case cases[] = {
        {"absent", {}, {}, {"pl-PL"}},
        {"only empty identifiers", QStringList{"", ""}, "de-DE", {"pl-PL"}},
        {"empty ones dropped", QStringList{"", "de-DE"}, {}, {"de-DE"}},
        {"empty array, selected", QVariantList{}, "de-DE", {"de-DE"}},
        {"empty array, empty selected", QVariantList{}, "", {"pl-PL"}},
        {"empty array alone", QVariantList{}, {}, {"pl-PL"}},
        {"not all strings", QVariantList{"en-US", 3}, "fr-FR", {"fr-FR"}},
        {"not an array", "en-US", {}, {"pl-PL"}},
        {"kept as stored", QStringList{"en-US", "en-US", "de-DE", "fr-FR", "it-IT"}, "xx",
         {"en-US", "en-US", "de-DE", "fr-FR", "it-IT"}},
    };
    for (const Case& c : cases) {
        // Each row needs empty suites, because a key left behind by the previous row would no
        // longer count as absent.
        MemoryDefaultsSuites fresh;
        if (c.languages.isValid())
            fresh.standardMemory().set("dictationLanguages", c.languages);
        // An empty string is still a valid QVariant, so the row with an empty selection does store
        // the key, unlike the rows that use {}.
        if (c.selected.isValid())
            fresh.standardMemory().set("selectedLanguage", c.selected);
        // Drops the writes made by the setup, so that the count below belongs to the constructor.
        fresh.standardMemory().clearWriteLog();
        AppSettings settings(fresh);
        EXPECT_EQ(ids(settings.dictationLanguages()), c.expected) << c.what;
        // Creation does not repair the suite, even where it had to drop identifiers or fall back.
        EXPECT_EQ(fresh.standardMemory().writeCount(), 0) << c.what;
    }
}

// Creation takes the five stored entries as they are, and the first assignment tidies them: the
// second en-US goes as a duplicate, which leaves four, and it-IT goes because three is the limit.
TEST_F(AppSettingsTest, FirstWriteNormalisesLanguagesReadAsStored)
{
    store("dictationLanguages", QStringList{"en-US", "en-US", "de-DE", "fr-FR", "it-IT"});
    auto settings = make();
    QSignalSpy spy(settings.get(), &AppSettings::dictationLanguagesChanged);

    // Hands the object its own list back. This still counts as a change, because the tidied result
    // differs from the list held so far, hence the one signal below.
    settings->setDictationLanguages(settings->dictationLanguages());

    EXPECT_EQ(ids(settings->dictationLanguages()), (QStringList{"en-US", "de-DE", "fr-FR"}));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(stored("dictationLanguages"), QVariant(QVariantList{"en-US", "de-DE", "fr-FR"}));
    EXPECT_EQ(stored("selectedLanguage"), QVariant("en-US"));
    // One assignment writes two keys: the list first, then selectedLanguage with the first entry
    // of the tidied list.
    EXPECT_EQ(standard.writtenKeys(), (QStringList{"dictationLanguages", "selectedLanguage"}));
}

// Whatever is assigned, one to three different languages are held afterwards, in the order of
// their first appearance. An empty list becomes pl-PL.
TEST_F(AppSettingsTest, SettingLanguagesKeepsOneToThreeDifferentEntries)
{
    struct Case {
        QStringList assigned;
        QStringList expected;
    };
    // The last row fixes the order of the steps: duplicates go before the list is cut. Cutting
    // first would keep en-US three times and lose de-DE, so the result would be en-US alone.
    const Case cases[] = {
        {{}, {"pl-PL"}},
        {{"en-US", "de-DE", "fr-FR", "it-IT"}, {"en-US", "de-DE", "fr-FR"}},
        {{"de-DE", "en-US", "de-DE"}, {"de-DE", "en-US"}},
        {{"en-US", "en-US", "en-US", "en-US", "de-DE"}, {"en-US", "de-DE"}},
    };
    // One object serves all rows, so each assignment also has to replace what the previous row
    // left behind.
    auto settings = make();
    for (const Case& c : cases) {
        settings->setDictationLanguages(speechLanguages(c.assigned));
        EXPECT_EQ(ids(settings->dictationLanguages()), c.expected) << c.assigned.join(',').toStdString();
        // The suite holds the list as a QVariantList, so the expected strings are brought into
        // that type before comparing.
        EXPECT_EQ(stored("dictationLanguages"), QVariant(QVariantList(c.expected.begin(), c.expected.end())));
        EXPECT_EQ(stored("selectedLanguage"), QVariant(c.expected.first()));
    }
}

// Toggling appends a language that is not in the list, removes one that is, and returns whether it
// did so. It refuses where the result would have no entry or more than three.
TEST_F(AppSettingsTest, ToggleRefusesToLeaveNoneOrMoreThanThree)
{
    auto settings = make();
    QSignalSpy spy(settings.get(), &AppSettings::dictationLanguagesChanged);

    EXPECT_FALSE(settings->toggleDictationLanguage(SpeechLanguage("pl-PL")));
    EXPECT_EQ(ids(settings->dictationLanguages()), QStringList{"pl-PL"});
    // A refusal leaves no trace at all. That differs from a setter given an unchanged value, which
    // still writes its key.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(standard.writeCount(), 0);

    EXPECT_TRUE(settings->toggleDictationLanguage(SpeechLanguage("en-US")));
    EXPECT_TRUE(settings->toggleDictationLanguage(SpeechLanguage("de-DE")));
    EXPECT_EQ(ids(settings->dictationLanguages()), (QStringList{"pl-PL", "en-US", "de-DE"}));
    EXPECT_EQ(settings->dictationLanguageCodes(), QString("pl-PL, en-US, de-DE"));

    // Here a fourth language is turned down, whereas setDictationLanguages would accept the list
    // and cut it.
    EXPECT_FALSE(settings->toggleDictationLanguage(SpeechLanguage("fr-FR")));
    EXPECT_EQ(settings->dictationLanguages().size(), 3);

    // Removing the first language moves en-US to the front, and the stored selectedLanguage
    // follows.
    EXPECT_TRUE(settings->toggleDictationLanguage(SpeechLanguage("pl-PL")));
    EXPECT_EQ(ids(settings->dictationLanguages()), (QStringList{"en-US", "de-DE"}));
    EXPECT_EQ(stored("selectedLanguage"), QVariant("en-US"));
    // Three toggles have succeeded so far: en-US and de-DE were added, pl-PL was removed. The two
    // refusals add no signal.
    EXPECT_EQ(spy.count(), 3);

    EXPECT_TRUE(settings->toggleDictationLanguage(SpeechLanguage("de-DE")));
    EXPECT_EQ(settings->dictationLanguageCodes(), QString("en-US"));
    EXPECT_EQ(stored("dictationLanguages"), QVariant(QVariantList{"en-US"}));
}

// The primary language is put first, an equal entry further back is removed, and the result is
// held to three. Starting from pl-PL, en-US, de-DE, a new fr-FR pushes de-DE out, while de-DE
// itself just moves forward and nothing is lost.
TEST_F(AppSettingsTest, PrimaryLanguageGoesFirstAndPushesTheLastOut)
{
    struct Case {
        const char* primary;
        QStringList expected;
    };
    // The last row shows that identifiers are compared with regard to case: PL-pl counts as
    // different from pl-PL, so both stay and de-DE drops out.
    const Case cases[] = {
        {"fr-FR", {"fr-FR", "pl-PL", "en-US"}},
        {"de-DE", {"de-DE", "pl-PL", "en-US"}},
        {"pl-PL", {"pl-PL", "en-US", "de-DE"}},
        {"PL-pl", {"PL-pl", "pl-PL", "en-US"}},
    };
    for (const Case& c : cases) {
        // The suites are shared between rows, so a new object first reads what the previous row
        // stored; the next line restores the starting list.
        auto settings = make();
        settings->setDictationLanguages(speechLanguages({"pl-PL", "en-US", "de-DE"}));
        settings->setPrimaryDictationLanguage(SpeechLanguage(c.primary));
        EXPECT_EQ(ids(settings->dictationLanguages()), c.expected) << c.primary;
        EXPECT_EQ(stored("selectedLanguage"), QVariant(QString::fromLatin1(c.primary)));
    }
}

// Setters write their key on any assignment, but emit their signal only if the value differs from
// the current one. Code that watches the suite therefore sees more activity than code connected to
// the signals.
TEST_F(AppSettingsTest, EverySetterWritesOnEveryAssignmentButNotifiesOnlyOnChange)
{
    auto settings = make();
    // The lambdas below capture this plain pointer. It stays valid because settings is declared
    // before the table and so outlives it.
    AppSettings* s = settings.get();
    // setSame assigns the value the object already has after creation, setOther a different one.
    // The key is the name used in the suite, which can differ from the property:
    // enabledTranslationLanguages is stored as translationLanguages.
    struct Case {
        const char* key;
        void (AppSettings::*signal)();
        std::function<void()> setSame;
        std::function<void()> setOther;
        QVariant storedOther;
    };
    // The rows change different properties, so none of them disturbs the starting value that a
    // later row's setSame relies on.
    const Case cases[] = {
        {"hasCompletedOnboarding", &AppSettings::hasCompletedOnboardingChanged,
         [s] { s->setHasCompletedOnboarding(false); }, [s] { s->setHasCompletedOnboarding(true); }, true},
        {"dictationLanguages", &AppSettings::dictationLanguagesChanged,
         [s] { s->setDictationLanguages(speechLanguages({"pl-PL"})); }, [s] { s->setDictationLanguages(speechLanguages({"en-GB"})); },
         QVariantList{"en-GB"}},
        {"colorSchemePreference", &AppSettings::colorSchemePreferenceChanged,
         [s] { s->setColorSchemePreference(ColorSchemePreference::system); },
         [s] { s->setColorSchemePreference(ColorSchemePreference::light); }, "light"},
        {"aiCleanupEnabled", &AppSettings::aiCleanupEnabledChanged, [s] { s->setAiCleanupEnabled(true); },
         [s] { s->setAiCleanupEnabled(false); }, false},
        {"dictationStyle", &AppSettings::dictationStyleChanged,
         [s] { s->setDictationStyle(DictationStyle::casual); }, [s] { s->setDictationStyle(DictationStyle::excited); },
         "excited"},
        {"openAIAPIKey", &AppSettings::openAIAPIKeyChanged, [s] { s->setOpenAIAPIKey(QString()); },
         [s] { s->setOpenAIAPIKey("k"); }, "k"},
        {"translationLanguages", &AppSettings::enabledTranslationLanguagesChanged,
         [s] { s->setEnabledTranslationLanguages({"en"}); }, [s] { s->setEnabledTranslationLanguages({"en", "de"}); },
         QVariantList{"en", "de"}},
        {"warmSessionTimeout", &AppSettings::warmSessionTimeoutChanged, [s] { s->setWarmSessionTimeout(60.0); },
         [s] { s->setWarmSessionTimeout(12.5); }, 12.5},
        {"macDictationKey", &AppSettings::macDictationKeyChanged, [s] { s->setMacDictationKey(MacDictationKey::fn); },
         [s] { s->setMacDictationKey(MacDictationKey::rightCommand); }, "rightCommand"},
        {"macVoiceNoteShortcutEnabled", &AppSettings::macVoiceNoteShortcutEnabledChanged,
         [s] { s->setMacVoiceNoteShortcutEnabled(false); }, [s] { s->setMacVoiceNoteShortcutEnabled(true); }, true},
        {"macTranslationShortcutEnabled", &AppSettings::macTranslationShortcutEnabledChanged,
         [s] { s->setMacTranslationShortcutEnabled(true); }, [s] { s->setMacTranslationShortcutEnabled(false); },
         false},
        {"macTranslationKey", &AppSettings::macTranslationKeyChanged,
         [s] { s->setMacTranslationKey(MacTranslationKey::optionT); },
         [s] { s->setMacTranslationKey(MacTranslationKey::optionControl); }, "optionControl"},
    };
    for (const Case& c : cases) {
        QSignalSpy spy(s, c.signal);
        standard.clearWriteLog();

        c.setSame();
        EXPECT_EQ(spy.count(), 0) << c.key;
        // Looks for the key instead of comparing the whole log, because setting the dictation
        // languages writes selectedLanguage as well.
        EXPECT_TRUE(standard.writtenKeys().contains(c.key)) << c.key;
        // The suite began empty, so assigning the default is what creates the key.
        EXPECT_TRUE(stored(c.key).isValid()) << c.key;

        c.setOther();
        EXPECT_EQ(spy.count(), 1) << c.key;
        EXPECT_EQ(stored(c.key), c.storedOther) << c.key;

        c.setOther();
        EXPECT_EQ(spy.count(), 1) << c.key;
        // One call of setSame and two of setOther make three writes, against a single signal.
        EXPECT_EQ(standard.writtenKeys().count(c.key), 3) << c.key;
    }
}

// Both setters also keep a copy in the group suite, the style under a key of its own and the
// languages as maps with name and flag.
TEST_F(AppSettingsTest, StyleAndTranslationLanguagesAreMirroredIntoTheGroupSuite)
{
    auto settings = make();
    settings->setDictationStyle(DictationStyle::formal);
    // The unknown code xx is left out of the published list, so three codes give two maps, still
    // in the assigned order.
    settings->setEnabledTranslationLanguages({"en", "xx", "de"});
    EXPECT_EQ(group.object("dictation.style"), QVariant("formal"));
    EXPECT_EQ(group.object("translate.languages"),
              QVariant(QVariantList{dict("en", "English", QString::fromUcs4(U"\U0001F1EC\U0001F1E7")),
                                    dict("de", "German", QString::fromUcs4(U"\U0001F1E9\U0001F1EA"))}));

    // The standard key is written first, and an unchanged value is mirrored again.
    settings->setDictationStyle(DictationStyle::formal);
    settings->setEnabledTranslationLanguages({});
    // Comparing the full log also shows that these two setters touch no other group key.
    EXPECT_EQ(group.writtenKeys(), (QStringList{"dictation.style", "translate.languages", "dictation.style",
                                                "translate.languages"}));
    EXPECT_EQ(group.object("translate.languages"), QVariant(QVariantList{}));
}

// Without a group suite the mirroring is skipped and the standard suite still receives its values.
// The suite is switched off before construction, so the publishing done at creation is skipped too
// and the count stays at zero.
TEST_F(AppSettingsTest, WithoutTheGroupSuiteStandardWritesStillHappen)
{
    suites.setGroupAvailable(false);
    AppSettings settings(suites);
    settings.setDictationStyle(DictationStyle::excited);
    settings.setEnabledTranslationLanguages({"pl"});
    EXPECT_EQ(group.writeCount(), 0);
    EXPECT_EQ(stored("dictationStyle"), QVariant("excited"));
    EXPECT_EQ(stored("translationLanguages"), QVariant(QVariantList{"pl"}));
}

// Reload passes stored values through the setters, so tidying, mirroring and signals work as for
// any other assignment. The onboarding flag and the API key are exceptions: reload neither takes
// over their stored values nor writes them back.
TEST_F(AppSettingsTest, ReloadAssignsValidValuesThroughTheSetters)
{
    auto settings = make();
    store("hasCompletedOnboarding", true);
    store("openAIAPIKey", "new");
    // Of the six entries the empty one goes, then the second de-DE, and it-IT exceeds the limit,
    // which leaves de-DE, en-US, fr-FR.
    store("dictationLanguages", QStringList{"", "de-DE", "de-DE", "en-US", "fr-FR", "it-IT"});
    store("colorSchemePreference", "dark");
    store("aiCleanupEnabled", false);
    store("dictationStyle", "excited");
    store("translationLanguages", QVariantList{});
    store("warmSessionTimeout", 15.5);
    store("macDictationKey", "rightCommand");
    store("macVoiceNoteShortcutEnabled", true);
    store("macTranslationShortcutEnabled", false);
    store("macTranslationKey", "optionControl");
    standard.clearWriteLog();
    QSignalSpy style(settings.get(), &AppSettings::dictationStyleChanged);
    QSignalSpy key(settings.get(), &AppSettings::macTranslationKeyChanged);

    settings->reloadFromDefaults();

    // The suite holds true and "new" by now, yet both getters keep what they had at creation.
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_EQ(settings->openAIAPIKey(), QString());
    EXPECT_EQ(ids(settings->dictationLanguages()), (QStringList{"de-DE", "en-US", "fr-FR"}));
    EXPECT_EQ(stored("dictationLanguages"), QVariant(QVariantList{"de-DE", "en-US", "fr-FR"}));
    EXPECT_EQ(stored("selectedLanguage"), QVariant("de-DE"));
    EXPECT_EQ(settings->colorSchemePreference(), ColorSchemePreference::dark);
    EXPECT_FALSE(settings->aiCleanupEnabled());
    EXPECT_EQ(settings->dictationStyle(), DictationStyle::excited);
    EXPECT_EQ(group.object("dictation.style"), QVariant("excited"));
    EXPECT_TRUE(settings->enabledTranslationLanguages().isEmpty());
    EXPECT_EQ(group.object("translate.languages"), QVariant(QVariantList{}));
    EXPECT_EQ(settings->warmSessionTimeout(), 15.5);
    EXPECT_EQ(settings->macDictationKey(), MacDictationKey::rightCommand);
    EXPECT_TRUE(settings->macVoiceNoteShortcutEnabled());
    EXPECT_FALSE(settings->macTranslationShortcutEnabled());
    EXPECT_EQ(settings->macTranslationKey(), MacTranslationKey::optionControl);
    EXPECT_EQ(style.count(), 1);
    EXPECT_EQ(key.count(), 1);
    EXPECT_FALSE(standard.writtenKeys().contains("hasCompletedOnboarding"));
    EXPECT_FALSE(standard.writtenKeys().contains("openAIAPIKey"));

    // A second reload changes nothing, so nobody hears of it, but every key is written back.
    standard.clearWriteLog();
    settings->reloadFromDefaults();
    EXPECT_EQ(style.count(), 1);
    EXPECT_EQ(key.count(), 1);
    // The list fixes the order in which reload works through the keys. selectedLanguage appears
    // because the language setter writes it along with the list.
    EXPECT_EQ(standard.writtenKeys(),
              (QStringList{"dictationLanguages", "selectedLanguage", "colorSchemePreference", "aiCleanupEnabled",
                           "dictationStyle", "translationLanguages", "warmSessionTimeout", "macDictationKey",
                           "macVoiceNoteShortcutEnabled", "macTranslationShortcutEnabled", "macTranslationKey"}));
}

// Creation answers a bad value with the default, but reload keeps the current value. To tell the
// two apart, the object starts with values that are not defaults, such as en-US, light and 30.
TEST_F(AppSettingsTest, ReloadIgnoresMissingMalformedAndUnknownValues)
{
    store("dictationLanguages", QStringList{"en-US"});
    store("colorSchemePreference", "light");
    store("translationLanguages", QStringList{"de"});
    store("warmSessionTimeout", 30.0);
    store("aiCleanupEnabled", false);
    auto settings = make();

    standard.remove("dictationLanguages");
    store("selectedLanguage", "fr-FR"); // not consulted on reload
    store("colorSchemePreference", "blue");
    store("aiCleanupEnabled", "true");
    store("dictationStyle", "Casual");
    // As at creation, a single non-string voids the list, but here the current de stays in place.
    store("translationLanguages", QVariantList{"de", 5});
    store("warmSessionTimeout", "10");
    store("macDictationKey", "");
    store("macVoiceNoteShortcutEnabled", 1);
    standard.remove("macTranslationKey");
    group.clearWriteLog();
    standard.clearWriteLog();
    QSignalSpy languages(settings.get(), &AppSettings::dictationLanguagesChanged);

    settings->reloadFromDefaults();
    EXPECT_EQ(ids(settings->dictationLanguages()), QStringList{"en-US"});
    EXPECT_EQ(settings->colorSchemePreference(), ColorSchemePreference::light);
    EXPECT_FALSE(settings->aiCleanupEnabled());
    EXPECT_EQ(settings->dictationStyle(), DictationStyle::casual);
    EXPECT_EQ(settings->enabledTranslationLanguages(), QStringList{"de"});
    EXPECT_EQ(settings->warmSessionTimeout(), 30.0);
    EXPECT_EQ(settings->macDictationKey(), MacDictationKey::fn);
    EXPECT_FALSE(settings->macVoiceNoteShortcutEnabled());
    EXPECT_EQ(settings->macTranslationKey(), MacTranslationKey::optionT);
    // With its key removed, the list is not assigned at all, so there is no signal.
    EXPECT_EQ(languages.count(), 0);
    // Malformed values are overwritten with the current ones; absent ones stay absent.
    EXPECT_EQ(standard.object("aiCleanupEnabled"), QVariant(false));
    EXPECT_EQ(standard.object("colorSchemePreference"), QVariant(QStringLiteral("light")));
    EXPECT_EQ(standard.object("warmSessionTimeout"), QVariant(30.0));
    EXPECT_FALSE(standard.contains("dictationLanguages"));
    EXPECT_FALSE(standard.contains("macTranslationKey"));

    // Only empty identifiers leave the languages alone as well.
    store("dictationLanguages", QStringList{"", ""});
    settings->reloadFromDefaults();
    // At creation the same stored list would have led to pl-PL.
    EXPECT_EQ(ids(settings->dictationLanguages()), QStringList{"en-US"});
}
