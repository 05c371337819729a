#pragma once

#include "app/activity_grid.h"
#include "ui/hit_target_widget.h"
#include "ui/painted_items.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace zelm {

class Appearance;
class Clock;
class SpringAnimation;

// The days of the past year as one painted grid of small squares. Past and present days are
// buttons: a click, or Return and Space on the keyboard-focused day, emits daySelected; the
// arrows move between days. Each day is an accessible button named by
// activityAccessibilityLabel. Today is taken from the clock each time the grid is drawn, so a
// grid left open past midnight moves on by itself.
class ActivityHeatMap : public HitTargetWidget, public PaintedItems {
    Q_OBJECT
public:
    static constexpr qreal kCellSize = 13;
    static constexpr qreal kSpacing = 3.5;
    static constexpr qreal kCornerRadius = 3.5;
    // Clear space around the squares where the keyboard focus ring draws.
    static constexpr int kInset = 2;

    ActivityHeatMap(const Clock& clock, Appearance& appearance, QWidget* parent = nullptr);
    ~ActivityHeatMap() override;

    // The counts per day key; `animated` fades every changed day to its new tint.
    void setWordsByDay(const QMap<QString, qint64>& wordsByDay, bool animated);
    const ActivityGrid& grid() const;

    // The cell under a point, or -1.
    int cellAt(QPointF point) const;
    QRectF cellRect(int index) const;
    int hoveredCell() const { return int(hoveredTarget()); }
    int focusedCell() const { return m_focused; }
    // Does what a click on the cell does: selects its day unless it is in the future.
    void activateCell(int index);

    // One frame of the grid at its origin; `from` (may be null) holds the levels it fades out
    // of while `progress` runs from 0 to 1.
    static void paint(QPainter& painter, const ActivityGrid& grid, bool dark, const std::vector<ActivityLevel>* from,
                      qreal progress, int hovered, int focused);
    static QSize gridSize(int weeks);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QAccessible::Role paintedItemsRole() const override { return QAccessible::Table; }
    QList<qint64> paintedItemKeys() const override;
    bool hasPaintedItem(qint64 index) const override;
    QAccessible::Role paintedItemRole(qint64) const override { return QAccessible::Button; }
    QString paintedItemName(qint64 index) const override;
    QRectF paintedItemRect(qint64 index) const override;
    QAccessible::State paintedItemState(qint64 index) const override;
    QStringList paintedItemActions(qint64 index) const override;
    void doPaintedItemAction(qint64 index, const QString& action) override;
    std::optional<qint64> paintedItemAt(QPointF point) const override;
    std::optional<qint64> focusedPaintedItem() const override;

Q_SIGNALS:
    void daySelected(QDate date);
    // The keyboard moved to another day: scroll it into view.
    void focusedCellChanged(QRect rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The days up to today.
    qint64 targetAt(QPointF point) const override;
    void clickTarget(qint64 index) override;
    void hoverChanged(qint64 previous, qint64 current) override;

private:
    void refreshToday() const;
    void setFocused(int index);
    bool isEnabledCell(int index) const;

    const Clock& m_clock;
    QPointer<Appearance> m_appearance;
    QMap<QString, qint64> m_wordsByDay;
    mutable ActivityGrid m_grid;
    std::vector<ActivityLevel> m_fadeFrom;
    SpringAnimation* m_fade;
    int m_focused = -1;
    bool m_showFocus = false;
};

} // namespace zelm
