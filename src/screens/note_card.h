#pragma once

#include "settings/note.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QStringList>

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
    int weight(const Note& note);
    qsizetype size() const { return m_layouts.size(); }

private:
    QHash<qint64, NoteCard::Layout> m_layouts;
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
