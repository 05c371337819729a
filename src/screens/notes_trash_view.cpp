/*
 * Shows the trashed notes in a sheet where each can be restored or deleted forever, or all removed
 * at once after a confirmation. Data runs in a loop: a live query reports the trashed notes, the
 * view hands them to a list, the list emits what was clicked, and the view changes the store and
 * waits for the query to report again. The list paints its rows itself, so painting, hit-testing,
 * tooltips and assistive technologies share one cached set of row rectangles. That cache is built
 * on demand for a single width and must be dropped whenever the notes change.
 */
#include "screens/notes_trash_view.h"

#include "desktop/sheet_overlay.h"
#include "desktop/theme.h"
#include "platform/clock/clock.h"
#include "screens/note_card.h"
#include "settings/note_live_query.h"
#include "settings/note_store.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/spring.h"
#include "ui/symbol_button.h"
#include "ui/symbols.h"
#include "ui/text_lines.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace zelm {

namespace {

constexpr qreal kSheetCornerRadius = 14;
constexpr qreal kFooterSpacing = 10;
constexpr qreal kDeleteSize = 28;

QFont rowTextFont()
{
    return Fonts::text(14.5);
}
QFont daysFont()
{
    return Fonts::text(11.5, QFont::Medium);
}
QFont restoreFont()
{
    return Fonts::text(12.5, QFont::DemiBold);
}
QFont restoreSymbolFont()
{
    return Fonts::symbol(11);
}

// Measures the Restore capsule from its fonts: 12 of padding at each end, 5 between glyph and
// word, and 6 above and below the taller of the two. The list's paintEvent repeats the 12 and the
// 5 when it places the glyph and word, so both must change together.
QSizeF restoreCapsuleSize()
{
    const QFontMetricsF text(restoreFont());
    const QFontMetricsF symbol(restoreSymbolFont());
    const qreal width = 12 + symbol.horizontalAdvance(Symbols::text(u"arrow.uturn.backward")) + 5
        + text.horizontalAdvance(QStringLiteral("Restore")) + 12;
    // Rounding up keeps a fractional text width from being cut: 83.2 becomes 84.
    return {std::ceil(width), std::ceil(6 + std::max(text.height(), symbol.height()) + 6)};
}

} // namespace

