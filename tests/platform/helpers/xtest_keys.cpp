// Presses and releases keys by X keycode through XTest, like a user at the keyboard.
// Usage: zelm-xtest-keys press:134 wait:300 release:134 tap:28 ...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// Steps run in argument order as they are parsed, so those before a malformed one have already
// taken effect when it returns 2.
int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "no XTEST\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const auto colon = step.find(':');
        if (colon == std::string::npos) {
            std::fprintf(stderr, "bad step %s\n", argv[i]);
            return 2;
        }
        const std::string verb = step.substr(0, colon);
        // For "press:134" the colon is at 5, so atoi reads "134". Text without a leading number
        // gives 0.
        const int value = std::atoi(step.c_str() + colon + 1);
        if (verb == "press" || verb == "release" || verb == "tap") {
            // The two negated tests let a tap pass through both: press sends only the first event,
            // release only the second.
            if (verb != "release")
                XTestFakeKeyEvent(display, unsigned(value), True, CurrentTime);
            if (verb == "tap") {
                // Xlib buffers requests; without this the press would still be queued during the
                // sleep and reach the server together with the release.
                XSync(display, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (verb != "press")
                XTestFakeKeyEvent(display, unsigned(value), False, CurrentTime);
            // Waits until the server has processed the events, so a following wait step counts
            // from then.
            XSync(display, False);
        } else if (verb == "wait") {
            std::this_thread::sleep_for(std::chrono::milliseconds(value));
        } else {
            std::fprintf(stderr, "bad step %s\n", argv[i]);
            return 2;
        }
    }
    XCloseDisplay(display);
    return 0;
}
