#include "desktop/orb_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZELM_AVX2_LERP 1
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

// Each byte of `a` weighted 256 - f against the same byte of `b` weighted f, f in [0, 256].
inline quint32 lerp(quint32 a, quint32 b, quint32 f)
{
    const quint32 g = 256 - f;
    const quint32 rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
    const quint32 ag = (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
    return rb | ag;
}

#ifdef ZELM_AVX2_LERP
// lerp on eight pixels at a time where the processor has the wider registers: the upscale's rows
// are most of its work.
__attribute__((target("avx2"))) int lerpRowWide(quint32* out, const quint32* a, const quint32* b, int count, quint32 f)
{
    const __m256i from = _mm256_set1_epi16(short(256 - f)), to = _mm256_set1_epi16(short(f));
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        // Unpacking and packing work within each half alike, so the pixels keep their places.
        const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(pa, zero), from),
                                                              _mm256_mullo_epi16(_mm256_unpacklo_epi8(pb, zero), to)),
                                             8);
        const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(pa, zero), from),
                                                              _mm256_mullo_epi16(_mm256_unpackhi_epi8(pb, zero), to)),
                                             8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}
#endif

// Pixels [0, count) of `out`: `a` and `b` mixed by f.
void lerpRow(quint32* out, const quint32* a, const quint32* b, int count, quint32 f)
{
    int x = 0;
#ifdef ZELM_AVX2_LERP
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        x = lerpRowWide(out, a, b, count, f);
#endif
#ifdef __SSE2__
    const __m128i from = _mm_set1_epi16(short(256 - f)), to = _mm_set1_epi16(short(f));
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        auto mix = [&](__m128i p, __m128i q) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(p, from), _mm_mullo_epi16(q, to)), 8);
        };
        const __m128i lo = mix(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
        const __m128i hi = mix(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < count; ++x)
        out[x] = lerp(a[x], b[x], f);
}

// Where target pixel `phase` of every `factor` samples: between source pixels i + offset and
// i + offset + 1, `weight` / 256 of the way. Its centre lies (2 phase + 1 - factor) / (2 factor)
// of a source pixel from the centre of pixel i.
struct Phase {
    int offset;
    quint32 weight;
};

Phase phaseOf(int phase, int factor)
{
    const int twice = 2 * phase + 1 - factor;
    const int offset = twice < 0 ? -1 : 0;
    const int fraction = twice - offset * 2 * factor;
    return {offset, quint32((fraction * 256 + factor) / (2 * factor))};
}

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

