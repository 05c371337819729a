/*
 * Pins down how stored dictionary entries and snippets rewrite a text, and how characters are
 * counted and classed by case. The table tests turn short word and replacement pairs into stored
 * entries, run applyDictionary or applySnippets over a text and compare the whole result. One test
 * chains the two, dictionary first; two others feed replacements into each other or insert very
 * long ones to show where growth stops. The tests share no state, so their order does not matter.
 */
#include "settings/personalization_store.h"
#include "settings/text_rewriting.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

struct Rule {
    QString word;
    // Left out, this makes a protecting entry, which gives the matched text the stored spelling of
    // the word itself: {"RizoRozi"} turns "rizorozi" into "RizoRozi".
    std::optional<QString> replacement = std::nullopt;
};

// Keeps the order of the rules, because it decides between words of equal length: with "foo bar"
// listed before "bar baz", "foo bar baz" becomes "one baz", the other way round "foo two". The ids
// are random, so no expectation may depend on them.
QList<DictionaryEntry> entries(const QList<Rule>& rules)
{
    QList<DictionaryEntry> list;
    for (const Rule& rule : rules)
        list.append(DictionaryEntry{QUuid::createUuid(), rule.word, rule.replacement});
    return list;
}

// Passes trigger and replacement on exactly as written, spaces included, so that trimming is left
// to the code under test: " hi " has to match "hi" and still insert " hello ".
QList<Snippet> snippets(const QList<std::pair<QString, QString>>& pairs)
{
    QList<Snippet> list;
    for (const auto& [trigger, replacement] : pairs)
        list.append(Snippet{QUuid::createUuid(), trigger, replacement});
    return list;
}

struct DictionaryCase {
    const char* name;
    QList<Rule> rules;
    QString text;
    QString expected;
};

