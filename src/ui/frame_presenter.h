#pragma once

#include <QRegion>

#include <utility>
#include <vector>

class QWidget;

namespace zelm::FramePresenter {

// What a frame changed: a region in the coordinates of a widget.
using Part = std::pair<QWidget*, QRegion>;

// Draws `parts` (of widgets in `window`, a top-level widget on screen) at once and hands them to
// the display, outside Qt's repaint pass. Qt's pass waits, before painting where it last sent
// pixels through memory shared with the X server, for a round trip to the server; for decoration
// that moves 30 times a second that wait woke two threads every frame. A frame here overwrites
// its last one without waiting: the server has read it long before the next comes.
// False, with nothing drawn, when the window cannot be drawn this way now (not on screen, in the
// middle of a resize): the caller then asks for a repaint as usual.
bool present(QWidget* window, const std::vector<Part>& parts);

} // namespace zelm::FramePresenter
