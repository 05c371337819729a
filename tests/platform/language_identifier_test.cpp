/*
 * Runs one Cld2LanguageIdentifier over a table of texts and compares the tag it names with the one
 * expected, the two written forms of Chinese among them. The same identifier answers for all rows
 * in turn, so an answer must not depend on the text before it. Blank and null texts must give no
 * tag at all, and a malformed one must not throw.
 */
#include "platform/language/language_identifier.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

TEST(LanguageIdentifier, TellsTheLanguageOfOrdinarySentences)
{
    struct Case {
        QString text;
        // Empty means that no language is named, which is not the same as an empty tag; the
        // whitespace row and the null QString both expect it.
        std::optional<QString> tag;
    };
    const Case cases[] = {
        {QStringLiteral("The quick brown fox jumps over the lazy dog while the children watch from the window."),
         QStringLiteral("en")},
        {QStringLiteral("Ich habe heute keine Zeit, weil ich den ganzen Tag im Büro arbeiten muss."), QStringLiteral("de")},
        {QStringLiteral("Dzień dobry, chciałbym zarezerwować stolik dla dwóch osób na dzisiejszy wieczór."),
         QStringLiteral("pl")},
        {QStringLiteral("Nous allons passer nos vacances au bord de la mer avec toute la famille cet été."),
         QStringLiteral("fr")},
        // Tags as language tags are written today, not cld2's own codes.
        {QStringLiteral("我们明天早上去公园散步，然后一起吃午饭，下午再去图书馆看书学习。"), QStringLiteral("zh-Hans")},
        {QStringLiteral("我們明天早上去公園散步，然後一起吃午飯，下午再去圖書館看書學習。"), QStringLiteral("zh-Hant")},
        {QStringLiteral("Jeg skal reise til hytta i helgen sammen med familien, og vi gleder oss veldig til det."),
         QStringLiteral("nb")},
        {QStringLiteral("שלום לכולם, אני שמח מאוד להיות כאן היום ולספר לכם על הפרויקט החדש שלנו."),
         QStringLiteral("he")},
        {QStringLiteral("   \n\t "), std::nullopt},
        {QString(), std::nullopt},
    };
    Cld2LanguageIdentifier identifier;
    for (const Case& c : cases)
        EXPECT_EQ(identifier.dominantLanguage(c.text), c.tag) << c.text.toStdString();
    // A lone surrogate is no reason to fail.
    EXPECT_NO_THROW(identifier.dominantLanguage(QString(QChar(0xD800)) + QStringLiteral(" hello there my friend")));
}

} // namespace
} // namespace zelm
