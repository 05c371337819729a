/*
 * Shows notes as cards in two columns, the pinned section above the others, and paints them itself
 * while answering for mouse, keyboard and accessibility. setSections only stores the notes and
 * drops the layout; layoutFor rebuilds it for a width, with makeCards filling m_cards, place
 * stacking them and layOutCardsAbove replacing estimated heights by measured ones near the view.
 * m_columnStarts cuts the flat card list into columns, and stacking, painting and arrow keys all
 * depend on it. Lookups by point or record id go through layoutFor first, so a card pointer holds
 * only until the next rebuild.
 */
#include "screens/notes_grid.h"

#include "desktop/theme.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/spring.h"
#include "ui/symbols.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace zelm {

namespace {
constexpr Spring kTrashSpring{0.35, 0.8};
constexpr qreal kHeaderLeading = 4;
constexpr qreal kOthersHeaderTop = 6;
constexpr qreal kHeaderSpacing = 7;

QFont headerSymbolFont()
{
    return Fonts::symbol(11);
}

QFont headerTitleFont()
{
    return Fonts::tracked(Fonts::text(11, QFont::Bold), 2);
}
} // namespace

NotesGrid::NotesGrid(Appearance& appearance, QWidget* parent)
    : HitTargetWidget(parent)
    , m_appearance(&appearance)
{
    PaintedItems::install();
    setObjectName(QStringLiteral("notesGrid"));
    setAccessibleName(QStringLiteral("Notes"));
    // Hover has to follow the pointer with no button held.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The height follows from how the text wraps in the columns, so the parent layout must ask for
    // it per width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
    // Integer division makes this 16 ms. The timer runs only while cards are moving.
    m_frames.setInterval(1000 / 60);
    connect(&m_frames, &QTimer::timeout, this, &NotesGrid::onFrame);
}

void NotesGrid::setSections(QList<Note> pinned, QList<Note> others)
{
    if (m_animateNext && Animations::enabled() && isVisible()) {
        // The old places are noted before the lists are replaced, while m_cards still describes
        // the previous arrangement. A note that has no entry here is new and is drawn at its final
        // place straight away.
        m_from.clear();
        for (const Card& card : std::as_const(m_cards))
            m_from.insert(card.note.recordId(), drawnRect(card));
        m_progress = 0;
        m_velocity = 0;
        m_elapsed.start();
        m_frames.start();
    }
    m_animateNext = false;
    m_pinned = std::move(pinned);
    m_others = std::move(others);
    // The split depends on the notes, not on the width: it is kept through resizes so that cards
    // do not jump between columns, and made anew only for new lists.
    m_split.clear();
    // Laid out when the width is known: the column asks for the height first.
    m_layoutWidth = -1;
    updateGeometry();
    update();
    PaintedItems::notifyItemsChanged(this);
}

// Brings the shared layout up to date for a width. An unchanged width keeps the cards, but those
// in view are still checked, since scrolling may have exposed cards that have only an estimated
// height.
qreal NotesGrid::layoutFor(qreal width) const
{
    if (width != m_layoutWidth) {
        // Set before place(), which reads the width from here.
        m_layoutWidth = width;
        makeCards(width);
        place();
    }
    layOutVisibleCards();
    return m_layoutHeight;
}

