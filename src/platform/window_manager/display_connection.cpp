#include "platform/window_manager/display_connection.h"

#include <QGuiApplication>

#include <sys/socket.h>

#include <X11/Xlib.h>

namespace zelm::DisplayConnection {

namespace {
// A whole window's repaint (a screen switch) at 32 bits a pixel, as shared memory would hold it.
constexpr int kFrameBufferBytes = 4 << 20;
} // namespace

void preferSocketTransfer()
{
    // The user's own choice stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

void reserveFrameBuffer()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    const int fd = XConnectionNumber(display);
    int current = 0;
    socklen_t length = sizeof current;
    if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &current, &length) == 0 && current >= kFrameBufferBytes)
        return;
    const int wanted = kFrameBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
}

} // namespace zelm::DisplayConnection
