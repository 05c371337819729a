#pragma once

namespace zelm {

class UserDefaults;

inline constexpr const char* kKeyboardExtensionIdentifier = "app.Zelm.ZelmKeyboard";

// Whether the companion keyboard has been added to the user's keyboards: some string of the
// "AppleKeyboards" array in `standard` contains its identifier (case-sensitive). A missing value,
// one that is not an array, or an array holding anything but strings says no. Reads on every call.
bool isKeyboardExtensionAdded(const UserDefaults& standard);
// The same against the real standard suite. On this desktop nothing writes that list, so it says
// no unless a user or another program put it there.
bool isKeyboardExtensionAdded();

} // namespace zelm