void NotesGrid::makeCards(qreal width) const
{
    // Refills the cards column by column, all with a top of 0; place() must follow to stack them.
    m_cards.clear();
    m_columnStarts.clear();
    // Whole-pixel columns: were the spacing 12, a width of 669 would give floor(328.5) = 328 for
    // each, the right one starting at 340.
    const qreal columnWidth = std::floor((width - kColumnSpacing) / 2);
    // A column too narrow for any text is a width asked before the screen has its size: breaking
    // every note into a line per letter would only waste time.
    if (columnWidth < kMinColumnWidth)
        return;
    const NoteCard::Metrics metrics = NoteCard::Metrics::measure();
    const auto addColumn = [&](const QList<Note>& notes, bool left) {
        // Each column notes where its cards begin, even when it has none. Three pinned notes split
        // 2 and 1 and two others split 1 and 1 give 0, 2, 3, 4 and the closing 5. Left columns
        // have even numbers, right ones odd.
        m_columnStarts.append(m_cards.size());
        const qreal x = left ? 0 : columnWidth + kColumnSpacing;
        for (const Note& note : notes) {
            // Measuring breaks the whole text into lines, so a note not yet in the cache gets an
            // estimate and is measured when it comes near the view.
            const NoteCard::Layout* made = m_cache.find(note, columnWidth);
            const qreal height = made ? made->height : NoteCard::estimatedHeight(note, columnWidth, metrics);
            m_cards.append({note, QRectF(x, 0, columnWidth, height), left, made != nullptr});
        }
    };
    if (m_split.isEmpty()) {
        const auto weight = [this](const Note& note) { return m_cache.weight(note); };
        // Without pinned notes the others are section 0, otherwise section 1; place() counts its
        // sections by the same condition.
        if (!m_pinned.isEmpty())
            m_split.append(splitIntoColumns(m_pinned, weight));
        m_split.append(splitIntoColumns(m_others, weight)); // always there, empty or not
    }
    for (const NoteColumns& columns : std::as_const(m_split)) {
        addColumn(columns.left, true);
        addColumn(columns.right, false);
    }
    // The closing entry lets the last column find its end like the rest.
    m_columnStarts.append(m_cards.size());
}

// Stacks the cards by their present heights and sets the headers and the total height. It can run
// again after any height changes, as it starts from the top each time.
void NotesGrid::place() const
{
    m_headers.clear();
    if (m_columnStarts.isEmpty()) {
        m_layoutHeight = 0;
        return;
    }
    const qreal width = m_layoutWidth;
    // A header grows with its font when that is taller than the usual height.
    const qreal headerHeight = std::max<qreal>(kHeaderHeight, QFontMetricsF(headerTitleFont()).height());
    const auto addHeader = [&](const QString& symbol, const QString& title, qreal top) {
        m_headers.append({symbol, title, QRectF(kHeaderLeading, top, width - kHeaderLeading, headerHeight)});
    };
    // Stacks both columns of a section from the same top and returns the lower of their two ends.
    // The spacing after the last card is taken off again; an empty section returns its top.
    const auto placeSection = [&](qsizetype section, qreal top) {
        qreal bottom = top;
        for (qsizetype column = 2 * section; column < 2 * section + 2; ++column) {
            qreal y = top;
            for (qsizetype i = m_columnStarts[column]; i < m_columnStarts[column + 1]; ++i) {
                m_cards[i].rect.moveTop(y);
                y += m_cards[i].rect.height() + kRowSpacing;
            }
            bottom = std::max(bottom, y - kRowSpacing);
        }
        return bottom;
    };

    qreal y = kTopInset;
    qsizetype section = 0;
    // Headers appear only when something is pinned, and "OTHERS" only when there are others as
    // well; a plain list of unpinned notes has none.
    if (!m_pinned.isEmpty()) {
        addHeader(QStringLiteral("pin.fill"), QStringLiteral("PINNED"), y);
        y = placeSection(section++, y + headerHeight + kSectionSpacing) + kSectionSpacing;
        if (!m_others.isEmpty()) {
            y += kOthersHeaderTop;
            addHeader(QStringLiteral("note.text"), QStringLiteral("OTHERS"), y);
            y += headerHeight + kSectionSpacing;
        }
    }
    y = placeSection(section, y);
    // Rounded up because heightForWidth() cuts to an int: 812.3 becomes 813, where 812 would clip
    // the last card.
    m_layoutHeight = std::ceil(y);
}

QRectF NotesGrid::visibleArea() const
{
    return PaintedItems::visibleArea(this, kScreenful);
}

bool NotesGrid::layOutVisibleCards() const
{
    const QRectF area = visibleArea();
    // A screenful ahead, so that a scroll step finds its cards ready.
    return layOutCardsAbove(area.bottom() + std::max<qreal>(area.height(), kScreenful));
}

