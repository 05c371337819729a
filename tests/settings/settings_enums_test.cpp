/*
 * Checks that the settings enums list their cases in a fixed order and convert to and from exact
 * names. The templates work on any enum that allCases, caseName and fromCaseName support, so a new
 * enum needs one line per check.
 */
#include "settings/settings_enums.h"

#include <gtest/gtest.h>

using namespace zelm;

namespace {

template <typename E>
QStringList names()
{
    QStringList result;
    for (const E value : allCases<E>())
        result.append(caseName(value));
    return result;
}

template <typename E>
void expectRoundTrip()
{
    // fromCaseName returns an optional, and an empty one compares unequal to any value, so an
    // unknown name fails the check without being dereferenced.
    for (const E value : allCases<E>())
        EXPECT_EQ(fromCaseName<E>(caseName(value)), value) << caseName(value).toStdString();
}

} // namespace

TEST(SettingsEnums, CasesInDeclaredOrderWithTheirStoredNames)
{
    // Comparing whole lists catches a renamed, added, removed or reordered case alike.
    EXPECT_EQ(names<MacDictationKey>(), (QStringList{"fn", "rightCommand", "rightOption"}));
    EXPECT_EQ(names<MacTranslationKey>(), (QStringList{"optionT", "rightOption", "optionControl", "cmdShiftT"}));
    EXPECT_EQ(names<DictationStyle>(), (QStringList{"casual", "formal", "excited"}));
    EXPECT_EQ(names<ColorSchemePreference>(), (QStringList{"system", "light", "dark"}));
    expectRoundTrip<MacDictationKey>();
    expectRoundTrip<MacTranslationKey>();
    expectRoundTrip<DictationStyle>();
    expectRoundTrip<ColorSchemePreference>();
}

TEST(SettingsEnums, OnlyAnExactCaseNameMakesACase)
{
    // Neither case nor surrounding spaces are forgiven.
    for (const char* name : {"Casual", "CASUAL", " casual", "casual ", "", "blue"})
        EXPECT_FALSE(fromCaseName<DictationStyle>(name).has_value()) << name;
    EXPECT_FALSE(fromCaseName<MacDictationKey>("Fn").has_value());
    EXPECT_FALSE(fromCaseName<MacTranslationKey>("optiont").has_value());
    EXPECT_FALSE(fromCaseName<ColorSchemePreference>("Dark").has_value());
}
