#include "desktop/orb_pixels.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zelm::OrbPixels {

namespace {
#ifdef __SSE2__
// Each pixel's alpha byte in all four of its bytes.
inline __m128i alphaSpread(__m128i pixels)
{
    const __m128i a = _mm_srli_epi32(pixels, 24);
    return _mm_or_si128(_mm_or_si128(a, _mm_slli_epi32(a, 8)), _mm_or_si128(_mm_slli_epi32(a, 16), _mm_slli_epi32(a, 24)));
}

// byteMul on four pixels, each byte by the matching byte of `factors`.
inline __m128i byteMul4(__m128i pixels, __m128i factors)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    auto mul = [&](__m128i x, __m128i a) {
        __m128i t = _mm_mullo_epi16(x, a);
        t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half);
        return _mm_srli_epi16(t, 8);
    };
    const __m128i lo = mul(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi8(factors, zero));
    const __m128i hi = mul(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi8(factors, zero));
    return _mm_packus_epi16(lo, hi);
}
#endif

// The pixels of row `dy` inside the glow: an interval, since every step of the distance's sum is
// monotonic; found near the circle's edge and then settled with the very test the pixels use.
void insideSpan(double dy2, double r2, double centreX, int x0, int x1, int& begin, int& end)
{
    auto inside = [&](int x) {
        const double dx = x + 0.5 - centreX;
        return dx * dx + dy2 < r2;
    };
    const double half = std::sqrt(std::max(0.0, r2 - dy2));
    begin = std::clamp(int(std::floor(centreX - 0.5 - half)), x0, x1);
    end = std::clamp(int(std::ceil(centreX - 0.5 + half)) + 1, begin, x1);
    while (begin < end && !inside(begin))
        ++begin;
    while (begin > x0 && inside(begin - 1))
        --begin;
    while (end > begin && !inside(end - 1))
        --end;
    while (end < x1 && inside(end))
        ++end;
}
} // namespace

void blendGlow(uchar* bits, qsizetype bytesPerLine, int width, int height, double centreX, double centreY, double radius,
               double opacity)
{
    if (!(radius > 0) || !(opacity > 0))
        return;
    const int x0 = std::max(0, int(std::floor(centreX - radius)));
    const int x1 = std::min(width, int(std::ceil(centreX + radius)));
    const int y0 = std::max(0, int(std::floor(centreY - radius)));
    const int y1 = std::min(height, int(std::ceil(centreY + radius)));
    const double r2 = radius * radius;
    const double peak = 255 * std::min(1.0, opacity);
    for (int y = y0; y < y1; ++y) {
        auto* line = reinterpret_cast<quint32*>(bits + qsizetype(y) * bytesPerLine);
        const double dy = y + 0.5 - centreY;
        const double dy2 = dy * dy;
        int begin = 0, end = 0;
        insideSpan(dy2, r2, centreX, x0, x1, begin, end);
        int x = begin;
#ifdef __SSE2__
        // The same double operations in the same order as below, two pixels to a register.
        const __m128d cx = _mm_set1_pd(centreX), vdy2 = _mm_set1_pd(dy2), vr = _mm_set1_pd(radius);
        const __m128d one = _mm_set1_pd(1), vpeak = _mm_set1_pd(peak), halfPixel = _mm_set1_pd(0.5);
        auto alphas = [&](int at) {
            const __m128d dx = _mm_sub_pd(_mm_add_pd(_mm_set_pd(at + 1, at), halfPixel), cx);
            const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), vdy2));
            return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(vpeak, _mm_sub_pd(one, _mm_div_pd(d, vr))), halfPixel));
        };
        for (; x + 4 <= end; x += 4) {
            __m128i a = _mm_unpacklo_epi64(alphas(x), alphas(x + 2));
            a = _mm_or_si128(_mm_or_si128(a, _mm_slli_epi32(a, 8)), _mm_or_si128(_mm_slli_epi32(a, 16), _mm_slli_epi32(a, 24)));
            auto* at = reinterpret_cast<__m128i*>(line + x);
            const __m128i under = _mm_loadu_si128(at);
            _mm_storeu_si128(at, _mm_add_epi8(a, byteMul4(under, _mm_xor_si128(a, _mm_set1_epi32(-1)))));
        }
#endif
        for (; x < end; ++x) {
            const double dx = x + 0.5 - centreX;
            const double d2 = dx * dx + dy2;
            const quint32 a = quint32(peak * (1 - std::sqrt(d2) / radius) + 0.5);
            line[x] = a * 0x01010101u + byteMul(line[x], 255 - a);
        }
    }
}

void overlayAndCut(quint32* line, const quint32* over, const quint32* cut, int begin, int end)
{
    int x = begin;
#ifdef __SSE2__
    for (; x + 4 <= end; x += 4) {
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over + x));
        const __m128i m = alphaSpread(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cut + x)));
        auto* at = reinterpret_cast<__m128i*>(line + x);
        const __m128i under = byteMul4(_mm_loadu_si128(at), _mm_xor_si128(alphaSpread(o), _mm_set1_epi32(-1)));
        _mm_storeu_si128(at, byteMul4(_mm_add_epi8(o, under), m));
    }
#endif
    // byteMul by 255 keeps a pixel and by 0 clears it, so the cut's edge needs no case of its own.
    for (; x < end; ++x)
        line[x] = byteMul(over[x] + byteMul(line[x], 255 - (over[x] >> 24)), cut[x] >> 24);
}

} // namespace zelm::OrbPixels