// Measures every card whose top is above the limit and says whether any height changed. Each card
// is measured once per rebuild, so the passes come to an end.
bool NotesGrid::layOutCardsAbove(qreal limit) const
{
    if (m_columnStarts.isEmpty())
        return false;
    bool changedAny = false;
    // Laying a card out moves those below it, which may bring more within the limit.
    for (;;) {
        // Tops stay as they were until place() runs, so one pass may miss cards. With a limit of
        // 150 and a spacing of 10, a card estimated at 150 puts the next at 160; measured at 100
        // it lets that one up to 110, and the second pass takes it.
        bool changed = false;
        for (qsizetype column = 0; column + 1 < m_columnStarts.size(); ++column) {
            for (qsizetype i = m_columnStarts[column]; i < m_columnStarts[column + 1]; ++i) {
                Card& card = m_cards[i];
                // Tops only grow down a column, so the rest of it lies past the limit too.
                if (card.rect.top() >= limit)
                    break;
                if (card.laidOut)
                    continue;
                card.laidOut = true;
                const qreal height = m_cache.layout(card.note, card.rect.width()).height;
                if (height != card.rect.height()) {
                    card.rect.setHeight(height);
                    changed = true;
                }
            }
        }
        if (!changed)
            return changedAny;
        changedAny = true;
        place();
    }
}

void NotesGrid::syncLayout()
{
    const int before = int(m_layoutHeight);
    layoutFor(width());
    // This runs on every paint and scroll step, so the parent layout is bothered only when the
    // height changed or the widget does not have it yet.
    if (int(m_layoutHeight) != before || int(m_layoutHeight) != height())
        updateGeometry();
}

void NotesGrid::followScrolling()
{
    syncLayout();
    // Cards came into view or left it.
    PaintedItems::notifyItemsChanged(this);
}

const QList<NotesGrid::Header>& NotesGrid::headers() const
{
    layoutFor(width());
    return m_headers;
}

const QList<NotesGrid::Card>& NotesGrid::cards() const
{
    layoutFor(width());
    return m_cards;
}

// Asking about another width re-lays the shared cards for that width. Lookups therefore start with
// layoutFor(width()), which brings the real layout back.
int NotesGrid::heightForWidth(int width) const
{
    return int(layoutFor(width));
}

QSize NotesGrid::sizeHint() const
{
    const int w = width() > 0 ? width() : 668;
    return {w, heightForWidth(w)};
}

std::optional<Note> NotesGrid::noteAt(QPointF point) const
{
    layoutFor(width());
    for (const Card& card : m_cards) {
        if (card.rect.contains(point))
            return card.note;
    }
    return std::nullopt;
}

// The pointer leads into m_cards and must not be kept across anything that may rebuild them. Null
// when no card has this id.
const NotesGrid::Card* NotesGrid::findCard(qint64 recordId) const
{
    layoutFor(width());
    for (const Card& card : m_cards) {
        if (card.note.recordId() == recordId)
            return &card;
    }
    return nullptr;
}

std::optional<QRectF> NotesGrid::cardRect(qint64 recordId) const
{
    const Card* card = findCard(recordId);
    return card ? std::optional(card->rect) : std::nullopt;
}

// Only cards touching the visible area are reported, so the list changes with scrolling and
// followScrolling() has to announce it.
QList<qint64> NotesGrid::paintedItemKeys() const
{
    layoutFor(width());
    const QRectF area = visibleArea();
    QList<const Card*> shown;
    for (const Card& card : m_cards) {
        if (card.rect.intersects(area))
            shown.append(&card);
    }
    // Reading order: row by row, left before right.
    std::sort(shown.begin(), shown.end(), [](const Card* a, const Card* b) {
        return a->rect.top() != b->rect.top() ? a->rect.top() < b->rect.top() : a->left && !b->left;
    });
    QList<qint64> keys;
    keys.reserve(shown.size());
    for (const Card* card : shown)
        keys.append(card->note.recordId());
    return keys;
}

QString NotesGrid::paintedItemName(qint64 recordId) const
{
    const Card* card = findCard(recordId);
    return card ? NoteCard::spokenText(card->note.content) : QString();
}

QString NotesGrid::paintedItemDescription(qint64 recordId) const
{
    const Card* card = findCard(recordId);
    if (!card)
        return {};
    const QString date = NoteCard::dateText(card->note.updatedAt);
    return card->note.isPinned ? QStringLiteral("Pinned, %1").arg(date) : date;
}

