#pragma once

#include <QColor>
#include <QObject>
#include <QString>

namespace zelm {

// Reads "RRGGBB", "AARRGGBB" and "RGB" (each digit times 17) after trimming every
// non-alphanumeric character from both ends; the length of the trimmed text picks the form, and
// the longest leading run of hex digits gives the value. Any other length gives opaque black.
QColor colorFromHex(const QString& hex);

// A colour with one value for light and one for dark appearance, resolved each time it is drawn.
struct AdaptiveColor {
    QColor light;
    QColor dark;

    QColor resolved(bool darkAppearance) const { return darkAppearance ? dark : light; }
    // Resolved against the current appearance of the application.
    QColor current() const;
    // The same colour with its opacity multiplied by `opacity` in both appearances.
    AdaptiveColor withOpacity(qreal opacity) const;
    bool operator==(const AdaptiveColor&) const = default;
};

AdaptiveColor adaptiveHexColor(const QString& darkHex, const QString& lightHex);

// `color` with its opacity multiplied by `opacity`.
QColor withOpacity(QColor color, qreal opacity);
// The colour `t` (clamped to 0...1) of the way from `from` to `to`. A clear end takes the other
// end's hue, so a fade in or out changes only the opacity.
QColor mixColors(const QColor& from, const QColor& to, qreal t);
// The colour of the matching text for one appearance: the dark text when `dark`, else the light.
QColor adaptiveHexColor(bool dark, const QString& darkHex, const QString& lightHex);

// The appearance the application draws in. The source of truth (desktop setting, palette and the
// user's preference) sets it; widgets repaint on appearanceChanged.
class Appearance : public QObject {
    Q_OBJECT
public:
    // Tests build their own; the application draws against shared().
    explicit Appearance(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    static Appearance& shared();

    bool isDark() const { return m_dark; }
    void setDark(bool dark);

Q_SIGNALS:
    void appearanceChanged(bool dark);

private:
    bool m_dark = false;
};

} // namespace zelm
