#pragma once

#include "ui/color.h"
#include "ui/shaped_line.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace zelm {

class Appearance;
class PixelText;

// One tab of the sidebar: its symbol and label. The highlight and its shadow are drawn by the
// sidebar underneath, since the shadow spills past the row.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(const QString& symbolName, const QString& label, Appearance* appearance, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);

    // 0..1 as the selection and hover highlights fade in, for drawing.
    qreal selectedProgress() const { return m_selectedProgress; }
    qreal hoveredProgress() const { return m_hoveredProgress; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The pointer entered or left the row.
    void hoverEntered();
    void hoverLeft();
    void highlightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animate(QVariantAnimation& animation, qreal& progress, bool on, int durationMs);

    QString m_symbol;
    QString m_label;
    // Shaped once: every switch repaints the sidebar. The label in each weight (unselected,
    // selected), as a switch changes two rows' weights.
    ShapedLine m_shapedSymbol;
    ShapedLine m_shapedLabel[2];
    QPointer<Appearance> m_appearance;
    bool m_selected = false;
    bool m_hovered = false;
    qreal m_selectedProgress = 0;
    qreal m_hoveredProgress = 0;
    QVariantAnimation m_selectedAnimation;
    QVariantAnimation m_hoveredAnimation;
};

// The window's left column: the pixel title, then one row per tab on a warm gradient with a
// hairline along its trailing edge.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 216;

    explicit Sidebar(Appearance* appearance, QWidget* parent = nullptr);

    // Rows in the order added; row i stands for tab i.
    SidebarRow* addRow(const QString& symbolName, const QString& label);
    const QList<SidebarRow*>& rows() const { return m_rows; }
    PixelText* title() const { return m_title; }

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    // The row under the pointer, -1 for none.
    int hoveredIndex() const { return m_hovered; }

    // The gradient behind the rows, per appearance.
    static AdaptiveColor gradientTop();
    static AdaptiveColor gradientBottom();

Q_SIGNALS:
    void rowClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The gradient drawn once per size and appearance.
    void ensureBackground(bool dark, qreal dpr);
    void paintBand(QPainter& p, const QRect& band, bool dark, qreal dpr);

    QPointer<Appearance> m_appearance;
    QImage m_background;
    bool m_backgroundDark = false;
    PixelText* m_title = nullptr;
    QList<SidebarRow*> m_rows;
    int m_selected = -1;
    int m_hovered = -1;
};

} // namespace zelm
