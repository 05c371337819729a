#pragma once

#include <QFont>
#include <QString>

namespace zelm {

// The fonts bundled as resources: Inter for text, Material Icons for symbols, Noto Color Emoji
// for flags. Sizes are in logical pixels, the unit the screens are laid out in.
class Fonts {
public:
    // Registers the bundled fonts with the font database; safe to call again. False when one of
    // them could not be registered (the system's fonts then stand in).
    static bool load();

    static QString textFamily();   // "Inter"
    static QString symbolFamily(); // "Material Icons"
    static QString emojiFamily();  // "Noto Color Emoji"

    static QFont text(qreal size, QFont::Weight weight = QFont::Normal);
    static QFont symbol(qreal size);
    static QFont emoji(qreal size);

    // Letter tracking as the screens give it: extra space in pixels after every character.
    static QFont tracked(QFont font, qreal tracking);
    // A font's size in pixels whether it was set in points or pixels.
    static qreal pixelSize(const QFont& font);
};

} // namespace zelm
