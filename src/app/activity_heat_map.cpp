/*
 * Draws the activity grid as one widget and makes its squares behave like separate items for the
 * mouse, the keyboard and assistive tools. A cell is known everywhere by its index, week * 7 +
 * day, which cellRect and cellAt translate to and from pixels. setWordsByDay replaces the grid and
 * may fade from the old levels to the new. Other readers go through grid(), which first rebuilds
 * the cells if the date has changed, so code that then uses m_grid directly depends on that
 * earlier call. Clicks, keys and accessible presses all end in activateCell, which emits
 * daySelected.
 */
#include "app/activity_heat_map.h"

#include "app/home_colors.h"
#include "desktop/theme.h"
#include "platform/clock/clock.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/spring_animation.h"

#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <numeric>

namespace zelm {

namespace {

constexpr qreal kPitch = ActivityHeatMap::kCellSize + ActivityHeatMap::kSpacing;

} // namespace

ActivityHeatMap::ActivityHeatMap(const Clock& clock, Appearance& appearance, QWidget* parent)
    : HitTargetWidget(parent)
    , m_clock(clock)
    , m_appearance(&appearance)
    , m_fade(new SpringAnimation(1, Spring{0.6, 1.0}, this))
{
    PaintedItems::install();
    setAccessibleName(QStringLiteral("Activity"));

    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // No counts are known yet, but a full grid of empty days gives sizeHint its final size from
    // the start.
    m_grid = ActivityGrid::make(m_clock.now().toLocalTime().date(), m_wordsByDay);
    connect(&appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    connect(m_fade, &SpringAnimation::valueChanged, this, [this] { update(); });
    // With the old levels gone, paintEvent stops mixing colours.
    connect(m_fade, &SpringAnimation::finished, this, [this] { m_fadeFrom.clear(); });
}

ActivityHeatMap::~ActivityHeatMap() = default;

void ActivityHeatMap::setWordsByDay(const QMap<QString, qint64>& wordsByDay, bool animated)
{
    // Read again each time Home shows: the same days on the same date change nothing, and
    // neither lay the grid out again nor fade it.
    const QDate today = m_clock.now().toLocalTime().date();
    if (!m_grid.days.empty() && today == m_grid.today && wordsByDay == m_wordsByDay)
        return;
    // The old levels must be copied before m_grid is replaced below; they are the starting colours
    // of the fade.
    std::vector<ActivityLevel> before;
    before.reserve(m_grid.days.size());
    for (const ActivityDay& day : m_grid.days)
        before.push_back(day.level);
    const QDate shownToday = m_grid.today;

    m_wordsByDay = wordsByDay;
    m_grid = ActivityGrid::make(today, m_wordsByDay);

    // Levels are paired by index, so the fade needs the same date and number of cells; otherwise
    // an index could stand for another day.
    if (animated && Animations::enabled() && shownToday == m_grid.today && before.size() == m_grid.days.size()) {
        // Start from what is on screen, mid-fade included.
        if (!m_fadeFrom.empty() && m_fade->isRunning()) {
            // Levels cannot be mixed, so a running fade is rounded to its nearer end: before the
            // halfway point a cell restarts from its old level, after it from the level it was
            // heading for.
            for (std::size_t i = 0; i < before.size(); ++i)
                before[i] = m_fade->value() < 0.5 ? m_fadeFrom[i] : before[i];
        }
        m_fadeFrom = std::move(before);
        m_fade->setValue(0);
        m_fade->setTarget(1);
    } else {
        m_fadeFrom.clear();
        m_fade->setValue(1);
    }
    // The cells' accessible names contain the counts, so assistive tools are told when these
    // change.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

const ActivityGrid& ActivityHeatMap::grid() const
{
    refreshToday();
    return m_grid;
}

// Rebuilding replaces the `days` vector: a reference to the grid stays good, but one to a single
// ActivityDay does not survive a change of date.
void ActivityHeatMap::refreshToday() const
{
    const QDate today = m_clock.now().toLocalTime().date();
    if (today != m_grid.today)
        m_grid = ActivityGrid::make(today, m_wordsByDay);
}

QSize ActivityHeatMap::gridSize(int weeks)
{
    // n cells have n - 1 gaps between them. Rounding up and adding the inset on both sides keeps
    // the last cell whole.
    const auto extent = [](int n) {
        return qCeil(n * ActivityHeatMap::kCellSize + (n - 1) * ActivityHeatMap::kSpacing) + 2 * kInset;
    };
    return QSize(extent(std::max(weeks, 1)), extent(ActivityGrid::kDaysPerWeek));
}

QSize ActivityHeatMap::sizeHint() const
{
    return gridSize(m_grid.weeks);
}

QRectF ActivityHeatMap::cellRect(int index) const
{
    if (index < 0)
        return {};
    // Index 16 is column 16 / 7 = 2 and row 16 % 7 = 2. Only negative indexes are refused here;
    // callers check the upper end.
    return QRectF(kInset + (index / ActivityGrid::kDaysPerWeek) * kPitch,
                  kInset + (index % ActivityGrid::kDaysPerWeek) * kPitch, kCellSize, kCellSize);
}

int ActivityHeatMap::cellAt(QPointF point) const
{
    point -= QPointF(kInset, kInset);
    // Tested before the conversion to int, which rounds towards zero and would put a point just
    // outside the edge in column or row 0.
    if (point.x() < 0 || point.y() < 0)
        return -1;
    const int week = int(point.x() / kPitch);
    const int day = int(point.y() / kPitch);
    if (week >= grid().weeks || day >= ActivityGrid::kDaysPerWeek)
        return -1;
    // The gaps between squares belong to no day.
    if (point.x() - week * kPitch > kCellSize || point.y() - day * kPitch > kCellSize)
        return -1;
    return m_grid.indexOf(week, day);
}

bool ActivityHeatMap::isEnabledCell(int index) const
{
    // The order matters: grid() may rebuild the days, and the bounds check must pass before the
    // element is read.
    return index >= 0 && index < int(grid().days.size()) && !m_grid.days[std::size_t(index)].future;
}

void ActivityHeatMap::activateCell(int index)
{
    if (!isEnabledCell(index))
        return;
    Q_EMIT daySelected(m_grid.days[std::size_t(index)].date);
}

// Cells are drawn from the origin, so the caller translates by the inset first. Without `from`,
// with a `from` of another size, or once progress reaches 1, the levels are painted unmixed. An
// index of -1 for `hovered` or `focused` draws no ring.
void ActivityHeatMap::paint(QPainter& painter, const ActivityGrid& grid, bool dark, const std::vector<ActivityLevel>* from,
                            qreal progress, int hovered, int focused)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool fading = from && from->size() == grid.days.size() && progress < 1;
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, kCellSize, kCellSize), kCornerRadius, kCornerRadius);
    // Few distinct tints: one brush per level unless a fade mixes them.
    QColor levelColors[6];
    // The enum value is the array index: a new ActivityLevel needs a larger array and a larger
    // bound here.
    for (int level = 0; level < 6; ++level)
        levelColors[level] = activityColor(ActivityLevel(level), dark);
    for (std::size_t i = 0; i < grid.days.size(); ++i) {
        const ActivityLevel level = grid.days[i].level;
        QColor color = levelColors[int(level)];
        if (fading && (*from)[i] != level)
            color = mixColors(levelColors[int((*from)[i])], color, std::clamp(progress, 0.0, 1.0));
        // Clear cells, such as future days outside a fade, need no fill.
        if (color.alpha() == 0)
            continue;
        const int index = int(i);
        // One path serves all the squares. The translation is undone after each fill; if the two
        // did not match, the offset would add up from cell to cell.
        painter.translate((index / ActivityGrid::kDaysPerWeek) * kPitch, (index % ActivityGrid::kDaysPerWeek) * kPitch);
        painter.fillPath(square, color);
        painter.translate(-(index / ActivityGrid::kDaysPerWeek) * kPitch, -(index % ActivityGrid::kDaysPerWeek) * kPitch);
    }
    const auto ring = [&painter](int index, const QColor& color, qreal width, qreal outset) {
        const QRectF cell((index / ActivityGrid::kDaysPerWeek) * kPitch, (index % ActivityGrid::kDaysPerWeek) * kPitch,
                          kCellSize, kCellSize);
        // A pen is centred on its outline, so half its width is taken off to put the outer edge
        // exactly `outset` beyond the cell. The focus ring (1.5, 1.5) has its outline 0.75 outside
        // and covers 0 to 1.5; the hover ring (1.2, 0) stays within the square.
        const QRectF r = cell.adjusted(-outset + width / 2, -outset + width / 2, outset - width / 2, outset - width / 2);
        painter.setPen(QPen(color, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r, kCornerRadius + outset - width / 2, kCornerRadius + outset - width / 2);
    };
    if (hovered >= 0 && hovered < int(grid.days.size())) {
        QColor color = HomeColors::ink().resolved(dark);
        color.setAlphaF(0.45f);
        ring(hovered, color, 1.2, 0);
    }
    if (focused >= 0 && focused < int(grid.days.size()))
        ring(focused, Theme::accent().resolved(dark), 1.5, 1.5);
    painter.restore();
}

void ActivityHeatMap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = m_appearance && m_appearance->isDark();
    // Taken before the fade is checked, since this call may rebuild the cells whose number is
    // compared.
    const ActivityGrid& current = grid();
    const bool fading = !m_fadeFrom.empty() && m_fadeFrom.size() == current.days.size();
    painter.translate(kInset, kInset);
    paint(painter, current, dark, fading ? &m_fadeFrom : nullptr, m_fade->value(), int(hoveredTarget()),
          hasFocus() && m_showFocus ? m_focused : -1);
}