NotesCapsuleButton::NotesCapsuleButton(const QString& text, Kind kind, Appearance& appearance, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_appearance(&appearance)
{
    setText(text);
    setFont(kind == Kind::done ? Fonts::text(13.5, QFont::DemiBold) : Fonts::text(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not give it focus, so clicking with the mouse does
    // not bring up the focus ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The empty qOverload picks the update() that takes no arguments; without it the overloaded
    // name could not be passed to connect.
    connect(&appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
}

QSize NotesCapsuleButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal padH = m_kind == Kind::done ? 15 : 12;
    // toSize() rounds to the nearest whole number, which can lose up to half a pixel, so one is
    // added to the width: 110.4 rounds to 110 and ends as 111, still wide enough for the text.
    return QSizeF(metrics.horizontalAdvance(text()) + 2 * padH, metrics.height() + 14).toSize() + QSize(1, 0);
}

void NotesCapsuleButton::paintEvent(QPaintEvent*)
{
    // With the appearance gone, the button falls back to its light colours.
    const bool dark = m_appearance && m_appearance->isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so fill, ring and text all fade together while the button is
    // pressed.
    if (isDown())
        painter.setOpacity(0.75);
    // The half-pixel inset puts the middle of a one-pixel outline on pixel centres, which keeps it
    // sharp and inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = shape.height() / 2;
    QColor textColor;
    if (m_kind == Kind::done) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accentGradient().resolved(QRectF(rect()), dark));
        painter.drawRoundedRect(shape, radius, radius);
        // A gradient has no single colour to lighten, so hovering lays a faint white film (30 of
        // 255) over it; the danger kind raises the opacity of its fill instead.
        if (m_hovered) {
            painter.setBrush(QColor(255, 255, 255, 30));
            painter.drawRoundedRect(shape, radius, radius);
        }
        textColor = Qt::white;
    } else {
        const QColor danger = Theme::danger();
        painter.setPen(QPen(withOpacity(danger, 0.3), 1));
        painter.setBrush(withOpacity(danger, m_hovered ? 0.16 : 0.1));
        painter.drawRoundedRect(shape, radius, radius);
        textColor = danger;
    }
    if (hasFocus()) {
        // The pen is 2 wide and so reaches 1 to each side of its path; insetting the path by 1
        // keeps the ring within the capsule. The radius shrinks by the same 1 so the curves stay
        // parallel.
        painter.setPen(QPen(withOpacity(Theme::accent().resolved(dark), 0.6), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    painter.setPen(textColor);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// Hovering is tracked by hand because paintEvent reads m_hovered; each change needs its own
// update() to show.
void NotesCapsuleButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NotesCapsuleButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

NotesTrashList::NotesTrashList(const Clock& clock, Appearance& appearance, QWidget* parent)
    : HitTargetWidget(parent)
    , m_clock(clock)
    , m_appearance(&appearance)
{
    PaintedItems::install();
    setObjectName(QStringLiteral("trashList"));
    setAccessibleName(QStringLiteral("Trash"));
    // Without tracking, move events arrive only while a mouse button is held, and the parts of a
    // row could not light up under a bare pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Makes the enclosing layout ask heightForWidth, since the wrapped text makes the list taller
    // as it gets narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
}

// Replaces the notes and drops all that was worked out from the old ones. The rows are not rebuilt
// here but on the next call that needs them.
void NotesTrashList::setNotes(QList<Note> notes)
{
    m_notes = std::move(notes);
    // No widget has this width, so the next layoutFor cannot take its early return and measures
    // the new notes even when the width is unchanged.
    m_layoutWidth = -1;
    // Targets are numbered by row position, not by note. Hover and press are both cleared so that
    // a number taken from the old list cannot light up or click a different note in the new one.
    setHoveredTarget(kNoTarget);
    forgetPress();
    updateGeometry();
    update();
    PaintedItems::notifyItemsChanged(this);
}

// Brings the rows up to date for the current width before returning them. The reference and
// pointers into it last only until the next rebuild, which setNotes or a layout for another width
// brings about.
const QList<NotesTrashList::Row>& NotesTrashList::rows() const
{
    layoutFor(width());
    return m_rows;
}

// Computes every row's rectangles for a width and returns the total height, keeping the result
// until the width or the notes change. It is const because layouts ask for heights through const
// methods, and it may be asked about a width the widget does not have yet.
qreal NotesTrashList::layoutFor(qreal width) const
{
    if (width == m_layoutWidth)
        return m_layoutHeight;
    m_layoutWidth = width;
    m_rows.clear();
    const QFontMetricsF text(rowTextFont());
    const QSizeF restore = restoreCapsuleSize();
    // The footer is as tall as the taller of its two controls, and the other is centred in it: a
    // capsule 26 high beside the 28 circle gives a footer of 28 and starts 1 lower.
    const qreal footer = std::max(restore.height(), kDeleteSize);
    // paintEvent advances by the same 3 between lines; if the two differ, the text drifts away
    // from the height reserved for it.
    const qreal lineSpacing = 3;
    qreal y = 0;
    for (const Note& note : m_notes) {
        Row row;
        row.note = note;
        // Just the first 1200 characters are wrapped, which bounds the work for a very long note,
        // as the row shows kMaxLines lines at most. The wrapping width is held at 1 or more for
        // widths narrower than the padding.
        row.lines = wrappedLines(note.content.left(1200), rowTextFont(), std::max<qreal>(1, width - 2 * kPadding), kMaxLines);
        // Spacing falls between lines only: three lines of height 18 take 3 * 18 + 2 * 3 = 60.
        const qreal linesHeight = row.lines.size() * text.height() + (row.lines.size() - 1) * lineSpacing;
        const qreal height = std::ceil(kPadding + linesHeight + kFooterSpacing + footer + kPadding);
        row.rect = QRectF(0, y, width, height);
        // The controls are placed from the row's bottom and right edges: first the delete circle
        // against the padding, then the capsule to its left. The capsule's position depends on
        // deleteRect, so it has to come second.
        const qreal footerTop = row.rect.bottom() - kPadding - footer;
        row.deleteRect = QRectF(row.rect.right() - kPadding - kDeleteSize, footerTop + (footer - kDeleteSize) / 2,
                                kDeleteSize, kDeleteSize);
        row.restoreRect = QRectF(row.deleteRect.left() - kFooterSpacing - restore.width(),
                                 footerTop + (footer - restore.height()) / 2, restore.width(), restore.height());
        m_rows.append(row);
        y += height + kRowSpacing;
    }
    // Each row added a gap after itself, so the last one is taken off. Rows 100 and 80 high with a
    // gap of 8 leave y at 196, and the list is 188 high. An empty list has no gap to remove and is
    // 0 high.
    m_layoutHeight = m_rows.isEmpty() ? 0 : y - kRowSpacing;
    return m_layoutHeight;
}

int NotesTrashList::heightForWidth(int width) const
{
    return int(layoutFor(width));
}

QSize NotesTrashList::sizeHint() const
{
    const int w = width() > 0 ? width() : 488;
    return {w, heightForWidth(w)};
}

// Finds a row by its note's id with a linear search, or returns null when the note is no longer
// listed. The pointer goes into the cached rows, so use it at once and do not store it.
const NotesTrashList::Row* NotesTrashList::findRow(qint64 recordId) const
{
    for (const Row& row : rows()) {
        if (row.note.recordId() == recordId)
            return &row;
    }
    return nullptr;
}

// Reports only the rows that meet the visible area, in list order. The answer therefore changes
// with scrolling, which is why the view also notifies when its scroll bar moves.
QList<qint64> NotesTrashList::paintedItemKeys() const
{
    const QRectF area = PaintedItems::visibleArea(this, NotesTrashView::kHeight);
    QList<qint64> keys;
    for (const Row& row : rows()) {
        if (row.rect.intersects(area))
            keys.append(row.note.recordId());
    }
    return keys;
}

QString NotesTrashList::paintedItemName(qint64 recordId) const
{
    const Row* row = findRow(recordId);
    return row ? NoteCard::spokenText(row->note.content) : QString();
}

QString NotesTrashList::paintedItemDescription(qint64 recordId) const
{
    const Row* row = findRow(recordId);
    return row ? NotesTrashView::daysLeftText(row->note.daysUntilPurge(m_clock)) : QString();
}

QRectF NotesTrashList::paintedItemRect(qint64 recordId) const
{
    const Row* row = findRow(recordId);
    return row ? row->rect : QRectF();
}

void NotesTrashList::doPaintedItemAction(qint64 recordId, const QString& action)
{
    const Row* row = findRow(recordId);
    if (!row)
        return;
    // A copy, because a slot connected to the signal may lead to setNotes, which would destroy the
    // row that the pointer refers to while the note is still in use.
    const Note note = row->note;
    if (action == restoreActionName())
        Q_EMIT restoreClicked(note);
    else if (action == deleteForeverActionName())
        Q_EMIT deleteForeverClicked(note);
}

// Any point of a row counts as that row here, its buttons included; the gaps between rows belong
// to none.
std::optional<qint64> NotesTrashList::paintedItemAt(QPointF point) const
{
    const qsizetype index = partAt(point).first;
    return index >= 0 ? std::optional(rows().at(index).note.recordId()) : std::nullopt;
}

// The one hit test behind clicks, hover, tooltips and paintedItemAt. It returns the row's index
// with the part under the point: -1 outside every row, and Part::none on a row but off its two
// controls.
std::pair<qsizetype, NotesTrashList::Part> NotesTrashList::partAt(QPointF point) const
{
    const QList<Row>& all = rows();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Row& row = all[i];
        if (!row.rect.contains(point))
            continue;
        if (QRectF(row.restoreRect).contains(point))
            return {i, Part::restore};
        const QPointF centre = row.deleteRect.center();
        // The delete button is tested as the circle it is drawn as, radius 14. A corner of its 28
        // by 28 square lies about 19.8 from the centre and so does not count as a hit.
        if (QLineF(centre, point).length() <= kDeleteSize / 2)
            return {i, Part::deleteForever};
        return {i, Part::none};
    }
    return {-1, Part::none};
}

void NotesTrashList::paintEvent(QPaintEvent* event)
{
    const bool dark = m_appearance && m_appearance->isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF text(rowTextFont());
    const QFontMetricsF days(daysFont());
    const QList<Row>& all = rows();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Row& row = all[i];
        // Rows outside the area being repainted are skipped, so scrolling a long list does not
        // draw all of it.
        if (!row.rect.intersects(event->rect()))
            continue;
        const QRectF shape = row.rect.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Theme::hairline().resolved(dark), 1));
        painter.setBrush(row.note.color().color().resolved(dark));
        painter.drawRoundedRect(shape, kCornerRadius, kCornerRadius);

        painter.setFont(rowTextFont());
        painter.setPen(Theme::ink().withOpacity(0.9).resolved(dark));
        qreal y = row.rect.top() + kPadding;
        for (const QString& line : row.lines) {
            // Drawing at a point puts the baseline there, so the ascent is added to make y the top
            // of the line.
            painter.drawText(QPointF(row.rect.left() + kPadding, y + text.ascent()), line);
            y += text.height() + 3;
        }

        // Asked of the clock at every paint and not kept in the row, so a repaint on a later day
        // shows the new number without a new layout.
        const int left = row.note.daysUntilPurge(m_clock);
        painter.setFont(daysFont());
        painter.setPen(NotesTrashView::daysLeftColor(left).resolved(dark));
        // The text box runs from the row's left padding to the capsule's left edge and has the
        // capsule's height, which lines the two up vertically.
        painter.drawText(QRectF(row.rect.left() + kPadding, row.restoreRect.top(), row.restoreRect.left() - kPadding,
                                row.restoreRect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, NotesTrashView::daysLeftText(left));

        // The same numbering as in targetAt: even for restore, odd for delete.
        const bool hoverRestore = hoveredTarget() == i * 2;
        const bool hoverDelete = hoveredTarget() == i * 2 + 1;
        const QColor accent = Theme::accent().resolved(dark);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, hoverRestore ? 0.2 : 0.12));
        painter.drawRoundedRect(row.restoreRect, row.restoreRect.height() / 2, row.restoreRect.height() / 2);
        painter.setPen(accent);
        const QString glyph = Symbols::text(u"arrow.uturn.backward");
        const qreal glyphWidth = QFontMetricsF(restoreSymbolFont()).horizontalAdvance(glyph);
        // Takes off the side padding counted in restoreCapsuleSize; the glyph and the word then
        // fill what is left, with the gap of 5 between them.
        const QRectF inner = row.restoreRect.adjusted(12, 0, -12, 0);
        painter.setFont(restoreSymbolFont());
        painter.drawText(QRectF(inner.left(), inner.top(), glyphWidth, inner.height()), Qt::AlignCenter, glyph);
        painter.setFont(restoreFont());
        painter.drawText(inner.adjusted(glyphWidth + 5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Restore"));

        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Theme::danger(), hoverDelete ? 0.18 : 0.1));
        painter.drawEllipse(row.deleteRect);
        painter.setPen(Theme::danger());
        painter.setFont(Fonts::symbol(12));
        painter.drawText(row.deleteRect, Qt::AlignCenter, Symbols::text(u"trash"));
    }
}

