#pragma once

#include <QString>

#include <optional>

namespace zelm {

// The keystrokes that move text through the clipboard.
enum class ClipboardKeystroke {
    controlV,      // paste in ordinary applications
    controlC,      // copy in ordinary applications
    shiftInsert,   // paste of the PRIMARY selection in terminals (xterm, VTE, konsole, kitty...)
    controlShiftC, // copy in terminals that have a copy key (VTE, konsole, kitty, alacritty...)
};

// How the focused application takes its clipboard keystrokes.
enum class KeystrokeConvention {
    standard,          // Control+V and Control+C
    terminal,          // Shift+Insert and Control+Shift+C
    selectionTerminal, // Shift+Insert; no copy key (xterm, urxvt, st): their selection is PRIMARY
};

ClipboardKeystroke pasteKeystroke(KeystrokeConvention convention);
// Nothing for a terminal whose selection is already PRIMARY: a Control+Shift+C would reach the
// shell as an interrupt there.
std::optional<ClipboardKeystroke> copyKeystroke(KeystrokeConvention convention);
// "control+v", "shift+insert"...: for logs and tests.
QString keystrokeName(ClipboardKeystroke keystroke);

// Keystrokes sent to the focused application as if the user typed them.
class SyntheticKeys {
public:
    virtual ~SyntheticKeys() = default;

    // Sends the keystroke with no other modifier: modifiers the user still holds are released
    // first and pressed again afterwards. The letter keys follow the keyboard layout in force at
    // this moment. False when nothing could be sent.
    virtual bool send(ClipboardKeystroke keystroke) = 0;

    // Whether a key other than a modifier is down on any keyboard, as the key of a shortcut is
    // while the user still holds it: a keystroke sent then would go with that key, and to the
    // application that grabbed the shortcut rather than the focused one.
    virtual bool isKeyHeld() const { return false; }

    bool paste() { return send(ClipboardKeystroke::controlV); }
    bool copy() { return send(ClipboardKeystroke::controlC); }

    // The keystrokes of this session (XTest), built on first use.
    static SyntheticKeys& shared();
};

} // namespace zelm
