/*
 * Translates between X keycodes and the other platform's key codes by scanning one constant table
 * in either direction. Two X keycodes may share a key code, so one direction gives a single code
 * and the other a list.
 */
#include "platform/keys/key_map.h"

#include <array>
#include <utility>

namespace zelm::KeyMap {

namespace {

// {X keycode, key code}. Right Control stands for fn: laptops without a usable Fn key use it.
constexpr std::array<std::pair<int, quint16>, 66> kTable{{
    {9, 53},   {10, 18},  {11, 19},  {12, 20},  {13, 21},  {14, 23},  {15, 22},  {16, 26},
    {17, 28},  {18, 25},  {19, 29},  {20, 27},  {21, 24},  {22, 51},  {23, 48},  {24, 12},
    {25, 13},  {26, 14},  {27, 15},  {28, 17},  {29, 16},  {30, 32},  {31, 34},  {32, 31},
    {33, 35},  {34, 33},  {35, 30},  {36, 36},  {37, 59},  {38, 0},   {39, 1},   {40, 2},
    {41, 3},   {42, 5},   {43, 4},   {44, 38},  {45, 40},  {46, 37},  {47, 41},  {48, 39},
    {49, 50},  {50, 56},  {51, 42},  {52, 6},   {53, 7},   {54, 8},   {55, 9},   {56, 11},
    {57, 45},  {58, 46},  {59, 43},  {60, 47},  {61, 44},  {62, 60},  {64, 58},  {65, 49},
    {66, 57},  {105, 63}, {108, 61}, {133, 55}, {134, 54}, {151, 63}, {111, 126}, {116, 125},
    {113, 123}, {114, 124},
}};

} // namespace

quint16 macKeyCode(int x11KeyCode)
{
    for (const auto& [x, mac] : kTable) {
        if (x == x11KeyCode)
            return mac;
    }
    // 0 could not mean "none", being the key code of X keycode 38.
    return KeyCodes::kUnknown;
}

QList<int> x11KeyCodes(quint16 macKeyCode)
{
    // Table order is kept: key code 63 gives 105, then 151. A code the table lacks gives an empty
    // list, which the hub counts as a shortcut it could not take.
    QList<int> result;
    for (const auto& [x, mac] : kTable) {
        if (mac == macKeyCode)
            result.append(x);
    }
    return result;
}

quint64 modifierFlagOfKeyCode(quint16 macKeyCode)
{
    // X keycode 105 arrives here as key code 63, so it gives kFunction and not kControl.
    switch (macKeyCode) {
    case KeyCodes::kLeftShift:
    case KeyCodes::kRightShift:
        return ModifierFlags::kShift;
    case KeyCodes::kLeftControl:
    case KeyCodes::kRightControl:
        return ModifierFlags::kControl;
    case KeyCodes::kLeftOption:
    case KeyCodes::kRightOption:
        return ModifierFlags::kOption;
    case KeyCodes::kLeftCommand:
    case KeyCodes::kRightCommand:
        return ModifierFlags::kCommand;
    case KeyCodes::kFunction:
        return ModifierFlags::kFunction;
    case KeyCodes::kCapsLock:
        return ModifierFlags::kCapsLock;
    // On 0 the hub goes on to look the key up in the X modifier map.
    default:
        return 0;
    }
}

} // namespace zelm::KeyMap
