#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace zelm {

// A page being opened in the user's browser.
class BrowserLaunch {
public:
    virtual ~BrowserLaunch() = default;
    // The page is no longer wanted: an opening still under way (a browser that takes its time to
    // start) is stopped, so no window comes up later and takes the user's next click. A browser
    // that has already come up is left alone.
    virtual void abandon() = 0;
};

// Opens a page; nothing when the browser could not be started.
using BrowserOpener = std::function<std::unique_ptr<BrowserLaunch>(const QUrl& url)>;

// The desktop's opener ("xdg-open URL", or `command` with the URL added) run in a process group
// of its own, so that everything it starts for the page can be stopped together. `abandon()`
// stops it while the launch is young (`withinMs`) and the user has not left our application for
// another window since (a browser that came up takes the focus).
BrowserOpener desktopBrowserOpener(QStringList command = {QStringLiteral("xdg-open")}, int withinMs = 30000);

} // namespace zelm
