#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace zelm {

// Draws what `paint` draws in a `size` area (from its own origin) at `topLeft`, from an image
// kept under `key`, which names everything the drawing depends on besides the size and the
// device's pixel ratio. Qt hands an antialiased fill of more than about a hundred spans to its
// thread pool and waits for it, which at a screen switch costs more than the fill; a copy of the
// kept image is one pass. The image is transparent where nothing was drawn, so the copy gives the
// same pixels as drawing in place.
void drawCachedShape(QPainter& painter, const QPoint& topLeft, const QSize& size, const QString& key,
                     const std::function<void(QPainter&)>& paint);

} // namespace zelm
