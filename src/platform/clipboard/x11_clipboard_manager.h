#pragma once

#include <chrono>
#include <functional>

namespace zelm::x11 {

// Asks the desktop's clipboard manager (the owner of CLIPBOARD_MANAGER) to take a copy of the
// CLIPBOARD now (the freedesktop SAVE_TARGETS convention), running `serve` meanwhile so the
// clipboard's owner in this process can hand the data over. False without a display or a
// manager, or when the manager did not answer in time.
bool saveClipboardWithManager(const std::function<void()>& serve, std::chrono::milliseconds timeout);

} // namespace zelm::x11