// A match must not touch a letter or digit on either side. An underscore is a boundary here,
// unlike in a regex \b, so "cat_1" becomes "dog_1" while "cat9" stays.
TEST(ApplyDictionary, RewritesAsSpecifiedByTheCases)
{
    // Four characters in five code units. A plain search for "cafe" would hit the first four units
    // and tear the accent off its letter, which is what the row using this string rules out.
    const QString decomposedCafe = QStringLiteral("cafe\u0301");
    // Entries apply one after another, longest word first, to the text the earlier ones left: "big
    // apple" inserts "new york", and the shorter "York" then makes it "new York". A capital at the
    // start of a match moves to the replacement and can lengthen it: "Strasse" with "ßtreet" gives
    // "SStreet", as the upper case of ß is two letters.
    const QList<DictionaryCase> cases{
        {"empty text", {{"gonna", "going to"}}, "", ""},
        {"empty list", {}, "gonna", "gonna"},
        {"capital carried over", {{"gonna", "going to"}}, "Gonna call you. I'm gonna be late.", "Going to call you. I'm going to be late."},
        {"protecting entry restores the stored form", {{"RizoRozi"}}, "rizorozi", "RizoRozi"},
        {"apostrophe ends a word", {{"RizoRozi"}}, "open the rizorozi's menu", "open the RizoRozi's menu"},
        {"hyphen matched literally", {{"COVID-19"}}, "the covid-19 rules", "the COVID-19 rules"},
        {"regex metacharacters are literal", {{"C++ (v2)", "cpp"}}, "I like c++ (v2) and cxx (v2)", "I like cpp and cxx (v2)"},
        {"all-lower-case protecting entry never changes text", {{"sourdough"}}, "SOURDOUGH Sourdough", "SOURDOUGH Sourdough"},
        {"digit makes a protecting entry apply", {{"mp3"}}, "an MP3 file", "an mp3 file"},
        {"letters and digits touching block a match", {{"cat", "dog"}}, "cats bobcat cat9 9cat", "cats bobcat cat9 9cat"},
        {"punctuation, underscores and symbols are boundaries", {{"cat", "dog"}}, "cat's cat-like cat_1 (cat) _cat", "dog's dog-like dog_1 (dog) _dog"},
        {"boundaries next to emoji", {{"cat", "dog"}}, "\U0001F600cat\U0001F600", "\U0001F600dog\U0001F600"},
        {"longest first", {{"york", "York, England"}, {"new york", "NYC"}}, "flying to new york and york", "flying to NYC and York, England"},
        {"replacement starting with a symbol", {{"dollar sign", "$"}}, "Dollar sign", "$"},
        {"replacement of a dollar and backslash stays literal", {{"money", "$1 \\0"}}, "money", "$1 \\0"},
        {"capital onto a lower-case target", {{"ebike", "eBike"}}, "my ebike. Ebike sales", "my eBike. EBike sales"},
        {"protecting entries never carry a capital", {{"eBike"}}, "Ebike sales", "eBike sales"},
        {"a digit-led match leaves the target alone", {{"3d", "three-dimensional"}}, "3D print", "three-dimensional print"},
        {"upper-case target left alone", {{"nyc", "NYC"}}, "Nyc nyc", "NYC NYC"},
        {"multi-character upper-case mapping", {{"strasse", "ßtreet"}}, "Strasse", "SStreet"},
        {"case ignored both ways", {{"NASA"}}, "nasa Nasa NASA", "NASA NASA NASA"},
        {"non-Latin protecting entry", {{"ŻÓŁW"}}, "mały żółw i Żółw", "mały ŻÓŁW i ŻÓŁW"},
        {"non-Latin capital carried over", {{"żółw", "żółwik"}}, "Żółw i żółw, nie żółwie", "Żółwik i żółwik, nie żółwie"},
        {"Greek", {{"σοφία", "Σοφία"}}, "ΣΟΦΊΑ? σοφία", "Σοφία? Σοφία"},
        {"equal lengths keep list order", {{"foo bar", "one"}, {"bar baz", "two"}}, "foo bar baz", "one baz"},
        {"equal lengths keep list order, reversed", {{"bar baz", "two"}, {"foo bar", "one"}}, "foo bar baz", "foo two"},
        {"inserted text is seen by shorter entries", {{"big apple", "new york"}, {"York"}}, "the big apple", "the new York"},
        {"length counts characters, not code units", // 3 characters in 5 units, then 4 in 4
         {{"e\u0301\u0301 b", "ONE"}, {"b cd", "TWO"}}, "e\u0301\u0301 b cd", "e\u0301\u0301 TWO"},
        {"blank words and replacements", {{"  "}, {" spaced ", "  "}, {" Acme ", " ACME "}}, "acme spaced", "ACME spaced"},
        {"a match must cover whole characters", {{"cafe", "bar"}}, decomposedCafe + " cafe", decomposedCafe + " bar"},
        {"runs of the same letter are not split", {{"aa", "b"}}, "aaa aa", "aaa b"},
        {"lone surrogates survive", {{"x", "y"}}, QString(QChar(0xD800)) + "x" + QChar(0xDC00), QString(QChar(0xD800)) + "y" + QChar(0xDC00)},
    };
    for (const DictionaryCase& c : cases) {
        // All rows share one EXPECT, so without the trace a failure would not say which row it
        // came from.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applyDictionary(c.text, entries(c.rules)), c.expected);
    }
}

