/*
 * Turns hex text into colours, derives others by scaling opacity or mixing, and chooses between
 * light and dark values. Parsing trims both ends by code point, reads the leading hex digits as
 * one number, and splits that number according to the trimmed length. AdaptiveColor keeps both
 * values and asks the shared Appearance at each call of current(), so a stored colour follows a
 * later switch.
 */
#include "ui/color.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <limits>

namespace zelm {

namespace {
bool isAlphanumeric(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// The code point ending at `end` (exclusive) and its length in UTF-16 units.
std::pair<char32_t, int> codePointBefore(const QString& s, qsizetype end)
{
    // Needs end >= 1. An unpaired surrogate comes back as one unit that is no letter, so the trim
    // drops it.
    const QChar low = s[end - 1];
    if (low.isLowSurrogate() && end >= 2 && s[end - 2].isHighSurrogate())
        return {QChar::surrogateToUcs4(s[end - 2], low), 2};
    return {low.unicode(), 1};
}

std::pair<char32_t, int> codePointAt(const QString& s, qsizetype at)
{
    const QChar high = s[at];
    if (high.isHighSurrogate() && at + 1 < s.size() && s[at + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(high, s[at + 1]), 2};
    return {high.unicode(), 1};
}

// The longest leading run of hex digits (after an optional 0x), as a scanner reads it; 0 when none.
quint64 scanHex(QStringView text)
{
    // The prefix is skipped only when a hex digit follows, and the caller still counts it in the
    // length: "0xFFFF" is six units long and reads as 00FFFF.
    if (text.size() > 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))
        && std::isxdigit(static_cast<unsigned char>(text[2].toLatin1())) && text[2].unicode() < 0x80)
        text = text.mid(2);
    quint64 value = 0;
    for (QChar c : text) {
        const char ch = c.unicode() < 0x80 ? char(c.unicode()) : '\0';
        int digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else
            break;
        // Tested before the shift, which would otherwise push the top four bits out.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max(); // overflow saturates, as the scanner does
        value = (value << 4) | quint64(digit);
    }
    return value;
}

int channel(quint64 v)
{
    return int(std::min<quint64>(v, 255));
}
} // namespace

QColor colorFromHex(const QString& hex)
{
    qsizetype begin = 0;
    qsizetype end = hex.size();
    // Trimmed by code point, so a letter outside the BMP is kept whole; the length below counts
    // UTF-16 units as the platform's strings do.
    while (begin < end) {
        const auto [cp, len] = codePointAt(hex, begin);
        if (isAlphanumeric(cp))
            break;
        begin += len;
    }
    while (end > begin) {
        const auto [cp, len] = codePointBefore(hex, end);
        if (isAlphanumeric(cp))
            break;
        end -= len;
    }
    const QStringView text = QStringView(hex).mid(begin, end - begin);
    const quint64 v = scanHex(text);
    // "#0F8" trims to three units with v = 0x0F8, giving 0, 255, 136. Digits fill from the low end
    // when the run stops early: "12G" has v = 0x12 and gives 0, 17, 34.
    switch (text.size()) {
    case 3:
        return QColor(channel((v >> 8) * 17), channel(((v >> 4) & 0xF) * 17), channel((v & 0xF) * 17), 255);
    case 6:
        return QColor(channel(v >> 16), channel((v >> 8) & 0xFF), channel(v & 0xFF), 255);
    case 8:
        return QColor(channel((v >> 16) & 0xFF), channel((v >> 8) & 0xFF), channel(v & 0xFF), channel(v >> 24));
    default:
        return QColor(0, 0, 0, 255);
    }
}

QColor AdaptiveColor::current() const
{
    return resolved(Appearance::shared().isDark());
}

AdaptiveColor adaptiveHexColor(const QString& darkHex, const QString& lightHex)
{
    // The parameters come dark first, but the struct's fields are light first.
    return AdaptiveColor{colorFromHex(lightHex), colorFromHex(darkHex)};
}

AdaptiveColor AdaptiveColor::withOpacity(qreal opacity) const
{
    // Qualified because the member's own name hides the free function here.
    return {zelm::withOpacity(light, opacity), zelm::withOpacity(dark, opacity)};
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor mixColors(const QColor& from, const QColor& to, qreal t)
{
    const float u = float(std::clamp<qreal>(t, 0, 1));
    // Without the borrowed hue, clear black to opaque white would pass through grey at the halfway
    // point instead of half-opaque white.
    const QColor a = from.alpha() == 0 ? QColor(to.red(), to.green(), to.blue(), 0) : from;
    const QColor b = to.alpha() == 0 ? QColor(from.red(), from.green(), from.blue(), 0) : to;
    const auto lerp = [u](float x, float y) { return x + (y - x) * u; };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

QColor adaptiveHexColor(bool dark, const QString& darkHex, const QString& lightHex)
{
    return colorFromHex(dark ? darkHex : lightHex);
}

Appearance& Appearance::shared()
{
    static Appearance appearance;
    return appearance;
}

void Appearance::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    // Stored before the signal, so slots that resolve colours already get the new appearance.
    m_dark = dark;
    Q_EMIT appearanceChanged(dark);
}

} // namespace zelm
