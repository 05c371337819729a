/*
 * Checks that a speech language's flag, English name, sort position and identity all follow from
 * its identifier string. The flag and name tests feed in raw identifiers, while the last two
 * compare whole values.
 */
#include "settings/speech_language.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelm;

namespace {

// The array holds two regional indicator symbols and the closing null; passing 2 keeps the null
// out of the string.
QString regional(const char32_t (&pair)[3])
{
    return QString::fromUcs4(pair, 2);
}

} // namespace

TEST(SpeechLanguage, FlagComesFromTheIdentifiersOwnRegion)
{
    const QString globe = QString::fromUcs4(U"\U0001F310");
    struct Case {
        const char* identifier;
        QString flag;
    };
    // Each region letter maps to a symbol counted from U+1F1E6 for A: in PL, P is 15 further on at
    // U+1F1F5 and L is 11 further on at U+1F1F1.
    const Case cases[] = {
        {"pl-PL", regional(U"\U0001F1F5\U0001F1F1")},
        {"en-US", regional(U"\U0001F1FA\U0001F1F8")},
        {"en_GB", regional(U"\U0001F1EC\U0001F1E7")},
        {"zh-Hans-CN", regional(U"\U0001F1E8\U0001F1F3")},
        {"pt-br", regional(U"\U0001F1E7\U0001F1F7")},
        // No region: never a guessed likely one.
        {"en", globe},
        {"pl", globe},
        {"zh-Hans", globe},
        {"es-419", globe},
        {"", globe},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeechLanguage(c.identifier).flag().toStdString(), c.flag.toStdString()) << c.identifier;
}

TEST(SpeechLanguage, EnglishDisplayNamesFromLocaleData)
{
    EXPECT_EQ(SpeechLanguage::displayName("en-US").toStdString(), "English (United States)");
    EXPECT_EQ(SpeechLanguage::displayName("pl-PL").toStdString(), "Polish (Poland)");
    EXPECT_EQ(SpeechLanguage::displayName("de").toStdString(), "German");
    EXPECT_EQ(SpeechLanguage::displayName("").toStdString(), "");
}

TEST(SpeechLanguage, SortsByEnglishDisplayName)
{
    QList<SpeechLanguage> languages{SpeechLanguage("de-DE"), SpeechLanguage("en-US"), SpeechLanguage("pl-PL")};
    std::stable_sort(languages.begin(), languages.end(), SpeechLanguage::precedesByDisplayName);
    EXPECT_EQ(speechLanguageIdentifiers(languages), (QStringList{"en-US", "de-DE", "pl-PL"}));

    // Sorting needs a strict order, so a language must not come before itself.
    EXPECT_FALSE(SpeechLanguage::precedesByDisplayName(SpeechLanguage("en-US"), SpeechLanguage("en-US")));
}

TEST(SpeechLanguage, IdentityIsTheExactIdentifier)
{
    EXPECT_EQ(SpeechLanguage("pl-PL"), SpeechLanguage::fallback());
    // Case counts for equality, although the suggestions treat such spellings as one language.
    EXPECT_NE(SpeechLanguage("pl-pl"), SpeechLanguage("pl-PL"));
    EXPECT_EQ(qHash(SpeechLanguage("en-US")), qHash(SpeechLanguage("en-US")));
}
