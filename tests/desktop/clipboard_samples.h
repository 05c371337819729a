#pragma once

#include "platform/clipboard/clipboard.h"

#include <QImage>

namespace zelm::test {

// A user's clipboard with more than text on it, to show that every format comes back.
inline ClipboardSnapshot textAndImage(const QString& text)
{
    ClipboardSnapshot snapshot;
    snapshot.formats.append({QStringLiteral("text/plain"), text.toUtf8()});
    snapshot.image = QImage(16, 12, QImage::Format_ARGB32);
    snapshot.image.fill(Qt::red);
    return snapshot;
}

} // namespace zelm::test
