#pragma once

#include <QString>

namespace zelm {

// The text without the spaces and tabs around it; line breaks stay. The forms enable saving on
// this, and leave line breaks to the store's own trimming.
QString trimmedSpacesAndTabs(const QString& text);

} // namespace zelm
