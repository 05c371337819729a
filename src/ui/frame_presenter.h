#pragma once

#include <QRegion>

#include <utility>
#include <vector>

class QPainter;
class QWidget;

namespace zelm {

// A widget that can draw a frame of itself straight into a painter. When it paints every pixel of
// itself (Qt::WA_OpaquePaintEvent) and no child of its own lies over the frame's part, its frames
// skip QWidget::render, which first walks every widget of the window to settle pending moves and
// resizes.
class DirectlyPainted {
public:
    virtual ~DirectlyPainted() = default;
    // As its paint event would, with `painter` in the widget's coordinates and clipped to `region`.
    virtual void paintFrame(QPainter& painter, const QRegion& region) = 0;

protected:
    DirectlyPainted() = default;
    DirectlyPainted(const DirectlyPainted&) = default;
    DirectlyPainted& operator=(const DirectlyPainted&) = default;
};

} // namespace zelm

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