qint64 ActivityHeatMap::targetAt(QPointF point) const
{
    const int index = cellAt(point);
    // Gaps and future days are no target, so they neither light up nor take a click.
    return isEnabledCell(index) ? index : kNoTarget;
}

void ActivityHeatMap::clickTarget(qint64 index)
{
    // Set directly rather than through setFocused: arrow keys continue from the clicked day, but
    // no focus signal is sent.
    m_focused = int(index);
    activateCell(int(index));
}

void ActivityHeatMap::hoverChanged(qint64 previous, qint64 current)
{
    for (const qint64 index : {previous, current}) {
        // The margin takes in the antialiased edge of the ring; repainting both cells clears the
        // old ring and draws the new one.
        if (index >= 0)
            update(cellRect(int(index)).adjusted(-2, -2, 2, 2).toAlignedRect());
    }
}

void ActivityHeatMap::setFocused(int index)
{
    // A future or unknown cell leaves the focus where it was, and the same cell again sends no
    // second notice.
    if (!isEnabledCell(index) || index == m_focused)
        return;
    // The focus ring reaches 1.5 beyond the cell, so the repainted area is wider than for
    // hovering.
    if (m_focused >= 0)
        update(cellRect(m_focused).adjusted(-3, -3, 3, 3).toAlignedRect());
    m_focused = index;
    update(cellRect(m_focused).adjusted(-3, -3, 3, 3).toAlignedRect());
    Q_EMIT focusedCellChanged(cellRect(m_focused).toAlignedRect());
    PaintedItems::notifyFocus(this, m_focused);
}

