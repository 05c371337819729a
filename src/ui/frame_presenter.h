#pragma once

#include <QRegion>

class QWidget;

namespace zelm::FramePresenter {

// Draws `region` (in the coordinates of `window`, a top-level widget on screen) at once and hands
// it to the display, outside Qt's repaint pass. Qt's pass waits, before painting where it last
// sent pixels through memory shared with the X server, for a round trip to the server; for
// decoration that moves 30 times a second that wait woke two threads every frame. A frame here
// overwrites its last one without waiting: the server has read it long before the next comes.
// False, with nothing drawn, when the window cannot be drawn this way now (not on screen, in the
// middle of a resize): the caller then asks for a repaint as usual.
bool present(QWidget* window, const QRegion& region);

} // namespace zelm::FramePresenter