QRectF NotesGrid::paintedItemRect(qint64 recordId) const
{
    return cardRect(recordId).value_or(QRectF());
}

QStringList NotesGrid::paintedItemActions(qint64) const
{
    return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()};
}

void NotesGrid::doPaintedItemAction(qint64 recordId, const QString& action)
{
    const Card* card = findCard(recordId);
    if (!card)
        return;
    // Copied so that the signal does not refer into m_cards, which a slot may replace by calling
    // setSections.
    const Note note = card->note;
    if (action == QAccessibleActionInterface::pressAction())
        Q_EMIT noteClicked(note);
    else if (action == QAccessibleActionInterface::showMenuAction())
        Q_EMIT noteContextMenuRequested(note, mapToGlobal(card->rect.center().toPoint()));
}

std::optional<qint64> NotesGrid::paintedItemAt(QPointF point) const
{
    const std::optional<Note> note = noteAt(point);
    return note ? std::optional(note->recordId()) : std::nullopt;
}

// The references point into m_cards and serve for one paint. The result may hold cards outside the
// area while an animation runs, so the caller tests each drawn rectangle.
std::vector<std::reference_wrapper<const NotesGrid::Card>> NotesGrid::cardsAcross(const QRectF& area) const
{
    std::vector<std::reference_wrapper<const Card>> found;
    for (qsizetype column = 0; column + 1 < m_columnStarts.size(); ++column) {
        auto begin = m_cards.cbegin() + m_columnStarts[column];
        auto end = m_cards.cbegin() + m_columnStarts[column + 1];
        // A column's cards stand one under the other: with thousands of notes, a frame of the
        // decoration over a few of them looks at those alone. Moving cards are all looked at.
        if (m_progress >= 1) {
            // The first search skips cards ending above the area, the second stops at the first
            // one starting below it. For cards at 0–100, 110–210 and 220–320 and an area of
            // 150–200, only the middle one is left.
            begin = std::partition_point(begin, end, [&](const Card& card) { return card.rect.bottom() < area.top(); });
            end = std::partition_point(begin, end, [&](const Card& card) { return card.rect.top() <= area.bottom(); });
        }
        found.insert(found.end(), begin, end);
    }
    return found;
}

// Where a card is painted during the animation: its corner travels from the old place while its
// size is already the new one. Halfway from y 0 to y 200 it stands at 100. Progress of 1 or more
// counts as arrived, so an overshoot is not drawn.
QRectF NotesGrid::drawnRect(const Card& card) const
{
    if (m_progress >= 1)
        return card.rect;
    const auto from = m_from.constFind(card.note.recordId());
    if (from == m_from.constEnd())
        return card.rect;
    const qreal t = m_progress;
    return QRectF(from->topLeft() + (card.rect.topLeft() - from->topLeft()) * t, card.rect.size());
}

void NotesGrid::onFrame()
{
    // Capped so that a stall does not throw the spring ahead: after 300 ms without a frame it
    // moves on by 50 ms.
    const double dt = std::min(m_elapsed.restart() / 1000.0, 0.05);
    Spring::State state{m_progress, m_velocity};
    state = kTrashSpring.step(state, 1, dt);
    m_progress = state.value;
    m_velocity = state.velocity;
    // Snapping to exactly 1 ends the motion and lets cardsAcross() go back to its quick search.
    if (Spring::settled(state, 1, 1e-3)) {
        m_progress = 1;
        m_frames.stop();
        m_from.clear();
    }
    update();
}

