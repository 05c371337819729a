#pragma once

#include "platform/input_synthesis/synthetic_keys.h"

#include <memory>

namespace zelm {

class SyntheticEchoes;

// Synthetic keystrokes through XTest on a connection of its own. Every key it sends is announced
// to the echoes first, so the key hub does not take it for the user's.
class XTestSyntheticKeys : public SyntheticKeys {
public:
    explicit XTestSyntheticKeys(SyntheticEchoes& echoes);
    ~XTestSyntheticKeys() override;

    bool isAvailable() const;
    bool send(ClipboardKeystroke keystroke) override;
    bool isKeyHeld() const override;

    // The X keycode that gives a key symbol in the keyboard layout in force now (read afresh
    // from the server, so a layout switched a moment ago counts): the key that types it without
    // Shift in the active group, else in another group of the keymap (a non-Latin layout beside
    // a Latin one). 0 when the keymap lacks it (a Russian layout alone): the chord then gives a
    // spare key the letter for a moment. 0 without a display too.
    int keyCodeOf(unsigned long keysym) const;

private:
    bool sendChord(const QList<unsigned long>& modifierKeysyms, unsigned long keysym, int usPositionKeyCode);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zelm