void scaleUp(const uchar* source, qsizetype sourceBytesPerLine, int width, int height, int factor, uchar* target,
             qsizetype targetBytesPerLine)
{
    if (width < 1 || height < 1 || factor < 1)
        return;
    const int wide = width * factor;
    thread_local std::vector<Phase> phases;
    phases.clear();
    for (int r = 0; r < factor; ++r)
        phases.push_back(phaseOf(r, factor));
    // Each source row widened once, then each target row mixed from two of them. A row is widened
    // phase by phase, then the phases are laid side by side.
    thread_local std::vector<quint32> widened;
    widened.resize(std::size_t(wide) * std::size_t(height));
    thread_local std::vector<quint32> mixed;
    mixed.resize(std::size_t(wide));
    thread_local std::vector<const quint32*> rows;
    rows.resize(std::size_t(factor));
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const quint32*>(source + qsizetype(y) * sourceBytesPerLine);
        auto held = [&](int i) { return in[std::clamp(i, 0, width - 1)]; };
        for (int r = 0; r < factor; ++r) {
            const Phase p = phases[std::size_t(r)];
            if (p.weight == 0) {
                rows[std::size_t(r)] = in; // its offset is 0: the source pixels themselves
                continue;
            }
            quint32* row = mixed.data() + std::size_t(r) * std::size_t(width);
            // Only the pixels at the edges read a neighbour beyond them.
            const int first = std::min(width, -p.offset);
            const int last = std::max(first, width - 1 - p.offset);
            for (int i = 0; i < first; ++i)
                row[i] = lerp(held(i + p.offset), held(i + p.offset + 1), p.weight);
            lerpRow(row + first, in + first + p.offset, in + first + p.offset + 1, last - first, p.weight);
            for (int i = last; i < width; ++i)
                row[i] = lerp(held(i + p.offset), held(i + p.offset + 1), p.weight);
            rows[std::size_t(r)] = row;
        }
        quint32* out = widened.data() + std::size_t(y) * std::size_t(wide);
        int i = 0;
#ifdef __SSE2__
        // The common numbers of phases laid side by side four pixels of each at a time.
        if (factor == 2) {
            for (; i + 4 <= width; i += 4, out += 8) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + i));
                auto* to = reinterpret_cast<__m128i*>(out);
                _mm_storeu_si128(to, _mm_unpacklo_epi32(a, b));
                _mm_storeu_si128(to + 1, _mm_unpackhi_epi32(a, b));
            }
        } else if (factor == 4) {
            for (; i + 4 <= width; i += 4, out += 16) {
                __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + i)));
                __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + i)));
                __m128 c = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2] + i)));
                __m128 d = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[3] + i)));
                _MM_TRANSPOSE4_PS(a, b, c, d); // a0 b0 c0 d0, a1 b1 c1 d1, ...
                auto* to = reinterpret_cast<__m128i*>(out);
                _mm_storeu_si128(to, _mm_castps_si128(a));
                _mm_storeu_si128(to + 1, _mm_castps_si128(b));
                _mm_storeu_si128(to + 2, _mm_castps_si128(c));
                _mm_storeu_si128(to + 3, _mm_castps_si128(d));
            }
        } else if (factor == 3) {
            for (; i + 4 <= width; i += 4, out += 12) {
                const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + i)));
                const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + i)));
                const __m128 c = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2] + i)));
                const __m128 ab = _mm_unpacklo_ps(a, b); // a0 b0 a1 b1
                const __m128 ca = _mm_shuffle_ps(c, a, _MM_SHUFFLE(1, 1, 0, 0)); // c0 c0 a1 a1
                const __m128 bc = _mm_unpacklo_ps(b, c); // b0 c0 b1 c1
                const __m128 abHigh = _mm_unpackhi_ps(a, b); // a2 b2 a3 b3
                const __m128 caHigh = _mm_shuffle_ps(c, a, _MM_SHUFFLE(3, 3, 2, 2)); // c2 c2 a3 a3
                const __m128 bcHigh = _mm_unpackhi_ps(b, c); // b2 c2 b3 c3
                auto* to = reinterpret_cast<__m128i*>(out);
                _mm_storeu_si128(to, _mm_castps_si128(_mm_shuffle_ps(ab, ca, _MM_SHUFFLE(2, 0, 1, 0))));
                _mm_storeu_si128(to + 1, _mm_castps_si128(_mm_shuffle_ps(bc, abHigh, _MM_SHUFFLE(1, 0, 3, 2))));
                _mm_storeu_si128(to + 2, _mm_castps_si128(_mm_shuffle_ps(caHigh, bcHigh, _MM_SHUFFLE(3, 2, 2, 0))));
            }
        }
#endif
        for (; i < width; ++i)
            for (int r = 0; r < factor; ++r)
                *out++ = rows[std::size_t(r)][i];
    }
    for (int y = 0; y < height * factor; ++y) {
        const Phase p = phases[std::size_t(y % factor)];
        const int row = y / factor + p.offset;
        const quint32* a = widened.data() + std::size_t(std::clamp(row, 0, height - 1)) * std::size_t(wide);
        const quint32* b = widened.data() + std::size_t(std::clamp(row + 1, 0, height - 1)) * std::size_t(wide);
        auto* line = reinterpret_cast<quint32*>(target + qsizetype(y) * targetBytesPerLine);
        // Mixing a row with itself gives it back.
        if (p.weight == 0 || a == b)
            std::memcpy(line, a, std::size_t(wide) * 4);
        else
            lerpRow(line, a, b, wide, p.weight);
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
