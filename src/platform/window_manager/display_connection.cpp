#include "platform/window_manager/display_connection.h"

#include <QFile>
#include <QGuiApplication>

#include <sys/socket.h>

#include <X11/Xlib.h>

namespace zelm::DisplayConnection {

namespace {
// A whole window's repaint (a screen switch) at 32 bits a pixel, as shared memory would hold it.
constexpr int kFrameBufferBytes = 4 << 20;
} // namespace

bool sharesWithServer(const void* pixels)
{
    const auto address = reinterpret_cast<quintptr>(pixels);
    if (!pixels)
        return false;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // Lines read "start-end perms offset device inode path"; a shared mapping's permissions end
    // in 's', a private one's (the heap, anonymous memory) in 'p'.
    // Files under /proc report no size, so they are read to the end rather than asked atEnd().
    const QByteArray all = maps.readAll();
    for (const QByteArray& line : all.split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ', dash + 1);
        if (dash <= 0 || space <= dash || space + 4 >= line.size())
            continue;
        bool ok = false;
        const quintptr start = line.left(dash).toULongLong(&ok, 16);
        bool okEnd = false;
        const quintptr end = line.mid(dash + 1, space - dash - 1).toULongLong(&okEnd, 16);
        if (!ok || !okEnd || address < start || address >= end)
            continue;
        return line.at(space + 4) == 's';
    }
    return false;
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