// Packs row and part into one number, twice the index plus 0 for restore or 1 for delete: in row 3
// they are 6 and 7. The rest of a row is no target, so clicking its text does nothing.
qint64 NotesTrashList::targetAt(QPointF point) const
{
    const auto [index, part] = partAt(point);
    return part == Part::none ? kNoTarget : index * 2 + (part == Part::restore ? 0 : 1);
}

// Undoes the packing of targetAt: 7 / 2 gives row 3, and the remainder 1 means delete. The target
// must come from the present list, as the index is not checked here.
void NotesTrashList::clickTarget(qint64 target)
{
    // Copied for the same reason as in doPaintedItemAction: the slots may replace the rows during
    // the emit.
    const Note note = rows().at(target / 2).note;
    if (target % 2 == 0)
        Q_EMIT restoreClicked(note);
    else
        Q_EMIT deleteForeverClicked(note);
}

// The delete circle is not a widget and cannot have a tooltip of its own, so the point decides.
// Elsewhere an open tip is hidden, and returning true keeps the default handling from running as
// well.
bool NotesTrashList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (partAt(help->pos()).second == Part::deleteForever)
            QToolTip::showText(help->globalPos(), QStringLiteral("Delete forever"), this);
        else
            QToolTip::hideText();
        return true;
    }
    return HitTargetWidget::event(event);
}

