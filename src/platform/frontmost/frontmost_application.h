#pragma once

#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/synthetic_keys.h"

#include <QString>

#include <optional>

namespace zelm {

// The application that has the keyboard focus, by its active window.
struct FrontmostApp {
    // In the identifiers the context tables use ("org.mozilla.thunderbird"); empty when unknown.
    QString bundleIdentifier;
    qint64 processId = 0;
    quint64 windowId = 0;
    QString windowTitle;
    // WM_CLASS class as the window sets it.
    QString windowClass;
    // Terminal emulators take other clipboard keystrokes than the rest.
    KeystrokeConvention keystrokes = KeystrokeConvention::standard;

    // What a paste into this application waits for before the clipboard is given back.
    ClipboardFetcher fetcher() const { return {processId, windowId}; }

    friend bool operator==(const FrontmostApp&, const FrontmostApp&) = default;
};

class FrontmostApplication {
public:
    virtual ~FrontmostApplication() = default;

    // Nothing when no window has the focus (or there is no display).
    virtual std::optional<FrontmostApp> frontmost() = 0;
    // The title of a window, empty when it has none or no longer exists.
    virtual QString windowTitle(quint64 windowId) = 0;

    // The frontmost application of this session (X11), built on first use.
    static FrontmostApplication& shared();
};

} // namespace zelm
