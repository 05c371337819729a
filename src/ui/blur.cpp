/*
 * Approximates a Gaussian blur with three box blurs, each a horizontal pass from a into b and a
 * vertical pass from b back into a. Running sums keep the cost per pixel independent of the
 * radius. The result keeps the image's size, so a soft edge needs transparent padding around the
 * content beforehand.
 */
#include "ui/blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zelm {

namespace {
// Box widths whose three passes approximate a Gaussian of the given sigma.
std::array<int, 3> boxRadii(qreal sigma)
{
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // Widths stay odd so that each box is centred on a pixel.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // How many passes use the lower width. For sigma 2, ideal is 4.12, lower 3, upper 5 and m
    // rounds from 1.5 to 2: widths 3, 3, 5, radii 1, 1, 2.
    const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3)
                                / (-4.0 * lower - 4));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i)
        radii[i] = std::max(0, ((i < m ? lower : upper) - 1) / 2);
    return radii;
}

// One running-sum box pass over `count` pixels spaced `stride` apart, four channels each.
void boxLine(const quint32* src, quint32* dst, int count, int stride, int radius)
{
    if (radius <= 0 || count <= 0) {
        for (int i = 0; i < count; ++i)
            dst[i * stride] = src[i * stride];
        return;
    }
    const int window = 2 * radius + 1;
    quint32 sum[4] = {0, 0, 0, 0};
    auto add = [&](int index, int sign) {
        if (index < 0 || index >= count)
            return; // outside is transparent
        const quint32 p = src[index * stride];
        // A sign of -1 subtracts through unsigned wrap-around.
        for (int c = 0; c < 4; ++c)
            sum[c] += quint32(sign) * ((p >> (8 * c)) & 0xFF);
    };
    // Leaves out index radius, which the main loop adds first.
    for (int i = -radius; i < radius; ++i)
        add(i, 1);
    for (int i = 0; i < count; ++i) {
        add(i + radius, 1);
        quint32 out = 0;
        for (int c = 0; c < 4; ++c)
            out |= ((sum[c] + window / 2) / window) << (8 * c);
        dst[i * stride] = out;
        // Reads src behind the pixel just written, so src and dst must not overlap.
        add(i - radius, -1);
    }
}
} // namespace

int Blur::margin(qreal sigma)
{
    return sigma > 0 ? int(std::ceil(3 * sigma)) : 0;
}

QImage Blur::gaussian(const QImage& image, qreal sigma)
{
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The negated test also catches a NaN sigma.
    if (!(sigma > 0.2) || a.isNull())
        return a;
    QImage b(a.size(), QImage::Format_ARGB32_Premultiplied);
    b.setDevicePixelRatio(a.devicePixelRatio());
    const int w = a.width();
    const int h = a.height();
    const auto radii = boxRadii(sigma);
    for (int radius : radii) {
        for (int y = 0; y < h; ++y)
            boxLine(reinterpret_cast<const quint32*>(a.constScanLine(y)), reinterpret_cast<quint32*>(b.scanLine(y)), w, 1,
                    radius);
        const int stride = int(b.bytesPerLine() / 4);
        for (int x = 0; x < w; ++x)
            boxLine(reinterpret_cast<const quint32*>(b.constBits()) + x, reinterpret_cast<quint32*>(a.bits()) + x, h, stride,
                    radius);
    }
    return a;
}

} // namespace zelm
