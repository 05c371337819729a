#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QVariantAnimation;
class QWidget;

namespace zelm {

class Appearance;

// Lays a soft rounded highlight behind a row while the pointer is over it, fading in and out. It
// only watches and paints: the row keeps its size, layout and hit area.
class HoverRowHighlight : public QObject {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 10;
    static constexpr int kInsetH = 8;
    static constexpr int kInsetV = 2;
    static constexpr int kFadeMs = 130;

    // Watches `row` and lives as long as it does.
    explicit HoverRowHighlight(QWidget* row);
    static HoverRowHighlight* apply(QWidget* row) { return new HoverRowHighlight(row); }

    bool isHovered() const { return m_hovered; }
    // How far the highlight has faded in, from 0 to 1.
    qreal visibility() const { return m_visibility; }
    // The highlight's shape in the row's coordinates.
    QRect highlightRect() const;
    // Appearance::shared() unless set.
    void setAppearance(Appearance* appearance);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(bool hovered);
    void paint();

    QPointer<QWidget> m_row;
    QVariantAnimation* m_fade;
    QPointer<Appearance> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
    bool m_hovered = false;
    qreal m_visibility = 0;
};

} // namespace zelm
