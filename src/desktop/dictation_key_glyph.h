#pragma once

#include "settings/settings_enums.h"

#include <QFont>
#include <QString>

class QColor;
class QPainter;
class QRectF;

namespace zelm {

// What a key cap of a dictation key shows: the globe symbol for fn, the key's own sign otherwise.
struct DictationKeyGlyph {
    enum class Kind { symbol, text };
    Kind kind = Kind::text;
    // The symbol's name for `symbol`, the sign itself for `text`.
    QString value;

    friend bool operator==(const DictationKeyGlyph&, const DictationKeyGlyph&) = default;
};

DictationKeyGlyph dictationKeyGlyph(MacDictationKey key);

// Draws the glyph centred in `rect`, at `pointSize` in `weight`; the caller picks the colour.
void paintDictationKeyGlyph(QPainter& painter, const QRectF& rect, MacDictationKey key, qreal pointSize,
                            QFont::Weight weight, const QColor& color);

} // namespace zelm
