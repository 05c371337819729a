#pragma once

#include "settings/settings_enums.h"

#include <QString>

namespace zelm {

// Every key name the screens show comes from here, so a key cap and the text beside it agree.

// A key label as this desktop names the keys: the modifier signs become "Alt", "Ctrl", "Super"
// and "Shift", a sign written against its key joined to it with a plus ("⌥T" reads "Alt+T",
// "fn + ⌃" reads "fn + Ctrl", "Right ⌥" reads "Right Alt"); everything else stays as written.
QString platformKeyLabel(const QString& label);

// The dictation key's name in a list of keys ("fn / Right Ctrl", "Right Super", "Right Alt"),
// and what its key cap shows ("fn", "Super", "Alt").
QString dictationKeyName(MacDictationKey key);
// The key that stands for fn where the keyboard's Fn key sends nothing of its own ("Right Ctrl").
QString fnStandInKeyName();
QString dictationKeyCap(MacDictationKey key);

// The translation shortcut's key cap ("Alt+T") and its name beside the cap ("Alt + T").
QString translationKeyCap(MacTranslationKey key);
QString translationKeyName(MacTranslationKey key);

// The voice-note chord as a key cap ("fn + Ctrl") and as a sentence names it ("fn + left Ctrl").
QString voiceNoteChordCap();
QString voiceNoteChordName();

// True when `text` holds a sign of the other platform's keyboard that this desktop's keys do
// not carry (⌘ ⌥ ⌃ ⇧ and the globe).
bool containsForeignKeySign(const QString& text);

} // namespace zelm
