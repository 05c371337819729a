/*
 * Pins the built-in table of translation languages from outside: its codes, order, names and
 * flags, then lookup by code, then the list of maps made from chosen codes. The tests share no
 * state of their own and can run in any order.
 */
#include "settings/translation_language.h"

#include <gtest/gtest.h>

using namespace zelm;

TEST(TranslationLanguage, BuiltInTableHas36LanguagesInOrderWithCountryFlags)
{
    const auto& table = TranslationLanguage::builtIn();
    QStringList codes;
    for (const auto& language : table)
        codes.append(language.code);
    // Comparing one joined string checks number, order and spelling together: a missing, extra or
    // moved code changes it.
    EXPECT_EQ(codes.join(' ').toStdString(), "en pl de es fr it pt nl uk ru cs sk ro hu bg hr sr sl lt lv et el tr sv "
                                             "no da fi ar he hi id vi th ko ja zh");

    // A country flag is a pair of regional indicator symbols, which start at U+1F1E6 for A. GB has
    // offsets 6 and 1, so U+1F1EC and U+1F1E7. The letters must be upper case.
    auto flag = [](char a, char b) {
        const char32_t s[] = {char32_t(0x1F1E6 + (a - 'A')), char32_t(0x1F1E6 + (b - 'A'))};
        return QString::fromUcs4(s, 2).toStdString();
    };
    struct Case {
        int row;
        const char* name;
        // Two letters and the terminating null of the literal.
        char region[3];
    };
    const Case cases[] = {
        {1, "English", "GB"},  {9, "Ukrainian", "UA"}, {11, "Czech", "CZ"},   {17, "Serbian", "RS"},
        {18, "Slovenian", "SI"}, {21, "Estonian", "EE"}, {22, "Greek", "GR"},   {24, "Swedish", "SE"},
        {26, "Danish", "DK"},  {28, "Arabic", "SA"},    {29, "Hebrew", "IL"},  {30, "Hindi", "IN"},
        {32, "Vietnamese", "VN"}, {34, "Korean", "KR"}, {35, "Japanese", "JP"}, {36, "Chinese", "CN"},
    };
    for (const Case& c : cases) {
        // Rows count from 1, so row 36 is index 35, the last one.
        const auto& language = table.at(c.row - 1);
        EXPECT_EQ(language.name.toStdString(), c.name);
        EXPECT_EQ(language.flag.toStdString(), flag(c.region[0], c.region[1])) << c.name;
    }
    for (const auto& language : table) {
        EXPECT_EQ(language.code.size(), 2);
        // Counted in code points: in UTF-16 each indicator takes two units, so size() of the
        // string itself would be 4.
        EXPECT_EQ(language.flag.toUcs4().size(), 2) << language.name.toStdString();
    }
}

TEST(TranslationLanguage, LookupMatchesTheCodeExactly)
{
    ASSERT_TRUE(TranslationLanguage::lookup("no").has_value());
    EXPECT_EQ(TranslationLanguage::lookup("no")->name.toStdString(), "Norwegian");
    EXPECT_EQ(TranslationLanguage::lookup("zh"), TranslationLanguage::builtIn().last());
    // Near misses find nothing: there is no alias, case folding, region stripping or trimming.
    for (const char* code : {"nb", "EN", "en-US", "", " en"})
        EXPECT_FALSE(TranslationLanguage::lookup(code).has_value()) << code;
}

TEST(TranslationLanguage, PublishedFormSkipsUnknownCodesAndKeepsOrder)
{
    const QVariantList payload = translationLanguagesPayload({"en", "xx", "de"});
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(payload.size(), 2);
    const QVariantMap first = payload.at(0).toMap();
    // QVariantMap sorts its keys, so this order is alphabetical, whatever the order of insertion.
    EXPECT_EQ(first.keys(), (QStringList{"code", "flag", "name"}));
    EXPECT_EQ(first.value("code"), QVariant("en"));
    EXPECT_EQ(first.value("name"), QVariant("English"));
    EXPECT_EQ(payload.at(1).toMap().value("code"), QVariant("de"));
    EXPECT_TRUE(translationLanguagesPayload({}).isEmpty());
}