NotesTrashView::NotesTrashView(NoteStore& store, const Clock& clock, Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_clock(clock)
    , m_appearance(&appearance)
    , m_trashed(new NoteLiveQuery(store, {NoteTrashFilter::Trashed, {}, NoteSortOrder::Updated}, this))
{
    // The child widgets are built first, and the first refresh comes last because it touches the
    // button, the scroll area, the empty state and the list.
    setObjectName(QStringLiteral("notesTrash"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* title = new AdaptiveLabel(QStringLiteral("Trash"), Fonts::text(22, QFont::Bold), Theme::ink(), this);
    title->setAppearance(&appearance);
    m_emptyButton = new NotesCapsuleButton(QStringLiteral("Empty Trash"), NotesCapsuleButton::Kind::danger, appearance, this);
    m_emptyButton->setObjectName(QStringLiteral("emptyTrashButton"));
    m_doneButton = new NotesCapsuleButton(QStringLiteral("Done"), NotesCapsuleButton::Kind::done, appearance, this);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    connect(m_emptyButton, &QAbstractButton::clicked, this, &NotesTrashView::confirmEmptyTrash);
    connect(m_doneButton, &QAbstractButton::clicked, this, &NotesTrashView::closeRequested);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 12);
    header->setSpacing(8);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_emptyButton);
    header->addWidget(m_doneButton);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 4, 16, 20);
    column->setSpacing(12);
    auto* retention = new AdaptiveLabel(QStringLiteral("Notes in Trash are deleted forever after %1 days.").arg(Note::kTrashDays),
                                        Fonts::text(12.5), Theme::inkTertiary(), content);
    retention->setAppearance(&appearance);
    retention->setWordWrap(true);
    m_retention = retention;
    m_list = new NotesTrashList(clock, appearance, content);
    column->addWidget(m_retention);
    column->addWidget(m_list);
    column->addStretch(1);
    connect(m_list, &NotesTrashList::restoreClicked, this, &NotesTrashView::restore);
    connect(m_list, &NotesTrashList::deleteForeverClicked, this, &NotesTrashView::deleteForever);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("trashScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on; the sheet's gradient shows through
    // Scrolling changes which rows paintedItemKeys returns, so assistive technologies have to be
    // told. With the list as the context object, the connection ends when the list is destroyed.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_list,
            [list = m_list] { PaintedItems::notifyItemsChanged(list); });
    // The viewport is a widget of its own with its own background, which would otherwise cover the
    // sheet's gradient.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);

    m_emptyState = new QWidget(this);
    m_emptyState->setObjectName(QStringLiteral("trashEmptyState"));
    auto* emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    auto* emptySymbol = new SymbolButton(QStringLiteral("trash"), 26, Theme::inkTertiary(), m_emptyState);
    emptySymbol->setAppearance(&appearance);
    // The symbol is a button used purely as a picture here, so it is closed to both mouse and
    // keyboard.
    emptySymbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptySymbol->setFocusPolicy(Qt::NoFocus);
    auto* emptyText = new AdaptiveLabel(QStringLiteral("Trash is empty"), Fonts::text(15, QFont::DemiBold),
                                        Theme::inkSecondary(), m_emptyState);
    emptyText->setAppearance(&appearance);
    emptyLayout->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    // The scroll area and the empty state have the same stretch, and refresh shows exactly one of
    // them, so that one takes all the space below the header.
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_emptyState, 1);

    connect(m_trashed, &NoteLiveQuery::changed, this, &NotesTrashView::refresh);
    connect(&appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

QList<Note> NotesTrashView::trashedNotes() const
{
    return m_trashed->notes();
}

// Zero and negative counts share one wording, so a note that is past its time but still listed
// never shows a negative number.
QString NotesTrashView::daysLeftText(int days)
{
    if (days <= 0)
        return QStringLiteral("Deleting soon");
    if (days == 1)
        return QStringLiteral("1 day left");
    return QStringLiteral("%1 days left").arg(days);
}

// Turns to the danger colour from 5 days down; 6 is still the quiet one. The pair holds the same
// colour twice because danger does not differ between light and dark.
AdaptiveColor NotesTrashView::daysLeftColor(int days)
{
    return days < 6 ? AdaptiveColor{Theme::danger(), Theme::danger()} : Theme::inkTertiary();
}

// Adds the plural ending for every count but one: "1 note", "3 notes".
QString NotesTrashView::emptyConfirmationMessage(int count)
{
    return QStringLiteral("This permanently deletes %1 note%2. This cannot be undone.")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

// Makes the view match the query: notes bring the list and the Empty Trash button, none brings the
// empty state. The list is set even when empty, so no old rows stay behind while it is hidden.
void NotesTrashView::refresh()
{
    const QList<Note>& notes = m_trashed->notes();
    const bool empty = notes.isEmpty();
    m_emptyButton->setVisible(!empty);
    m_scroll->setVisible(!empty);
    m_emptyState->setVisible(empty);
    m_list->setNotes(notes);
}

// Takes a note out of the trash by clearing its deletion time. The row is not removed here; it
// goes when the query reports the change.
void NotesTrashView::restore(const Note& note)
{
    if (!m_store)
        return;
    // The note is read again from the store, because the one passed in is the list's copy and
    // saving that could overwrite newer content. A note that no longer exists is left alone and
    // not created anew.
    std::optional<Note> current = m_store->note(note.recordId());
    if (!current)
        return;
    current->deletedAt.reset();
    m_store->save(*current);
}

void NotesTrashView::deleteForever(const Note& note)
{
    if (m_store)
        m_store->remove(note);
}

void NotesTrashView::emptyTrash()
{
    if (!m_store)
        return;
    // The list as it stands when the user confirmed.
    const QList<Note> notes = m_trashed->notes();
    // The loop runs over its own list, so it still reaches every note if the query updates its
    // results while notes are being removed.
    for (const Note& note : notes)
        m_store->remove(note);
}

// Asks before emptying the trash. While an alert is already up, another click does nothing, so two
// cannot stack.
void NotesTrashView::confirmEmptyTrash()
{
    if (m_confirmation)
        return;
    // The answer comes after this method has returned, and the view may be gone by then; the
    // guarded pointer turns null in that case, where a captured this would dangle.
    QPointer<NotesTrashView> self(this);
    m_confirmation = showAlert(
        this, QStringLiteral("Empty Trash?"), emptyConfirmationMessage(int(m_trashed->count())),
        {{QStringLiteral("Cancel"), AlertAction::Role::cancel},
         {QStringLiteral("Delete All Forever"), AlertAction::Role::destructive}},
        [self](int choice) {
            // Choices are counted from 0 in the order of the actions above, so 1 is the
            // destructive one. Reordering the buttons means changing this number too.
            if (self && choice == 1)
                self->emptyTrash();
        },
        m_appearance);
}

void NotesTrashView::paintEvent(QPaintEvent*)
{
    const bool dark = m_appearance && m_appearance->isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kSheetCornerRadius, kSheetCornerRadius);
    // Only the rounded shape is filled; as the widget is translucent, the corners outside it stay
    // clear.
    painter.fillPath(shape, Theme::backgroundGradient().resolved(QRectF(rect()), dark));
    painter.setPen(QPen(Theme::hairline().resolved(dark), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSheetCornerRadius, kSheetCornerRadius);
}

} // namespace zelm
