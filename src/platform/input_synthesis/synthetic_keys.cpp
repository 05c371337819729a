/*
 * Maps a convention to the keystroke that pastes or copies under it, and a keystroke to its
 * printable name, by plain lookups that keep no state.
 */
#include "platform/input_synthesis/synthetic_keys.h"

namespace zelm {

ClipboardKeystroke pasteKeystroke(KeystrokeConvention convention)
{
    // Both terminal conventions paste alike, so only standard is told apart; a convention added
    // later would get Shift+Insert here.
    return convention == KeystrokeConvention::standard ? ClipboardKeystroke::controlV : ClipboardKeystroke::shiftInsert;
}

std::optional<ClipboardKeystroke> copyKeystroke(KeystrokeConvention convention)
{
    switch (convention) {
    case KeystrokeConvention::standard:
        return ClipboardKeystroke::controlC;
    case KeystrokeConvention::terminal:
        return ClipboardKeystroke::controlShiftC;
    case KeystrokeConvention::selectionTerminal:
        // Leaves the switch for the empty result below, which callers must check before sending.
        break;
    }
    return std::nullopt;
}

QString keystrokeName(ClipboardKeystroke keystroke)
{
    switch (keystroke) {
    case ClipboardKeystroke::controlV:
        return QStringLiteral("control+v");
    case ClipboardKeystroke::controlC:
        return QStringLiteral("control+c");
    case ClipboardKeystroke::shiftInsert:
        return QStringLiteral("shift+insert");
    case ClipboardKeystroke::controlShiftC:
        break;
    }
    return QStringLiteral("control+shift+c");
}

} // namespace zelm
