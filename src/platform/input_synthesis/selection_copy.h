#pragma once

#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/synthetic_keys.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace zelm {

inline constexpr std::chrono::milliseconds kSelectionCopyWait{80};

// Returns once no key but modifiers is down (or after a second, for a key stuck down): a keystroke
// sent while the user still holds a shortcut's key would go with that key, and to the grab of the
// shortcut rather than the focused application.
QCoro::Task<void> untilNoKeyIsHeld(const SyntheticKeys& keys);

// What a copy by keystroke found.
struct SelectionCopy {
    // The copied text; empty when nothing arrived, and then the clipboard is as it was.
    QString text;
    // Everything the clipboard held before, which the copied text replaced.
    ClipboardSnapshot previous;
};

// Reads the focused application's selected text by its own copy keystroke (Control+C, or
// Control+Shift+C in a terminal): an empty text of ours goes on the clipboard, so a copy that
// lands is told from one that did not, the keystroke is sent, and what replaced ours is the
// result, taken as soon as it lands. An application is expected to copy within `wait`; a busy
// one may answer late and is given a little longer. When nothing arrived, everything the
// clipboard held (every format) is put back; a copied text stays on it. A terminal without a copy
// key (xterm, urxvt) gets no keystroke, which would reach its shell as an interrupt: its
// selection is PRIMARY, which the caller reads instead. `application` is the focused one.
QCoro::Task<SelectionCopy> copySelectionByKeystroke(Clipboard& clipboard, SyntheticKeys& keys,
                                                    KeystrokeConvention convention, ClipboardFetcher application = {},
                                                    std::chrono::milliseconds wait = kSelectionCopyWait);

// Until `application` asked us about the clipboard we just took, or the limit passed; whether it
// asked. An application that watches the clipboard asks its new owner for the formats a moment
// after each change, and until then ignores a copy and pastes its own earlier copy: a keystroke
// for it waits for that question. One seen not to ask is not waited for; an empty `application`
// waits for anyone's question. Call it right after the change: the question is heard only from then.
QCoro::Task<bool> untilClipboardAsked(Clipboard& clipboard, ClipboardFetcher application,
                                      std::chrono::milliseconds limit = std::chrono::milliseconds(150));

} // namespace zelm
