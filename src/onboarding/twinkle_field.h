#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QPointF>
#include <QPointer>

#include <optional>

class QPainter;

namespace zelm {

class Animator;
class Clock;

// A few four-pointed stars that flash on and off while slowly circling the centre. Every star is
// a pure function of its index and the time, so nothing is kept between frames and the field can
// be drawn at any moment.
class TwinkleField : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr int kFramesPerSecond = 30;

    struct Star {
        QPointF centre;
        double arm = 0;     // the longest arm, in points
        double opacity = 0; // of the star's colour
        QColor color;
    };

    TwinkleField(int count, QSizeF size, Animator& animator, const Clock& clock, QGraphicsItem* parent = nullptr);
    ~TwinkleField() override;

    int count() const { return m_count; }

    // fract(sin(127.1 i + 311.7 k) × 43758.5453): channel k of star i. Pure.
    static double hash(int index, int channel);
    // Star `index` at `time` (seconds since 2001-01-01 UTC) in a field of `size`, or nothing while
    // it is dark (its twinkle at or below 0.05). Pure.
    static std::optional<Star> star(int index, double time, QSizeF size);
    static void draw(QPainter& painter, double time, QSizeF size, int count);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void updateTicking();

    int m_count;
    QSizeF m_size;
    QPointer<Animator> m_animator;
    const Clock* m_clock;
    QMetaObject::Connection m_frame;
    double m_lastTime = 0;
};

} // namespace zelm