QList<qint64> ActivityHeatMap::paintedItemKeys() const
{
    // The keys are the cell indexes from 0 on, future days included; those are reported as
    // disabled instead of being left out.
    QList<qint64> keys(qsizetype(grid().days.size()));
    std::iota(keys.begin(), keys.end(), 0);
    return keys;
}

bool ActivityHeatMap::hasPaintedItem(qint64 index) const
{
    return index >= 0 && index < qint64(grid().days.size());
}

QString ActivityHeatMap::paintedItemName(qint64 index) const
{
    if (!hasPaintedItem(index))
        return {};
    const ActivityDay& day = m_grid.days[std::size_t(index)];
    return activityAccessibilityLabel(day.date, day.count);
}

QRectF ActivityHeatMap::paintedItemRect(qint64 index) const
{
    return cellRect(int(index));
}

QAccessible::State ActivityHeatMap::paintedItemState(qint64 index) const
{
    QAccessible::State state;
    const bool enabled = isEnabledCell(int(index));
    state.disabled = !enabled;
    state.focusable = enabled;
    return state;
}

QStringList ActivityHeatMap::paintedItemActions(qint64 index) const
{
    if (!isEnabledCell(int(index)))
        return {};
    return {QAccessibleActionInterface::pressAction()};
}

void ActivityHeatMap::doPaintedItemAction(qint64 index, const QString& action)
{
    // Other action names are ignored, and activateCell itself refuses future days.
    if (action == QAccessibleActionInterface::pressAction())
        activateCell(int(index));
}

