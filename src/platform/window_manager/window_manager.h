#pragma once

namespace zelm {

// What the desktop's window manager does for windows that draw their own title area.
class WindowManager {
public:
    // True when an EWMH window manager runs that moves a window on request
    // (_NET_WM_MOVERESIZE), so a window without a title bar can still be dragged. False without
    // an X server or a window manager, and in a Wayland session.
    static bool supportsUndecoratedWindows();
};

} // namespace zelm
