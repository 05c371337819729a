#pragma once

namespace zelm::DisplayConnection {

// Whether `pixels` lie in memory shared with another process: a window's pixels there reach the
// X server without a copy through the connection. False for ordinary memory or an unknown
// address.
bool sharesWithServer(const void* pixels);

// After the application object: room in the connection for a whole window's repaint, so sending
// a frame or a new screen does not stall until the server has read part of it, where a window's
// pixels cannot go through shared memory. The system's limit for socket buffers applies; nothing
// happens without an X11 connection.
void reserveFrameBuffer();

} // namespace zelm::DisplayConnection
