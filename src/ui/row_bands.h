#pragma once

#include <QRect>
#include <QRegion>

#include <algorithm>

namespace zelm {

// Calls `paintBand` for each rectangle of `region` cut into bands of at most `rows` rows, top to
// bottom. Qt hands a fill of more than about a hundred rows to its thread pool and waits for it,
// which costs more than the fill: painted band by band, each its own clip, the work stays on the
// painting thread.
template <typename PaintBand>
void forEachRowBand(const QRegion& region, int rows, PaintBand&& paintBand)
{
    for (const QRect& area : region) {
        for (int top = area.top(); top <= area.bottom(); top += rows)
            paintBand(QRect(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top)));
    }
}

} // namespace zelm
