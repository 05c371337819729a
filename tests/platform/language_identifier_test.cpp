#include "platform/language/language_identifier.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

TEST(LanguageIdentifier, TellsTheLanguageOfOrdinarySentences)
{
    struct Case {
        QString text;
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
