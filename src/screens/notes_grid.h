#pragma once

#include "screens/note_card.h"
#include "ui/hit_target_widget.h"
#include "ui/painted_items.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zelm {

class Appearance;

// The sections of the notes list, painted as one widget: the pinned notes under "PINNED", then
// the others (under "OTHERS" only when pinned notes show too), each in two columns split by
// weight. Cards are hit-tested, not widgets, and only those in view are painted. Only the cards
// from the top down to a screenful below the visible part have their text laid out; the rest
// stand at a height guessed from their length until they come near. So nothing above what shows
// ever changes height, and the content never shifts under the reader as cards are laid out.
// Assistive technologies see a list of the cards in view, each named by its text, that open and
// show their menu.
class NotesGrid : public HitTargetWidget, public PaintedItems {
    Q_OBJECT
public:
    static constexpr qreal kColumnSpacing = 12;
    static constexpr qreal kRowSpacing = 12;
    static constexpr qreal kSectionSpacing = 18;
    static constexpr qreal kHeaderHeight = 14;
    static constexpr qreal kTopInset = 4; // below the search field
    static constexpr qreal kMinColumnWidth = 120;
    // How far below the visible part cards are laid out ahead (at least), and the visible part
    // taken outside a scroll view.
    static constexpr qreal kScreenful = 720;

    struct Header {
        QString symbol;
        QString title;
        QRectF rect;
    };
    struct Card {
        Note note;
        QRectF rect;
        bool left = true;
        bool laidOut = false; // false: its height is a guess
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
    // The part of the grid the scroll view shows, in the grid's coordinates.
    QRectF visibleArea() const;
    // Lays out the text of the cards down to a screenful below the visible part (what a scroll
    // does); true when a height changed.
    bool layOutVisibleCards() const;
    // Lays out the text of every card whose top lies above `limit`; true when a height changed.
    bool layOutCardsAbove(qreal limit) const;

    QList<qint64> paintedItemKeys() const override;
    bool hasPaintedItem(qint64 recordId) const override { return findCard(recordId) != nullptr; }
    QString paintedItemName(qint64 recordId) const override;
    QString paintedItemDescription(qint64 recordId) const override;
    QRectF paintedItemRect(qint64 recordId) const override;
    QStringList paintedItemActions(qint64 recordId) const override;
    void doPaintedItemAction(qint64 recordId, const QString& action) override;
    std::optional<qint64> paintedItemAt(QPointF point) const override;
    std::optional<qint64> focusedPaintedItem() const override;

    // The card the keyboard is on (0: none). Tab brings the keyboard to the grid, the arrows move
    // between cards, Return or Space opens one and the menu key shows its menu.
    qint64 selectedRecordId() const { return m_selected; }

Q_SIGNALS:
    void noteClicked(const Note& note);
    void noteContextMenuRequested(const Note& note, QPoint globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    qint64 targetAt(QPointF point) const override;
    void clickTarget(qint64 recordId) override;
    void hoverChanged(qint64 previous, qint64 current) override;

private:
    const Card* findCard(qint64 recordId) const;
    // The card of a column (an index into m_columnStarts) nearest to a height, or null.
    const Card* nearestInColumn(qsizetype column, qreal y) const;
    // Moves the keyboard to a card and scrolls it into view.
    void select(qint64 recordId);
    // The cards that may reach `area`, in painting order.
    std::vector<std::reference_wrapper<const Card>> cardsAcross(const QRectF& area) const;
    QRectF drawnRect(const Card& card) const;
    void onFrame();
    // The cards of the sections split into columns, each at its laid-out or guessed height.
    void makeCards(qreal width) const;
    // Places the headers and cards from their heights.
    void place() const;
    // Lays out for the width and keeps the geometry in step with the height that takes.
    void syncLayout();
    void followScrolling();

    QPointer<Appearance> m_appearance;
    QList<Note> m_pinned;
    QList<Note> m_others;
    // Laid out lazily for the width asked (heightForWidth comes before the resize).
    mutable QList<Header> m_headers;
    mutable QList<Card> m_cards;
    // Which column each note goes to does not depend on the width: split once per change of the
    // notes, not again for every width the layout asks about.
    mutable QList<NoteColumns> m_split;
    // Where each section's columns begin in m_cards: left, right, next section.
    mutable QList<qsizetype> m_columnStarts;
    mutable NoteCardCache m_cache;
    mutable qreal m_layoutWidth = -1;
    mutable qreal m_layoutHeight = 0;
    QPointer<QWidget> m_followedViewport;
    qint64 m_selected = 0;
    bool m_showFocus = false; // the ring is for keyboard users

    // The move of cards after a note went to the trash: from their old rectangles to the new.
    bool m_animateNext = false;
    QHash<qint64, QRectF> m_from;
    QTimer m_frames;
    QElapsedTimer m_elapsed;
    double m_progress = 1;
    double m_velocity = 0;
};

} // namespace zelm
