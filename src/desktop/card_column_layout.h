#pragma once

#include <QLayout>
#include <QList>

namespace zelm {

// The centred column of a screen: its items stacked top to bottom, `spacing` apart, in a column
// at most `maxWidth` wide (the horizontal padding included) that is centred in the layout's width.
//
// Cards (GlassCard) and search fields keep margins around their shape for the shadow to spread
// into; the column spaces and aligns the card shapes themselves, so a card's shadow reaches over
// its neighbours' margins as it would on a single canvas.
class CardColumnLayout : public QLayout {
    Q_OBJECT
public:
    explicit CardColumnLayout(QWidget* parent = nullptr);
    ~CardColumnLayout() override;

    void setMaxColumnWidth(int width);
    int maxColumnWidth() const { return m_maxWidth; }
    // Padding inside the column: left and right, above the first item and below the last.
    void setPadding(int horizontal, int top, int bottom);
    void setSpacing(int spacing) override;
    int spacing() const override { return m_spacing; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    // Inserts `widget` at `index` (appends for an index out of range).
    void insertWidget(int index, QWidget* widget);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

    // The margins of an item's widget that lie outside its visible shape.
    static QMargins visualMargins(const QLayoutItem* item);

private:
    // Lays the items out in `rect`; returns the height used. Moves widgets only when `apply`.
    int layout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_maxWidth = 600;
    int m_spacing = 16;
    int m_paddingH = 16;
    int m_paddingTop = 8;
    int m_paddingBottom = 0;
};

} // namespace zelm
