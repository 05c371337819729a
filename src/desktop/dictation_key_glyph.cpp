#include "desktop/dictation_key_glyph.h"

#include "ui/fonts.h"
#include "ui/symbols.h"

#include <QPainter>

namespace zelm {

DictationKeyGlyph dictationKeyGlyph(MacDictationKey key)
{
    switch (key) {
    case MacDictationKey::fn:
        return {DictationKeyGlyph::Kind::symbol, QStringLiteral("globe")};
    case MacDictationKey::rightCommand:
        return {DictationKeyGlyph::Kind::text, QStringLiteral("\u2318")};
    case MacDictationKey::rightOption:
        return {DictationKeyGlyph::Kind::text, QStringLiteral("\u2325")};
    }
    return {DictationKeyGlyph::Kind::text, QString()};
}

void paintDictationKeyGlyph(QPainter& painter, const QRectF& rect, MacDictationKey key, qreal pointSize,
                            QFont::Weight weight, const QColor& color)
{
    const DictationKeyGlyph glyph = dictationKeyGlyph(key);
    painter.save();
    painter.setPen(color);
    if (glyph.kind == DictationKeyGlyph::Kind::symbol) {
        // The symbol font's glyphs sit smaller in their em than letters do.
        painter.setFont(Fonts::symbol(pointSize * 1.2));
        painter.drawText(rect, Qt::AlignCenter, Symbols::text(glyph.value));
    } else {
        painter.setFont(Fonts::text(pointSize, weight));
        painter.drawText(rect, Qt::AlignCenter, glyph.value);
    }
    painter.restore();
}

} // namespace zelm
