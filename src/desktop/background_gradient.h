#pragma once

class QPainter;
class QRegion;
class QSize;

namespace zelm {

// Paints `region` of an area of `size` with the app's background gradient for the appearance,
// copied from an image kept for that size, appearance and pixel ratio. The tab area and the
// screens on it are the same size: they share one image, and a screen shown again copies it
// rather than filling the gradient anew.
void paintBackgroundGradient(QPainter& painter, const QSize& size, bool dark, const QRegion& region);

} // namespace zelm