void NotesGrid::paintEvent(QPaintEvent* event)
{
    syncLayout();
    // Painted beyond the scroll view (a grab of the whole grid): those cards are laid out too.
    if (layOutCardsAbove(event->rect().bottom() + 1))
        updateGeometry();
    const bool dark = m_appearance && m_appearance->isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    for (const Header& header : std::as_const(m_headers)) {
        if (!header.rect.intersects(event->rect()))
            continue;
        const QString glyph = Symbols::text(header.symbol);
        painter.setFont(headerSymbolFont());
        painter.setPen(Theme::accent().resolved(dark));
        const qreal glyphWidth = QFontMetricsF(headerSymbolFont()).horizontalAdvance(glyph);
        painter.drawText(QRectF(header.rect.left(), header.rect.top(), glyphWidth, header.rect.height()),
                         Qt::AlignCenter, glyph);
        painter.setFont(headerTitleFont());
        painter.setPen(Theme::inkSecondary().resolved(dark));
        // The title starts after the symbol: a glyph 12 wide puts it 12 + 7 = 19 from the header's
        // left edge.
        painter.drawText(header.rect.adjusted(glyphWidth + kHeaderSpacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         header.title);
    }
    // The shadow reaches past a card: cards just outside the exposed rectangle still paint into it.
    const QRectF exposed = QRectF(event->rect()).adjusted(0, -NoteCard::kShadowRadius * 3, 0, NoteCard::kShadowRadius * 3);
    for (const Card& card : cardsAcross(exposed)) {
        const QRectF rect = drawnRect(card);
        if (!rect.intersects(exposed))
            continue;
        const NoteCard::Layout& layout = m_cache.layout(card.note, card.rect.width());
        const bool hovered = card.note.recordId() == hoveredTarget();
        // A null image means there is no picture to reuse, and the card is painted directly.
        if (const QPixmap* image = m_cache.image(card.note, layout, rect, dark, hovered, devicePixelRatioF())) {
            painter.drawPixmap(NoteCardCache::imageOrigin(rect), *image);
        } else {
            NoteCard::paint(painter, rect, card.note, layout, dark, hovered);
        }
        // The ring shows only for a selection made through select(); a click selects without it.
        if (hasFocus() && m_showFocus && card.note.recordId() == m_selected) {
            painter.save();
            painter.setPen(QPen(Theme::accent().withOpacity(0.7).resolved(dark), 2));
            painter.setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on its path, so a path 1 inside the card keeps the
            // stroke within its edge, and the radius shrinks by the same 1.
            const qreal radius = NoteCard::kCornerRadius - 1;
            painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
            painter.restore();
        }
    }
}

void NotesGrid::resizeEvent(QResizeEvent* event)
{
    HitTargetWidget::resizeEvent(event);
    syncLayout();
}

void NotesGrid::showEvent(QShowEvent* event)
{
    HitTargetWidget::showEvent(event);
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* scroll = qobject_cast<QAbstractScrollArea*>(ancestor);
        if (!scroll)
            continue;
        // Shown again in the same scroll area, the grid must not connect twice, or each scroll
        // step would be handled twice. Only the nearest scroll area is followed.
        if (m_followedViewport != scroll->viewport()) {
            m_followedViewport = scroll->viewport();
            connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &NotesGrid::followScrolling);
            // A resized view changes the range without always moving the value, yet other cards
            // may be visible.
            connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &NotesGrid::followScrolling);
        }
        break;
    }
    followScrolling();
}

qint64 NotesGrid::targetAt(QPointF point) const
{
    const std::optional<Note> note = noteAt(point);
    return note ? note->recordId() : kNoTarget;
}

void NotesGrid::clickTarget(qint64 recordId)
{
    const Card* card = findCard(recordId);
    if (!card)
        return;
    // Remembered so that the arrow keys go on from the clicked card.
    m_selected = recordId;
    m_showFocus = false;
    Q_EMIT noteClicked(Note(card->note));
}

std::optional<qint64> NotesGrid::focusedPaintedItem() const
{
    return findCard(m_selected) ? std::optional(m_selected) : std::nullopt;
}

// Null for a column that does not exist or is empty. On a tie the upper card wins: from y 100,
// centres at 50 and 150 give the one at 50.
const NotesGrid::Card* NotesGrid::nearestInColumn(qsizetype column, qreal y) const
{
    if (column < 0 || column + 1 >= m_columnStarts.size())
        return nullptr;
    const Card* nearest = nullptr;
    for (qsizetype i = m_columnStarts[column]; i < m_columnStarts[column + 1]; ++i) {
        const Card& card = m_cards[i];
        if (!nearest || std::abs(card.rect.center().y() - y) < std::abs(nearest->rect.center().y() - y))
            nearest = &card;
    }
    return nearest;
}

