/*
 * Turns shortcut choices into the key names shown on screen. The labels are written with modifier
 * signs and passed through platformKeyLabel, which swaps each sign for its word, so spelling and
 * joining are decided in one place. The sign table behind it also serves the check for signs that
 * should not be shown.
 */
#include "desktop/key_labels.h"

#include <algorithm>
#include <iterator>

namespace zelm {

namespace {

struct KeySign {
    char16_t sign;
    const char* name;
};

// Both the replacement and containsForeignKeySign read this table, so a sign added here is
// translated and detected alike.
constexpr KeySign kKeySigns[] = {{u'\u2325', "Alt"}, {u'\u2303', "Ctrl"}, {u'\u2318', "Super"}, {u'\u21E7', "Shift"}};

// The fn key is either a key of its own (XF86WakeUp) or right Control: the key monitors take both.
constexpr char16_t kFnStandIn[] = u"Right \u2303";

QString signs(const char16_t* text)
{
    // No length is passed, so the text must end in a zero, as the u"" literals here do.
    return QString::fromUtf16(text);
}

} // namespace

QString platformKeyLabel(const QString& label)
{
    QString out;
    for (qsizetype i = 0; i < label.size(); ++i) {
        const auto it = std::find_if(std::begin(kKeySigns), std::end(kKeySigns),
                                     [c = label[i]](const KeySign& k) { return c == QChar(k.sign); });
        if (it == std::end(kKeySigns)) {
            out += label[i];
            continue;
        }
        out += QLatin1String(it->name);
        // The plus is added only when another character follows directly. "⌘⇧T" becomes
        // "Super+Shift+T", whereas "⌥ + T" becomes "Alt + T" because a space follows the sign, and
        // a sign at the end gets none.
        if (i + 1 < label.size() && !label[i + 1].isSpace())
            out += QLatin1Char('+');
    }
    return out;
}

QString fnStandInKeyName()
{
    return platformKeyLabel(signs(kFnStandIn));
}

QString dictationKeyName(MacDictationKey key)
{
    switch (key) {
    case MacDictationKey::fn:
        return QStringLiteral("fn / ") + fnStandInKeyName();
    case MacDictationKey::rightCommand:
        return platformKeyLabel(signs(u"Right \u2318"));
    case MacDictationKey::rightOption:
        return platformKeyLabel(signs(u"Right \u2325"));
    }
    // Reached only by a value that matches no enumerator above; the caller then gets a null
    // string.
    return {};
}

QString dictationKeyCap(MacDictationKey key)
{
    switch (key) {
    case MacDictationKey::fn:
        return QStringLiteral("fn");
    case MacDictationKey::rightCommand:
        return platformKeyLabel(signs(u"\u2318"));
    case MacDictationKey::rightOption:
        return platformKeyLabel(signs(u"\u2325"));
    }
    return {};
}

QString translationKeyCap(MacTranslationKey key)
{
    // Signs are written without spaces here, so platformKeyLabel supplies the pluses;
    // translationKeyName writes its own, with spaces.
    switch (key) {
    case MacTranslationKey::optionT:
        return platformKeyLabel(signs(u"\u2325T"));
    case MacTranslationKey::rightOption:
        return platformKeyLabel(signs(u"\u2325"));
    case MacTranslationKey::optionControl:
        return platformKeyLabel(signs(u"\u2325\u2303"));
    case MacTranslationKey::cmdShiftT:
        return platformKeyLabel(signs(u"\u2318\u21E7T"));
    }
    return {};
}

QString translationKeyName(MacTranslationKey key)
{
    switch (key) {
    case MacTranslationKey::optionT:
        return platformKeyLabel(signs(u"\u2325 + T"));
    case MacTranslationKey::rightOption:
        return platformKeyLabel(signs(u"Right \u2325"));
    case MacTranslationKey::optionControl:
        return platformKeyLabel(signs(u"\u2325 + \u2303"));
    case MacTranslationKey::cmdShiftT:
        return platformKeyLabel(signs(u"\u2318 + \u21E7 + T"));
    }
    return {};
}

QString voiceNoteChordCap()
{
    return platformKeyLabel(signs(u"fn + \u2303"));
}

QString voiceNoteChordName()
{
    return platformKeyLabel(signs(u"fn + left \u2303"));
}

bool containsForeignKeySign(const QString& text)
{
    for (const KeySign& k : kKeySigns) {
        if (text.contains(QChar(k.sign)))
            return true;
    }
    // The globe needs two UTF-16 units and does not fit the table's single-unit `sign`, so it is
    // searched for as a string. platformKeyLabel leaves it unchanged.
    return text.contains(QString::fromUcs4(U"\U0001F310"));
}

} // namespace zelm
