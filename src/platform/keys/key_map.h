#pragma once

#include "platform/keys/key_event.h"

#include <QList>

namespace zelm {

// Positional translation between X keycodes (evdev + 8) and the other platform's key codes.
namespace KeyMap {

// The other platform's key code of an X keycode, KeyCodes::kUnknown when it has none.
quint16 macKeyCode(int x11KeyCode);
// Every X keycode that stands for a key code (fn has two stand-ins).
QList<int> x11KeyCodes(quint16 macKeyCode);
// The flag a modifier key sets, 0 for other keys. Decided by key code so it holds whatever the
// layout; the X modifier map may add keys (see X11KeyHub).
quint64 modifierFlagOfKeyCode(quint16 macKeyCode);
// X keycodes that stand for fn.
inline constexpr int kFunctionWakeUp = 151;
inline constexpr int kFunctionRightControl = 105;

} // namespace KeyMap

} // namespace zelm
