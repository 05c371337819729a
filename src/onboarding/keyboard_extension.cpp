/*
 * Searches a stored list of keyboard names for the companion keyboard's identifier, stopping at
 * the first entry that contains it.
 */
#include "onboarding/keyboard_extension.h"

#include "platform/defaults/user_defaults.h"

namespace zelm {

bool isKeyboardExtensionAdded(const UserDefaults& standard)
{
    const std::optional<QStringList> keyboards = standard.stringArray(QStringLiteral("AppleKeyboards"));
    // An empty list needs no test of its own: the loop finds nothing and the answer is no.
    if (!keyboards)
        return false;
    const QString identifier = QString::fromLatin1(kKeyboardExtensionIdentifier);
    for (const QString& keyboard : *keyboards)
        if (keyboard.contains(identifier, Qt::CaseSensitive))
            return true;
    return false;
}

bool isKeyboardExtensionAdded()
{
    return isKeyboardExtensionAdded(DefaultsSuites::shared().standard());
}

} // namespace zelm
