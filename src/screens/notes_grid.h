#pragma once

#include "screens/note_card.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace zelm {

class Appearance;

// The sections of the notes list, painted as one widget: the pinned notes under "PINNED", then
// the others (under "OTHERS" only when pinned notes show too), each in two columns split by
// weight. Cards are hit-tested, not widgets, and only those in view are painted.
class NotesGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kColumnSpacing = 12;
    static constexpr qreal kRowSpacing = 12;
    static constexpr qreal kSectionSpacing = 18;
    static constexpr qreal kHeaderHeight = 14;
    static constexpr qreal kTopInset = 4; // below the search field
    static constexpr qreal kMinColumnWidth = 120;

    struct Header {
        QString symbol;
        QString title;
        QRectF rect;
    };
    struct Card {
        Note note;
        QRectF rect;
        bool left = true;
    };

    explicit NotesGrid(Appearance& appearance, QWidget* parent = nullptr);

    void setSections(QList<Note> pinned, QList<Note> others);
    // Cards leave their old places with a spring, not a jump, on the next setSections.
    void animateNextChange() { m_animateNext = true; }

    const QList<Header>& headers() const;
    const QList<Card>& cards() const;
    // The card at a point of the widget.
    std::optional<Note> noteAt(QPointF point) const;
    // Where a note's card lies (settled), for tests and screenshots.
    std::optional<QRectF> cardRect(qint64 recordId) const;
    const NoteCardCache& cache() const { return m_cache; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Lays the cards out for a width (what a resize does), returning the height they need.
    qreal layoutFor(qreal width) const;

Q_SIGNALS:
    void noteClicked(const Note& note);
    void noteContextMenuRequested(const Note& note, QPoint globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setHovered(qint64 recordId);
    QRectF drawnRect(const Card& card) const;
    void onFrame();

    QPointer<Appearance> m_appearance;
    QList<Note> m_pinned;
    QList<Note> m_others;
    // Laid out lazily for the width asked (heightForWidth comes before the resize).
    mutable QList<Header> m_headers;
    mutable QList<Card> m_cards;
    mutable NoteCardCache m_cache;
    mutable qreal m_layoutWidth = -1;
    mutable qreal m_layoutHeight = 0;
    qint64 m_hovered = 0;
    qint64 m_pressed = 0;

    // The move of cards after a note went to the trash: from their old rectangles to the new.
    bool m_animateNext = false;
    QHash<qint64, QRectF> m_from;
    QTimer m_frames;
    QElapsedTimer m_elapsed;
    double m_progress = 1;
    double m_velocity = 0;
};

} // namespace zelm
