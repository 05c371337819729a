#pragma once

#include <QImage>

namespace zelm {

// Gaussian blur for images that are drawn many times: components blur once into a cached image,
// never per frame.
class Blur {
public:
    // A blurred copy (premultiplied ARGB) of the same size, approximated by three box blurs; the
    // caller leaves a transparent margin of about 3 × sigma for the blur to spread into.
    static QImage gaussian(const QImage& image, qreal sigma);
    // How far a blur of this sigma spreads, in pixels.
    static int margin(qreal sigma);
};

} // namespace zelm
