#pragma once

#include <functional>
#include <memory>

namespace zelm {

// What the user sees while the browser has the sign-in: closing the browser tab tells us
// nothing, so this is where the user gives up. Drawn by the layers that draw; the session only
// shows it, learns of a cancel and takes it away.
class WebAuthWaitingPresenter {
public:
    virtual ~WebAuthWaitingPresenter() = default;
    // Shows the wait; `cancel` runs at most once, when the user gives up there.
    virtual void show(std::function<void()> cancel) = 0;
    // Takes the wait away once the sign-in has ended; `cancel` never runs after this.
    virtual void dismiss() = 0;
};

// Makes the wait of one sign-in; it may give nothing (no window to show it in).
using WebAuthWaitingPresenterFactory = std::function<std::unique_ptr<WebAuthWaitingPresenter>()>;

} // namespace zelm
