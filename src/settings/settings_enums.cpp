/*
 * Gives each enumerator of four settings enums its stored name and lists the enumerators in
 * declared order. fromCaseName walks such a list and compares names, so both halves must cover the
 * same enumerators: one left out of its list could be written but not read back. Changing a string
 * here makes values stored under the old name read as none.
 */
#include "settings/settings_enums.h"

namespace zelm {

QString caseName(MacDictationKey value)
{
    // There is no default branch, so a compiler that checks switches can warn when a new
    // enumerator has no name.
    switch (value) {
    case MacDictationKey::fn:
        return QStringLiteral("fn");
    case MacDictationKey::rightCommand:
        return QStringLiteral("rightCommand");
    case MacDictationKey::rightOption:
        return QStringLiteral("rightOption");
    }
    // Reached only by a value outside the enumerators, such as a cast number; it gives a null
    // string.
    return {};
}

QString caseName(MacTranslationKey value)
{
    switch (value) {
    case MacTranslationKey::optionT:
        return QStringLiteral("optionT");
    case MacTranslationKey::rightOption:
        // The same text as for MacDictationKey does no harm, since fromCaseName searches one enum
        // at a time.
        return QStringLiteral("rightOption");
    case MacTranslationKey::optionControl:
        return QStringLiteral("optionControl");
    case MacTranslationKey::cmdShiftT:
        return QStringLiteral("cmdShiftT");
    }
    return {};
}

QString caseName(DictationStyle value)
{
    switch (value) {
    case DictationStyle::casual:
        return QStringLiteral("casual");
    case DictationStyle::formal:
        return QStringLiteral("formal");
    case DictationStyle::excited:
        return QStringLiteral("excited");
    }
    return {};
}

QString caseName(ColorSchemePreference value)
{
    switch (value) {
    case ColorSchemePreference::system:
        return QStringLiteral("system");
    case ColorSchemePreference::light:
        return QStringLiteral("light");
    case ColorSchemePreference::dark:
        return QStringLiteral("dark");
    }
    return {};
}

// The general template has no body, so an enum used with fromCaseName needs its own
// specialisation.
template <>
const QList<MacDictationKey>& allCases<MacDictationKey>()
{
    static const QList<MacDictationKey> cases{MacDictationKey::fn, MacDictationKey::rightCommand,
                                              MacDictationKey::rightOption};
    return cases;
}

template <>
const QList<MacTranslationKey>& allCases<MacTranslationKey>()
{
    static const QList<MacTranslationKey> cases{MacTranslationKey::optionT, MacTranslationKey::rightOption,
                                                MacTranslationKey::optionControl, MacTranslationKey::cmdShiftT};
    return cases;
}

template <>
const QList<DictationStyle>& allCases<DictationStyle>()
{
    static const QList<DictationStyle> cases{DictationStyle::casual, DictationStyle::formal,
                                             DictationStyle::excited};
    return cases;
}

template <>
const QList<ColorSchemePreference>& allCases<ColorSchemePreference>()
{
    static const QList<ColorSchemePreference> cases{ColorSchemePreference::system, ColorSchemePreference::light,
                                                    ColorSchemePreference::dark};
    return cases;
}

} // namespace zelm
