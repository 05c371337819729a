#pragma once

#include "settings/note.h"

#include <QCache>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QStringList>

#include <cmath>
#include <functional>

class QPainter;

namespace zelm {

// A note card of the notes grid, painted: no widget per card. Its text is broken into lines once
// per content and width and kept, so scrolling and searching a thousand notes lays out nothing
// again.
class NoteCard {
public:
    static constexpr qreal kPadding = 16;
    static constexpr qreal kSpacing = 10;
    static constexpr qreal kCornerRadius = 18;
    static constexpr int kMaxLines = 10;
    static constexpr qreal kLineSpacing = 4;
    static constexpr qreal kShadowRadius = 10;
    static constexpr qreal kShadowOffsetY = 5;

    // What a card shows of its note, laid out for one width.
    struct Layout {
        QString content;
        QDateTime updatedAt;
        bool isPinned = false;
        qreal width = 0;
        QStringList lines;
        QString date;
        qreal height = 0;
    };

    static QFont contentFont();
    static QFont dateFont();
    static QFont pinFont();

    static Layout layout(const Note& note, qreal width);
    // What the heights of cards are made of, measured once for many cards.
    struct Metrics {
        qreal lineHeight = 0;
        qreal dateHeight = 0;
        qreal pinHeight = 0;
        qreal averageAdvance = 1; // of a letter of running text, with the slack wrapping leaves
        static Metrics measure();
    };
    // The height of a card of `lines` lines of text.
    static qreal height(qsizetype lines, bool pinned, const Metrics& metrics = Metrics::measure());
    // A card's height guessed from the length of its text, without laying it out: cheap enough
    // for every card of a long list, for the cards not yet on screen.
    static qreal estimatedHeight(const Note& note, qreal width, const Metrics& metrics);
    // A note's text as read out for its card or row: white space run together, a long text cut.
    static QString spokenText(const QString& content);
    // The card's updatedAt as the locale's short day and month ("7 Mar", "Mar 7").
    static QString dateText(const QDateTime& dateTime);
    static void paint(QPainter& painter, const QRectF& rect, const Note& note, const Layout& layout, bool dark,
                      bool hovered);
};

// Layouts of the cards, by record, made again only when a note's text, date, pin or the width
// changes; a search that narrows the list and widens it again lays out nothing. Also keeps each
// note's column weight. It lives as long as the screen.
class NoteCardCache {
public:
    const NoteCard::Layout& layout(const Note& note, qreal width);
    // The layout made already for the note as it is now, at that width; null when there is none.
    const NoteCard::Layout* find(const Note& note, qreal width) const;
    int weight(const Note& note);
    qsizetype size() const { return m_layouts.size(); }
    // The card drawn once into an image with room for its shadow, kept until anything it shows
    // changes: a card repainted under something that moves over it (the orb) is only copied.
    // Draw it at imageOrigin(rect). Null for a card too large to keep.
    const QPixmap* image(const Note& note, const NoteCard::Layout& layout, const QRectF& rect, bool dark, bool hovered,
                         qreal devicePixelRatio);
    static qreal imageMargin() { return 3 * NoteCard::kShadowRadius + NoteCard::kShadowOffsetY; }
    static QPointF imageOrigin(const QRectF& rect)
    {
        return QPointF(std::floor(rect.left()) - imageMargin(), std::floor(rect.top()) - imageMargin());
    }

private:
    struct Image {
        QPixmap pixmap;
        QString content;
        QDateTime updatedAt;
        bool isPinned = false;
        QString colorName;
        QSizeF size;
        QPointF offset;
        bool dark = false;
        bool hovered = false;
        qreal devicePixelRatio = 1;
    };
    // Costs in KiB: a few screenfuls of cards.
    static constexpr int kImagesKiB = 16 * 1024;
    QHash<qint64, NoteCard::Layout> m_layouts;
    QCache<qint64, Image> m_images {kImagesKiB};
    QHash<qint64, std::pair<QString, int>> m_weights;
};

// Two columns of cards, left first.
struct NoteColumns {
    QList<Note> left;
    QList<Note> right;
};

// A note's weight in the column split: its user-perceived characters, clamped to 60 ... 420.
int noteColumnWeight(const QString& content);

// Fills the lighter column with the next note (the left one on a tie), so the columns end
// about as long; the order within a column is the given order.
NoteColumns splitIntoColumns(const QList<Note>& notes,
                             const std::function<int(const Note&)>& weight = [](const Note& note) {
                                 return noteColumnWeight(note.content);
                             });

} // namespace zelm
