/*
 * Trims a text by moving two indexes inward from its ends.
 */
#include "screens/text_trimming.h"

namespace zelm {

QString trimmedSpacesAndTabs(const QString& text)
{
    // Separator_Space also covers the no-break space, not just the ordinary one.
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace zelm
