#pragma once

#include <QtGlobal>

namespace zelm::OrbPixels {

// All four bytes of a premultiplied pixel times a / 255, rounded.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 rb = (x & 0xFF00FF) * a;
    rb = ((rb + ((rb >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
    quint32 ag = ((x >> 8) & 0xFF00FF) * a;
    ag = (ag + ((ag >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
    return rb | ag;
}

// White at `opacity` fading linearly to clear at `radius` pixels from (`centreX`, `centreY`),
// blended over `width` by `height` premultiplied pixels, sampled at pixel centres like a gradient
// fill.
void blendGlow(uchar* bits, qsizetype bytesPerLine, int width, int height, double centreX, double centreY, double radius,
               double opacity);

// `width` by `height` premultiplied pixels scaled up `factor` times into `target`, as a smooth
// scaled draw samples them: each target pixel bilinearly at its centre, the edge pixels held
// beyond the edge.
void scaleUp(const uchar* source, qsizetype sourceBytesPerLine, int width, int height, int factor, uchar* target,
             qsizetype targetBytesPerLine);

// Pixels [begin, end) of a row: `over` blended over `line`, then times the alpha of `cut`.
void overlayAndCut(quint32* line, const quint32* over, const quint32* cut, int begin, int end);

} // namespace zelm::OrbPixels
