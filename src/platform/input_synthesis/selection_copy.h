#pragma once

#include "platform/input_synthesis/synthetic_keys.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace zelm {

class Clipboard;

inline constexpr std::chrono::milliseconds kSelectionCopyWait{80};

// Reads the focused application's selected text by its own copy keystroke (Control+C, or
// Control+Shift+C in a terminal): the clipboard is emptied, the keystroke sent, and what arrived
// within the wait is the result. When nothing arrived, everything the clipboard held (every
// format) is put back; a copied text stays on it. A terminal without a copy key (xterm, urxvt)
// gets no keystroke, which would reach its shell as an interrupt: what is selected there is
// PRIMARY already, and that is the result.
QCoro::Task<QString> copySelectionByKeystroke(Clipboard& clipboard, SyntheticKeys& keys, KeystrokeConvention convention,
                                              std::chrono::milliseconds wait = kSelectionCopyWait);

} // namespace zelm
