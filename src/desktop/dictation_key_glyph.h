#pragma once

#include "settings/settings_enums.h"

#include <QFont>

class QColor;
class QPainter;
class QRectF;

namespace zelm {

// Draws the dictation key's cap label (dictationKeyCap()) centred in `rect`, at `pointSize` in
// `weight`, smaller where the word would not fit the cap; the caller picks the colour.
void paintDictationKeyGlyph(QPainter& painter, const QRectF& rect, MacDictationKey key, qreal pointSize,
                            QFont::Weight weight, const QColor& color);

// The largest point size up to `pointSize` at which `text` fits `width`.
qreal fittingPointSize(const QString& text, qreal width, qreal pointSize, QFont::Weight weight);

} // namespace zelm
