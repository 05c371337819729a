#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace zelm {

class Appearance;

// The rounded card that groups content on the screens: the content, padded, on a card-coloured
// rounded rectangle with an inner hairline and a soft drop shadow.
//
// A widget cannot paint outside its own rectangle, so the widget keeps shadowMargins() around the
// card for the shadow to spread into; cardRect() is exactly the padded content.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 20;
    static constexpr qreal kShadowRadius = 18;
    static constexpr qreal kShadowOffsetY = 8;
    static constexpr qreal kShadowOpacity = 0.1;

    explicit GlassCard(QWidget* content = nullptr, int padding = 16, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // The card takes ownership; the previous content is deleted.
    void setContent(QWidget* content);
    int padding() const { return m_padding; }
    void setPadding(int padding);
    // Appearance::shared() unless set.
    void setAppearance(Appearance* appearance);

    QRect cardRect() const;
    static QMargins shadowMargins();

    // The card shape alone (shadow, fill, hairline) for `cardRect`; the shadow spreads past it.
    // Screens with larger cards pass their own corner radius; one past half the shorter side
    // gives a capsule.
    static void paint(QPainter& painter, const QRectF& cardRect, bool dark, qreal cornerRadius = kCornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateMargins();
    // Draws a kept card image at `origin`; `card` is where the card lies in it.
    static void drawKept(QPainter& painter, const QPointF& origin, const QImage& image, const QRectF& card,
                         qreal cornerRadius, const QColor& fill);

    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    QPointer<Appearance> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
    int m_padding;
};

} // namespace zelm
