#pragma once

#include "platform/frontmost/frontmost_application.h"

#include <memory>

namespace zelm {

// The active window from _NET_ACTIVE_WINDOW (the input focus without a window manager), on a
// connection of its own. A window that vanishes while it is read gives empty answers.
class X11FrontmostApplication : public FrontmostApplication {
public:
    X11FrontmostApplication();
    ~X11FrontmostApplication() override;

    std::optional<FrontmostApp> frontmost() override;
    QString windowTitle(quint64 windowId) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zelm
