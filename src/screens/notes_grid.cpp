#include "screens/notes_grid.h"

#include "desktop/theme.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/spring.h"
#include "ui/symbols.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>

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
    : QWidget(parent)
    , m_appearance(&appearance)
{
    setObjectName(QStringLiteral("notesGrid"));
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
    m_frames.setInterval(1000 / 60);
    connect(&m_frames, &QTimer::timeout, this, &NotesGrid::onFrame);
}

void NotesGrid::setSections(QList<Note> pinned, QList<Note> others)
{
    if (m_animateNext && Animations::enabled() && isVisible()) {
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
    // Laid out when the width is known: the column asks for the height first.
    m_layoutWidth = -1;
    updateGeometry();
    update();
}

qreal NotesGrid::layoutFor(qreal width) const
{
    if (width == m_layoutWidth)
        return m_layoutHeight;
    m_layoutWidth = width;
    m_headers.clear();
    m_cards.clear();
    const qreal columnWidth = std::floor((width - kColumnSpacing) / 2);
    // A column too narrow for any text is a width asked before the screen has its size: breaking
    // every note into a line per letter would only waste time.
    if (columnWidth < kMinColumnWidth) {
        m_layoutHeight = 0;
        return 0;
    }
    const QFontMetricsF headerMetrics(headerTitleFont());
    const qreal headerHeight = std::max<qreal>(kHeaderHeight, headerMetrics.height());

    qreal y = kTopInset;
    const auto addHeader = [&](const QString& symbol, const QString& title) {
        m_headers.append({symbol, title, QRectF(kHeaderLeading, y, width - kHeaderLeading, headerHeight)});
        y += headerHeight + kSectionSpacing;
    };
    const auto addGrid = [&](const QList<Note>& notes) {
        const NoteColumns columns = splitIntoColumns(notes, [this](const Note& note) { return m_cache.weight(note); });
        qreal bottom = y;
        for (const bool left : {true, false}) {
            qreal columnY = y;
            const qreal x = left ? 0 : columnWidth + kColumnSpacing;
            for (const Note& note : left ? columns.left : columns.right) {
                const qreal height = m_cache.layout(note, columnWidth).height;
                m_cards.append({note, QRectF(x, columnY, columnWidth, height), left});
                columnY += height + kRowSpacing;
            }
            bottom = std::max(bottom, columnY - kRowSpacing);
        }
        return bottom;
    };

    if (!m_pinned.isEmpty()) {
        addHeader(QStringLiteral("pin.fill"), QStringLiteral("PINNED"));
        y = addGrid(m_pinned) + kSectionSpacing;
        if (!m_others.isEmpty()) {
            y += kOthersHeaderTop;
            m_headers.append({QStringLiteral("note.text"), QStringLiteral("OTHERS"),
                              QRectF(kHeaderLeading, y, width - kHeaderLeading, headerHeight)});
            y += headerHeight + kSectionSpacing;
        }
    }
    y = addGrid(m_others);
    m_layoutHeight = std::ceil(y);
    return m_layoutHeight;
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

std::optional<QRectF> NotesGrid::cardRect(qint64 recordId) const
{
    layoutFor(width());
    for (const Card& card : m_cards) {
        if (card.note.recordId() == recordId)
            return card.rect;
    }
    return std::nullopt;
}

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
    const double dt = std::min(m_elapsed.restart() / 1000.0, 0.05);
    Spring::State state{m_progress, m_velocity};
    state = kTrashSpring.step(state, 1, dt);
    m_progress = state.value;
    m_velocity = state.velocity;
    if (Spring::settled(state, 1, 1e-3)) {
        m_progress = 1;
        m_frames.stop();
        m_from.clear();
    }
    update();
}

void NotesGrid::paintEvent(QPaintEvent* event)
{
    layoutFor(width());
    const bool dark = m_appearance && m_appearance->isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QFontMetricsF symbolMetrics(headerSymbolFont());
    for (const Header& header : std::as_const(m_headers)) {
        if (!header.rect.intersects(event->rect()))
            continue;
        const QString glyph = Symbols::text(header.symbol);
        painter.setFont(headerSymbolFont());
        painter.setPen(Theme::accent().resolved(dark));
        const qreal glyphWidth = symbolMetrics.horizontalAdvance(glyph);
        painter.drawText(QRectF(header.rect.left(), header.rect.top(), glyphWidth, header.rect.height()),
                         Qt::AlignCenter, glyph);
        painter.setFont(headerTitleFont());
        painter.setPen(Theme::inkSecondary().resolved(dark));
        painter.drawText(header.rect.adjusted(glyphWidth + kHeaderSpacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         header.title);
    }
    // The shadow reaches past a card: cards just outside the exposed rectangle still paint into it.
    const QRectF exposed = QRectF(event->rect()).adjusted(0, -NoteCard::kShadowRadius * 3, 0, NoteCard::kShadowRadius * 3);
    for (const Card& card : std::as_const(m_cards)) {
        const QRectF rect = drawnRect(card);
        if (!rect.intersects(exposed))
            continue;
        const NoteCard::Layout& layout = m_cache.layout(card.note, card.rect.width());
        NoteCard::paint(painter, rect, card.note, layout, dark, card.note.recordId() == m_hovered);
    }
}

void NotesGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutFor(width());
}

void NotesGrid::setHovered(qint64 recordId)
{
    if (recordId == m_hovered)
        return;
    const auto repaint = [this](qint64 id) {
        if (const auto rect = cardRect(id))
            update(rect->toAlignedRect());
    };
    const qint64 previous = m_hovered;
    m_hovered = recordId;
    repaint(previous);
    repaint(recordId);
    setCursor(recordId ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void NotesGrid::mouseMoveEvent(QMouseEvent* event)
{
    const auto note = noteAt(event->position());
    setHovered(note ? note->recordId() : 0);
}

void NotesGrid::mousePressEvent(QMouseEvent* event)
{
    const auto note = noteAt(event->position());
    m_pressed = event->button() == Qt::LeftButton && note ? note->recordId() : 0;
    if (!note)
        event->ignore();
}

void NotesGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const qint64 pressed = std::exchange(m_pressed, 0);
    const auto note = noteAt(event->position());
    // A press that ends on another card (or none) opens nothing.
    if (event->button() == Qt::LeftButton && note && note->recordId() == pressed)
        Q_EMIT noteClicked(*note);
}

void NotesGrid::leaveEvent(QEvent* event)
{
    setHovered(0);
    QWidget::leaveEvent(event);
}

void NotesGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const auto note = noteAt(event->pos());
    if (!note) {
        event->ignore();
        return;
    }
    Q_EMIT noteContextMenuRequested(*note, event->globalPos());
}

} // namespace zelm