void NotesGrid::select(qint64 recordId)
{
    const Card* card = findCard(recordId);
    if (!card)
        return;
    m_selected = recordId;
    m_showFocus = true;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(ancestor); scroll && scroll->widget()) {
            // Copied because scrolling calls followScrolling(), which may move the cards
            // meanwhile.
            const QRectF rect = card->rect;
            const QPoint centre = mapTo(scroll->widget(), rect.center().toPoint());
            // The margins are half the card and a little more, so the whole card comes into view:
            // one of 320 by 200 asks for 168 and 116 around its centre.
            scroll->ensureVisible(centre.x(), centre.y(), int(rect.width() / 2) + 8, int(rect.height() / 2) + 16);
            break;
        }
    }
    update();
    PaintedItems::notifyFocus(this, recordId);
}

void NotesGrid::keyPressEvent(QKeyEvent* event)
{
    const Card* current = findCard(m_selected);
    if (!current) {
        HitTargetWidget::keyPressEvent(event);
        return;
    }
    const qsizetype index = current - m_cards.constData();
    qsizetype column = 0;
    // Finds the column holding the index, passing over empty ones: with starts 0, 2, 2, 3, 4,
    // index 2 ends in column 2, as column 1 has no cards.
    while (column + 2 < m_columnStarts.size() && index >= m_columnStarts[column + 1])
        ++column;
    const qreal y = current->rect.center().y();
    // Swaps left and right within a section: 0 with 1, 2 with 3.
    const auto otherSide = [](qsizetype c) { return c % 2 ? c - 1 : c + 1; };
    const Card* target = nullptr;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = event->key() == Qt::Key_Up;
        const qsizetype next = up ? index - 1 : index + 1;
        if (next >= m_columnStarts[column] && next < m_columnStarts[column + 1]) {
            target = &m_cards[next];
            break;
        }
        // On to the section above or below: this side, or the other when this one is empty.
        const qsizetype columns = m_columnStarts.size() - 1;
        // The same side of the next section is two columns away: Down from 0 tries 2, then 3; Up
        // from 3 tries 1, then 0.
        for (const qsizetype to : {up ? column - 2 : column + 2, up ? otherSide(column) - 2 : otherSide(column) + 2}) {
            if (to < 0 || to >= columns || m_columnStarts[to] == m_columnStarts[to + 1])
                continue;
            // Going up enters a column at its last card, going down at its first.
            target = &m_cards[up ? m_columnStarts[to + 1] - 1 : m_columnStarts[to]];
            break;
        }
        break;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        target = nearestInColumn(otherSide(column), y);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Q_EMIT noteClicked(Note(current->note));
        return;
    case Qt::Key_Menu:
        Q_EMIT noteContextMenuRequested(Note(current->note), mapToGlobal(current->rect.center().toPoint()));
        return;
    default:
        HitTargetWidget::keyPressEvent(event);
        return;
    }
    // An arrow with nowhere to go keeps the selection.
    if (target)
        select(target->note.recordId());
}

void NotesGrid::focusInEvent(QFocusEvent* event)
{
    HitTargetWidget::focusInEvent(event);
    // The selected note may be gone, or none was chosen yet: take the first card in view, failing
    // that the first of all, and 0 when there are none.
    if (!findCard(m_selected)) {
        const QList<qint64> shown = paintedItemKeys();
        m_selected = !shown.isEmpty() ? shown.constFirst() : m_cards.isEmpty() ? 0 : m_cards.constFirst().note.recordId();
    }
    // Only arriving by Tab shows the ring and scrolls to the card; focus returning with the window
    // leaves the scroll position alone.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        select(m_selected);
    update();
}

void NotesGrid::focusOutEvent(QFocusEvent* event)
{
    HitTargetWidget::focusOutEvent(event);
    update();
}

void NotesGrid::hoverChanged(qint64 previous, qint64 current)
{
    // Only the card left and the card entered are repainted; an id without a card is skipped.
    for (const qint64 recordId : {previous, current}) {
        if (const auto rect = cardRect(recordId))
            update(rect->toAlignedRect());
    }
}

void NotesGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const auto note = noteAt(event->pos());
    if (!note) {
        // Between the cards the event goes on to the parent.
        event->ignore();
        return;
    }
    Q_EMIT noteContextMenuRequested(*note, event->globalPos());
}

} // namespace zelm
