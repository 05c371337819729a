/*
 * Breaks text into lines that fit a width, stopping at a line limit if one is given. wrappedLines
 * turns the various separators into newlines, asks lineStarts where each paragraph breaks and cuts
 * the pieces out. A maxLines of zero or less sets no limit. Even an empty text yields one line, an
 * empty one.
 */
#include "ui/text_lines.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace zelm {

namespace {
// The start offsets of the wrapped lines of one paragraph.
QList<int> lineStarts(const QString& paragraph, const QFont& font, qreal width)
{
    // An empty paragraph still takes a line, so "a\n\nb" gives three.
    if (paragraph.isEmpty())
        return {0};
    QTextLayout layout(paragraph, font);
    QTextOption option;
    // Breaks between words where possible and inside a word that is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(width, 1));
        starts.append(line.textStart());
    }
    layout.endLayout();
    return starts;
}

QString withoutTrailingSpaces(QString line)
{
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}
} // namespace

QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QString normalised = text;
    // The pair goes first, as one break; a carriage return left behind would end up in the line.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QChar::LineSeparator, QLatin1Char('\n'));
    normalised.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QStringList paragraphs = normalised.split(QLatin1Char('\n'));
    const QFontMetricsF metrics(font);
    const QString ellipsis(QChar(0x2026));

    QStringList lines;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        const QList<int> starts = lineStarts(paragraph, font, width);
        for (qsizetype i = 0; i < starts.size(); ++i) {
            // A piece runs to the next start: starts 0 and 6 in a paragraph of 11 characters give
            // 0 to 6 and 6 to 11.
            const int end = i + 1 < starts.size() ? starts[i + 1] : int(paragraph.size());
            const bool lastAllowed = maxLines > 0 && lines.size() == maxLines - 1;
            const bool moreFollows = i + 1 < starts.size() || p + 1 < paragraphs.size();
            if (lastAllowed && moreFollows) {
                // The last line shown: the rest of its paragraph cut to the width, or, when the
                // paragraph ends here, the line with an ellipsis to say that lines follow.
                const QString rest = paragraph.mid(starts[i]);
                QString line = metrics.elidedText(rest, Qt::ElideRight, width);
                // Unchanged means the rest fits, so room for the ellipsis is made by dropping
                // characters from the end. If the ellipsis alone is too wide, it is still shown.
                if (line == rest) {
                    QString head = withoutTrailingSpaces(rest);
                    while (!head.isEmpty() && metrics.horizontalAdvance(head + ellipsis) > width)
                        head.chop(1);
                    line = head + ellipsis;
                }
                lines.append(line);
                return lines;
            }
            // The space at a break would count towards the line's advance and shift centred or
            // right-aligned text.
            lines.append(withoutTrailingSpaces(paragraph.mid(starts[i], end - starts[i])));
        }
    }
    return lines;
}

} // namespace zelm