TEST(ApplySnippets, ExpandsTriggersLiterally)
{
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> list;
        QString text;
        QString expected;
    };
    // Unlike a dictionary replacement, a snippet's goes in untouched, neither trimmed nor given a
    // capital, and an empty one deletes the trigger. The spaces around the trigger stay, so "so
    // um, yes um" becomes "so , yes ".
    const QList<Case> cases{
        {"empty list", {}, "sign off", "sign off"},
        {"line breaks kept, no capital carried", {{"sign off", "Best regards,\nThe support desk"}},
         "Thanks for waiting. Sign off", "Thanks for waiting. Best regards,\nThe support desk"},
        {"dollar kept literally", {{"price tag", "costs $10"}}, "price tag, Price Tag", "costs $10, costs $10"},
        {"capture references and backslashes kept", {{"path", "C:\\new\\$1 \\1 $0 ${x}"}}, "my path", "my C:\\new\\$1 \\1 $0 ${x}"},
        {"empty replacement deletes", {{"um", ""}}, "so um, yes um", "so , yes "},
        {"longest trigger first", {{"addr", "street"}, {"home addr", "1 Main St"}}, "home addr and addr", "1 Main St and street"},
        {"word boundaries", {{"brb", "be right back"}}, "brb. brbx xbrb brb_", "be right back. brbx xbrb be right back_"},
        {"trigger trimmed, replacement not", {{" hi ", " hello "}}, "hi", " hello "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applySnippets(c.text, snippets(c.list)), c.expected);
    }
}

TEST(ApplySnippets, RunsOnTheDictionaryOutput)
{
    // The trigger "going to sign" appears only once the dictionary has expanded "gonna". In the
    // opposite order the snippet would find nothing and the result would stay "going to sign".
    const QString text = PersonalizationStore::applyDictionary("gonna sign", entries({{"gonna", "going to"}}));
    EXPECT_EQ(PersonalizationStore::applySnippets(text, snippets({{"going to sign", "signing"}})), "signing");
}

