#include "screens/note_card.h"

#include "desktop/theme.h"
#include "settings/text_rewriting.h"
#include "ui/fonts.h"
#include "ui/rounded_shadow.h"
#include "ui/symbols.h"
#include "ui/text_lines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>

namespace zelm {

namespace {

// Enough of a long note to fill ten lines of a card: laying out the rest would only be thrown
// away, and a note can be a whole book pasted in.
constexpr qsizetype kShownCharacters = 3000;

QString shownPart(const QString& content)
{
    if (content.size() <= kShownCharacters)
        return content;
    qsizetype end = kShownCharacters;
    if (content.at(end).isLowSurrogate())
        --end;
    // Ten line breaks are ten lines: nothing after them shows.
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (content.at(i) == QLatin1Char('\n') && ++breaks == NoteCard::kMaxLines)
            return content.left(i);
    }
    return content.left(end) + QChar(0x2026);
}

} // namespace

QFont NoteCard::contentFont()
{
    return Fonts::text(15);
}

QFont NoteCard::dateFont()
{
    return Fonts::text(11, QFont::Medium);
}

QFont NoteCard::pinFont()
{
    return Fonts::symbol(10);
}

QString NoteCard::spokenText(const QString& content)
{
    constexpr qsizetype kSpokenCharacters = 300;
    QString text = content.left(kSpokenCharacters * 2).simplified();
    if (text.size() <= kSpokenCharacters && content.size() <= kSpokenCharacters * 2)
        return text;
    qsizetype end = std::min(text.size(), kSpokenCharacters);
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

QString NoteCard::dateText(const QDateTime& dateTime)
{
    // One formatter for the process: the locale does not change while Zelm runs.
    static const std::unique_ptr<icu::DateFormat> format = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> made(
            icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(u"dMMM"), icu::Locale::getDefault(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!format || !dateTime.isValid())
        return QLocale().toString(dateTime.toLocalTime().date(), QStringLiteral("d MMM"));
    icu::UnicodeString text;
    format->format(UDate(dateTime.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

NoteCard::Layout NoteCard::layout(const Note& note, qreal width)
{
    Layout layout;
    layout.content = note.content;
    layout.updatedAt = note.updatedAt;
    layout.isPinned = note.isPinned;
    layout.width = width;
    const qreal textWidth = std::max<qreal>(1, width - 2 * kPadding);
    layout.lines = wrappedLines(shownPart(note.content), contentFont(), textWidth, kMaxLines);
    layout.date = dateText(note.updatedAt);
    layout.height = height(layout.lines.size(), note.isPinned);
    return layout;
}

NoteCard::Metrics NoteCard::Metrics::measure()
{
    const QFontMetricsF text(contentFont());
    const QString sample = QStringLiteral("Remember to call about the invoice, then buy milk and bread. ");
    // Wrapping at word boundaries leaves the end of most lines a little short.
    return {text.height(), QFontMetricsF(dateFont()).height(), QFontMetricsF(pinFont()).height() + kSpacing,
            text.horizontalAdvance(sample) / qreal(sample.size()) * 1.08};
}

qreal NoteCard::height(qsizetype lines, bool pinned, const Metrics& metrics)
{
    const qreal linesHeight = lines * metrics.lineHeight + (lines - 1) * kLineSpacing;
    return std::ceil(2 * kPadding + (pinned ? metrics.pinHeight : 0) + linesHeight + kSpacing + metrics.dateHeight);
}

qreal NoteCard::estimatedHeight(const Note& note, qreal width, const Metrics& metrics)
{
    const qreal averageAdvance = metrics.averageAdvance;
    const qreal perLine = std::max<qreal>(1, std::floor((width - 2 * kPadding) / averageAdvance));
    const QString& text = note.content;
    const qsizetype end = std::min(text.size(), kShownCharacters);
    qsizetype lines = 0;
    for (qsizetype start = 0; start <= end && lines < kMaxLines;) {
        qsizetype next = text.indexOf(QLatin1Char('\n'), start);
        if (next < 0 || next > end)
            next = end;
        lines += std::max<qsizetype>(1, qsizetype(std::ceil(qreal(next - start) / perLine)));
        start = next + 1;
    }
    return height(std::clamp<qsizetype>(lines, 1, kMaxLines), note.isPinned, metrics);
}

void NoteCard::paint(QPainter& painter, const QRectF& rect, const Note& note, const Layout& layout, bool dark,
                     bool hovered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    RoundedShadow::paint(painter, rect, kCornerRadius, kShadowRadius, QPointF(0, kShadowOffsetY), Theme::shadow());

    QPainterPath shape;
    shape.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, note.color().color().resolved(dark));
    if (hovered) // a touch of the ink colour says the card opens on a click
        painter.fillPath(shape, Theme::ink().withOpacity(0.035).resolved(dark));
    QLinearGradient border(rect.topLeft(), rect.bottomRight());
    border.setColorAt(0, QColor(255, 255, 255, 128));
    border.setColorAt(1, QColor(255, 255, 255, 13));
    painter.setPen(QPen(QBrush(border), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);

    qreal y = rect.top() + kPadding;
    const qreal x = rect.left() + kPadding;
    const qreal width = rect.width() - 2 * kPadding;
    if (note.isPinned) {
        const QFontMetricsF metrics(pinFont());
        painter.setFont(pinFont());
        painter.setPen(Theme::accent().resolved(dark));
        painter.drawText(QRectF(x, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         Symbols::text(u"pin.fill"));
        y += metrics.height() + kSpacing;
    }
    const QFontMetricsF text(contentFont());
    painter.setFont(contentFont());
    painter.setPen(Theme::ink().withOpacity(0.9).resolved(dark));
    for (const QString& line : layout.lines) {
        painter.drawText(QPointF(x, y + text.ascent()), line);
        y += text.height() + kLineSpacing;
    }
    y += kSpacing - kLineSpacing;
    painter.setFont(dateFont());
    painter.setPen(Theme::inkTertiary().resolved(dark));
    painter.drawText(QPointF(x, y + QFontMetricsF(dateFont()).ascent()), layout.date);
    painter.restore();
}

const NoteCard::Layout& NoteCardCache::layout(const Note& note, qreal width)
{
    if (const NoteCard::Layout* made = find(note, width))
        return *made;
    return *m_layouts.insert(note.recordId(), NoteCard::layout(note, width));
}

const NoteCard::Layout* NoteCardCache::find(const Note& note, qreal width) const
{
    const auto it = m_layouts.constFind(note.recordId());
    if (it == m_layouts.cend() || it->width != width || it->isPinned != note.isPinned || it->content != note.content
        || it->updatedAt != note.updatedAt)
        return nullptr;
    return &*it;
}

const QPixmap* NoteCardCache::image(const Note& note, const NoteCard::Layout& layout, const QRectF& rect, bool dark,
                                    bool hovered, qreal devicePixelRatio)
{
    // The part of a point the card lies off the pixel grid is drawn into the image, so the image
    // lands on whole pixels and looks as the card painted in place.
    const QPointF offset = rect.topLeft() - imageOrigin(rect) - QPointF(imageMargin(), imageMargin());
    const QSizeF size = rect.size();
    const qint64 record = note.recordId();
    if (Image* made = m_images.object(record)) {
        if (made->content == note.content && made->updatedAt == note.updatedAt && made->isPinned == note.isPinned
            && made->colorName == note.colorName && made->size == size && made->offset == offset && made->dark == dark && made->hovered == hovered
            && made->devicePixelRatio == devicePixelRatio)
            return &made->pixmap;
    }
    const qreal margin = imageMargin();
    const QSizeF logical = size + QSizeF(2 * margin + 1, 2 * margin + 1);
    const QSize pixels = (logical * devicePixelRatio).toSize();
    const qint64 cost = std::max<qint64>(1, qint64(pixels.width()) * pixels.height() * 4 / 1024);
    if (pixels.isEmpty() || cost > kImagesKiB / 4)
        return nullptr;
    auto* made = new Image{QPixmap(pixels), note.content, note.updatedAt, note.isPinned,
                           note.colorName, size, offset, dark, hovered, devicePixelRatio};
    made->pixmap.setDevicePixelRatio(devicePixelRatio);
    made->pixmap.fill(Qt::transparent);
    {
        QPainter painter(&made->pixmap);
        NoteCard::paint(painter, QRectF(QPointF(margin, margin) + offset, size), note, layout, dark, hovered);
    }
    m_images.insert(record, made, qsizetype(cost));
    return &made->pixmap;
}

int NoteCardCache::weight(const Note& note)
{
    auto it = m_weights.find(note.recordId());
    if (it == m_weights.end() || it->first != note.content)
        it = m_weights.insert(note.recordId(), {note.content, noteColumnWeight(note.content)});
    return it->second;
}

int noteColumnWeight(const QString& content)
{
    constexpr int kMin = 60;
    constexpr int kMax = 420;
    // A text of no more code units than the floor has no more characters either.
    if (content.size() <= kMin)
        return kMin;
    // Only the count up to the cap matters, and most text is one character per code unit: below
    // U+0300 nothing combines with what precedes it (but CR LF, left to the full count). One more
    // than the cap is enough: whatever follows can join only the last of them.
    const qsizetype simpleEnd = std::min<qsizetype>(content.size(), kMax + 1);
    const QChar* units = content.constData();
    qsizetype simple = 0;
    while (simple < simpleEnd && units[simple].unicode() < 0x300 && units[simple] != QLatin1Char('\r'))
        ++simple;
    if (simple == simpleEnd)
        return int(std::clamp<qsizetype>(simple, kMin, kMax));
    // A long text that already has more characters than the cap in its head needs no more.
    constexpr qsizetype kHead = kMax * 8;
    if (content.size() > kHead && graphemeCount(content.left(kHead)) > kMax)
        return kMax;
    return int(std::clamp<qsizetype>(graphemeCount(content), kMin, kMax));
}

NoteColumns splitIntoColumns(const QList<Note>& notes, const std::function<int(const Note&)>& weight)
{
    NoteColumns columns;
    qint64 left = 0;
    qint64 right = 0;
    for (const Note& note : notes) {
        const int w = weight(note);
        if (right < left) {
            columns.right.append(note);
            right += w;
        } else {
            columns.left.append(note);
            left += w;
        }
    }
    return columns;
}

} // namespace zelm
