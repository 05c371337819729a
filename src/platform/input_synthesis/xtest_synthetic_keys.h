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

    // The X keycode that gives a key symbol in the keyboard layout in force now (read afresh
    // from the server, so a layout switched a moment ago counts): the key that types it without
    // Shift in the active group, else in another group of the keymap, else the key at the US
    // position, which is what applications read a Control chord by in layouts without Latin
    // letters. 0 without a display.
    int keyCodeOf(unsigned long keysym, int usPositionKeyCode) const;

private:
    bool sendChord(const QList<unsigned long>& modifierKeysyms, unsigned long keysym, int usPositionKeyCode);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zelm
