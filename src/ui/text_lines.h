#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace zelm {

// Breaks a text into the lines it shows in `width`: its own line breaks kept, long lines wrapped
// at word boundaries (anywhere inside a word longer than the width). With `maxLines` above zero
// the text is cut after that many lines and the last line shown ends in an ellipsis.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines = 0);

} // namespace zelm
