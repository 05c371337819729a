#pragma once

namespace zelm::DisplayConnection {

// Before the application object: window contents go to the X server through the connection,
// not through shared memory. With shared memory, a frame that paints where the last one did
// first waits for a round trip to the server (so it cannot overwrite pixels still being read),
// which wakes two of our threads every frame of a moving orb.
void preferSocketTransfer();

// After the application object: room in the connection for a whole window's repaint, so sending
// a frame or a new screen does not stall until the server has read part of it. The system's
// limit for socket buffers applies; nothing happens without an X11 connection.
void reserveFrameBuffer();

} // namespace zelm::DisplayConnection
