#pragma once

#include <QList>
#include <QtGlobal>

namespace zelm {

// Key codes as the other platform numbers its keys (positional, like X keycodes).
namespace KeyCodes {
inline constexpr quint16 kA = 0;
inline constexpr quint16 kC = 8;
inline constexpr quint16 kV = 9;
inline constexpr quint16 kT = 17;
inline constexpr quint16 kEscape = 53;
inline constexpr quint16 kRightCommand = 54;
inline constexpr quint16 kLeftCommand = 55;
inline constexpr quint16 kLeftShift = 56;
inline constexpr quint16 kCapsLock = 57;
inline constexpr quint16 kLeftOption = 58;
inline constexpr quint16 kLeftControl = 59;
inline constexpr quint16 kRightShift = 60;
inline constexpr quint16 kRightOption = 61;
inline constexpr quint16 kRightControl = 62;
inline constexpr quint16 kFunction = 63;
// A key with no counterpart on the other platform.
inline constexpr quint16 kUnknown = 0xFFFF;
} // namespace KeyCodes

// Modifier flags with the other platform's bit values.
namespace ModifierFlags {
inline constexpr quint64 kCapsLock = 0x10000;
inline constexpr quint64 kShift = 0x20000;
inline constexpr quint64 kControl = 0x40000;
inline constexpr quint64 kOption = 0x80000;
inline constexpr quint64 kCommand = 0x100000;
inline constexpr quint64 kFunction = 0x800000;
inline constexpr quint64 kAll = kCapsLock | kShift | kControl | kOption | kCommand | kFunction;
} // namespace ModifierFlags

struct KeyEvent {
    // The values are the other platform's event type numbers.
    enum class Type { keyDown = 10, keyUp = 11, flagsChanged = 12 };

    Type type = Type::keyDown;
    quint16 keyCode = KeyCodes::kUnknown;
    // The modifiers held once this event has taken effect.
    quint64 modifierFlags = 0;
    // An auto-repeated key-down of a key that is still held.
    bool isRepeat = false;
    // The X keycode the event came from, 0 for synthetic test events.
    int nativeKeyCode = 0;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Event masks, bit n standing for event type n.
namespace KeyEventMask {
inline constexpr quint64 kKeyDown = quint64(1) << 10;
inline constexpr quint64 kKeyUp = quint64(1) << 11;
inline constexpr quint64 kFlagsChanged = quint64(1) << 12;
inline constexpr quint64 kAll = kKeyDown | kKeyUp | kFlagsChanged;
inline constexpr quint64 of(KeyEvent::Type type) { return quint64(1) << int(type); }
} // namespace KeyEventMask

// A shortcut that is taken away from every application. Modifiers in `requiredFlags` must be
// held, those in `freeFlags` may be held or not, every other modifier must be up. Caps Lock is
// always free. A modifier key whose own flag is required (right Option with Option) matches when
// it goes down while the other required modifiers are held.
struct KeyShortcut {
    // kUnknown stands for any key.
    quint16 keyCode = KeyCodes::kUnknown;
    quint64 requiredFlags = 0;
    quint64 freeFlags = 0;

    friend bool operator==(const KeyShortcut&, const KeyShortcut&) = default;
};

} // namespace zelm