// Entries whose replacements feed each other (a to four b's, b to four c's, ...) multiply the
// text at every step; it stops growing at 16 times its length plus 10,000 characters.
TEST(Rewriting, ReplacementsFeedingEachOtherStopAtTheGrowthBound)
{
    QList<Rule> rules;
    QList<std::pair<QString, QString>> pairs;
    // Twelve one-letter words, a to l, each giving four copies of the next letter. Their lengths
    // are equal, so list order decides and one pass over the list can run the whole chain;
    // unbounded, it would reach 4^12 = 16,777,216 words.
    for (char c = 'a'; c < 'a' + 12; ++c) {
        const QString next(QChar(c + 1));
        // The spaces keep the copies separate words. Joined as "bbbb" they would not match the
        // rule for "b", and the chain would end after one step.
        const QString replacement = QStringList{next, next, next, next}.join(QLatin1Char(' '));
        rules.append({QString(QChar(c)), replacement});
        pairs.append({QString(QChar(c)), replacement});
    }
    // Six steps make 4^6 = 4,096 g's (8,191 characters), still within the bound, and stay
    // exactly as before; the seventh (32,767 characters) and all after it would not be.
    const QString sixSteps = QStringList(4096, QStringLiteral("g")).join(QLatin1Char(' '));
    EXPECT_EQ(applyDictionary(QStringLiteral("a"), entries(rules.mid(0, 6))), sixSteps);
    // For a one-character text the bound is 16 * 1 + 10,000 = 10,016. The seventh step is left out
    // as a whole rather than cut off partway, so the result equals that of the first six rules.
    EXPECT_EQ(applyDictionary(QStringLiteral("a"), entries(rules)), sixSteps);
    EXPECT_EQ(applySnippets(QStringLiteral("a"), snippets(pairs)), sixSteps);
    // The bound follows the text's length: a longer text may grow further.
    const QString longText = QStringList(1000, QStringLiteral("a")).join(QLatin1Char(' '));
    // 1,000 a's and 999 spaces are 1,999 characters, which gives a bound of 41,984. Two steps make
    // 16,000 c's in 31,999 characters; a third would need 127,999.
    const QString grown = applyDictionary(longText, entries(rules));
    EXPECT_LE(grown.size(), 16 * longText.size() + 10'000);
    EXPECT_EQ(grown.count(QLatin1Char('c')), 16'000);
}

// A snippet's own length never counts against the bound: a long signature is inserted every
// time it is said, while snippets found inside other snippets still stop at the bound.
TEST(Rewriting, LongSnippetsAreInsertedEachTimeTheyAreSaid)
{
    struct Case {
        qsizetype length;
        int times;
    };
    // If inserted snippets counted, the first case alone would fit: "thanks sig" allows 10,160
    // characters and the result has 10,007. Already the second makes 20,006 where "sig then sig"
    // allows 10,192.
    const Case cases[] = {{10'000, 1}, {10'000, 2}, {12'000, 1}, {12'000, 2}, {100'000, 1}, {100'000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " characters said " << c.times << " times");
        // A signature that itself holds the trigger of a short snippet: its text stays as stored.
        QString signature = QStringLiteral("Best regards, sig team ");
        // Overshoots, then cuts to one less than the length and closes with a full stop, so the
        // signature has exactly c.length characters whatever the size of the filler.
        while (signature.size() < c.length)
            signature += QStringLiteral("and more words ");
        signature.truncate(c.length - 1);
        signature += QLatin1Char('.');
        const QString text = c.times == 1 ? QStringLiteral("thanks sig") : QStringLiteral("sig then sig");
        const QString expected = c.times == 1 ? QString("thanks " + signature) : QString(signature + " then " + signature);
        // Sizes first: a failure then says how much went missing instead of listing it.
        const QString bySnippet = applySnippets(text, snippets({{"sig", signature}}));
        const QString byDictionary = applyDictionary(text, entries({{"sig", signature}}));
        EXPECT_EQ(bySnippet.size(), expected.size());
        EXPECT_TRUE(bySnippet == expected);
        EXPECT_EQ(byDictionary.size(), expected.size());
        EXPECT_TRUE(byDictionary == expected);
    }

    // The same long snippet beside entries that feed each other: it is whole, the chain stops.
    const QString signature(12'000, QLatin1Char('x'));
    // A single run of x's holds none of the one-letter triggers a to l as a word of its own, so
    // the chain cannot alter the signature after it is inserted.
    QList<std::pair<QString, QString>> pairs{{"signature", signature}};
    for (char c = 'a'; c < 'a' + 12; ++c) {
        const QString next(QChar(c + 1));
        pairs.append({QString(QChar(c)), QStringList{next, next, next, next}.join(QLatin1Char(' '))});
    }
    // "signature a" has 11 characters and so a bound of 10,176. The signature alone is longer than
    // that, yet the chain must still get its full 8,191 characters.
    const QString rewritten = applySnippets(QStringLiteral("signature a"), snippets(pairs));
    // Asserted, because the cut below lands at the start of the chain only if the signature came
    // through whole.
    ASSERT_TRUE(rewritten.startsWith(signature + " "));
    const QString chained = rewritten.mid(signature.size() + 1);
    EXPECT_EQ(chained, QStringList(4096, QStringLiteral("g")).join(QLatin1Char(' ')));
}

TEST(CharacterClasses, FollowUnicodeProperties)
{
    struct Case {
        QString character;
        bool upper;
        bool lower;
    };
    // The two flags are listed separately because neither is the opposite of the other: a digit or
    // an uncased letter is neither upper nor lower, and one row is both.
    const QList<Case> cases{
        {"A", true, false},
        {"a", false, true},
        {"Ż", true, false},
        {"ß", false, true},
        {"\u01C5", false, false}, // title-case Dž: both mappings change it
        {"E\u0301", true, false},  // decomposed É: several code points, cased by its mappings
        {"e\u0301", false, true},
        {"\u2160", true, false},   // Roman numeral one: Uppercase though a number
        {"\u00AA", true, true},    // feminine ordinal: cased, and no mapping changes it
        {"1", false, false},
        {"$", false, false},
        {"\u6F22", false, false},  // uncased letter
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character.toStdString());
        EXPECT_EQ(isUpperCaseCharacter(c.character), c.upper);
        EXPECT_EQ(isLowerCaseCharacter(c.character), c.lower);
    }
    // Three characters to a reader, but four code points and five UTF-16 units: the accent joins
    // the e, and the emoji takes two units.
    EXPECT_EQ(graphemeCount("e\u0301\U0001F600a"), 3);
}

} // namespace
} // namespace zelm
