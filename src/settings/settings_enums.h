#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zelm {

// Persisted and synced by case name; an unknown name yields no value and the reader applies its
// own fallback.

enum class MacDictationKey { fn, rightCommand, rightOption };
enum class MacTranslationKey { optionT, rightOption, optionControl, cmdShiftT };
enum class DictationStyle { casual, formal, excited };
enum class ColorSchemePreference { system, light, dark };

QString caseName(MacDictationKey value);
QString caseName(MacTranslationKey value);
QString caseName(DictationStyle value);
QString caseName(ColorSchemePreference value);

// Every case in declared order.
template <typename E>
const QList<E>& allCases();
template <>
const QList<MacDictationKey>& allCases<MacDictationKey>();
template <>
const QList<MacTranslationKey>& allCases<MacTranslationKey>();
template <>
const QList<DictationStyle>& allCases<DictationStyle>();
template <>
const QList<ColorSchemePreference>& allCases<ColorSchemePreference>();

// Exact, case-sensitive match of a case name.
template <typename E>
std::optional<E> fromCaseName(const QString& name)
{
    for (const E value : allCases<E>()) {
        if (caseName(value) == name)
            return value;
    }
    return std::nullopt;
}

} // namespace zelm