std::optional<qint64> ActivityHeatMap::paintedItemAt(QPointF point) const
{
    // Unlike targetAt, this finds future days too, so assistive tools can name them.
    const int index = cellAt(point);
    return index >= 0 ? std::optional<qint64>(index) : std::nullopt;
}

std::optional<qint64> ActivityHeatMap::focusedPaintedItem() const
{
    return m_focused >= 0 ? std::optional<qint64>(m_focused) : std::nullopt;
}

void ActivityHeatMap::mousePressEvent(QMouseEvent* event)
{
    // Working with the mouse hides the focus ring until a navigation key or Tab brings it back.
    m_showFocus = false;
    HitTargetWidget::mousePressEvent(event);
}

void ActivityHeatMap::keyPressEvent(QKeyEvent* event)
{
    const ActivityGrid& current = grid();
    // With no usable cell yet, navigation starts from today.
    if (!isEnabledCell(m_focused))
        m_focused = current.indexOf(current.today);
    int target = m_focused;
    switch (event->key()) {
    // A column is a week, so left and right move seven days. Up and down move one day and run on
    // across columns: up from a Sunday, index 14, is the Saturday before, index 13.
    case Qt::Key_Left:
        target -= ActivityGrid::kDaysPerWeek;
        break;
    case Qt::Key_Right:
        target += ActivityGrid::kDaysPerWeek;
        break;
    case Qt::Key_Up:
        target -= 1;
        break;
    case Qt::Key_Down:
        target += 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = current.indexOf(current.today);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activateCell(m_focused);
        return;
    default:
        // Keys without a meaning here go to the base class, so its own handling still applies.
        HitTargetWidget::keyPressEvent(event);
        return;
    }
    m_showFocus = true;
    // Past the last day the keys stop at today.
    const int last = current.indexOf(current.today);
    // If today is a Thursday in the last of 53 weeks, its index is 52 * 7 + 4 = 368. Right from
    // 365 aims at 372 and lands on 368.
    setFocused(std::clamp(target, 0, last));
    // setFocused returns early when the cell does not change, for instance at either end, yet the
    // ring may only now have become visible.
    update();
}

void ActivityHeatMap::focusInEvent(QFocusEvent* event)
{
    const ActivityGrid& current = grid();
    if (!isEnabledCell(m_focused))
        m_focused = current.indexOf(current.today);
    // The ring and the signal are for focus that arrives by Tab or Shift+Tab; focus gained by a
    // click shows neither.
    m_showFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (m_showFocus)
        Q_EMIT focusedCellChanged(cellRect(m_focused).toAlignedRect());
    update();
}

void ActivityHeatMap::focusOutEvent(QFocusEvent*)
{
    // The ring is painted only while the widget has focus, so a repaint removes it. The cell is
    // remembered for the next time.
    update();
}

} // namespace zelm
