#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QRegion>
#include <QWidget>

namespace zelm {

class Clock;
class FrameTicker;

// The five tints of the orb. Callers pass their own (warm tones, despite the names).
struct OrbColors {
    QColor softBlue; // halo 1, base sphere, blob D, lower glow, rim end, shadow
    QColor lavender; // halo 2, blobs B and E
    QColor blush;    // halo 3, blob C
    QColor cream;    // centre of the base sphere
    QColor deepBlue; // rim shading
    bool operator==(const OrbColors&) const = default;

    // The one warm palette every orb of the application is shown with.
    static OrbColors warm();
};

// The animated listening orb: a glassy sphere of drifting blobs with three blurred halo blobs,
// breathing on its own and swelling with the voice. Every frame is a pure function of the time,
// the frame, the level and the colours, so orbs on different screens move in step. Blurred
// layers are rendered once per size, scale and colours and reused by every frame; the halos and
// the shadow are composed at a coarser resolution and scaled up once.
class ZelmSiriOrb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFramesPerSecond = 60;
    static constexpr double kLevelEaseSeconds = 0.1;

    explicit ZelmSiriOrb(const OrbColors& colors, QWidget* parent = nullptr);

    float audioLevel() const { return m_level; }
    // The level eases out to the new value over 0.1 s (at once with animations off).
    void setAudioLevel(float level);
    OrbColors colors() const { return m_colors; }
    void setColors(const OrbColors& colors);
    void setClock(Clock* clock);
    // The square the orb stands in, in widget coordinates; the whole widget when empty. A widget
    // larger than this square leaves room for the swelling sphere and the halos around it.
    QRectF orbRect() const { return m_orbRect; }
    void setOrbRect(const QRectF& rect);
    bool isAnimating() const;
    // The level the next frame draws with, part way through its ease.
    double displayedLevel() const;

    static double clampedLevel(double level);
    // The sphere's scale: 1 + 0.03 sin(1.6 t) + 0.3 L.
    static double pulse(double time, double level);
    // One frame centred in `frame`, its side the smaller of width and height. The halo blobs
    // reach beyond that square; the sphere stays inside its circle. Nothing for a side of zero.
    static void paint(QPainter& painter, const QRectF& frame, double time, double level, const OrbColors& colors);
    // The whole pixels that paint() may change for that frame at `dpr`: at rest, the halos leave
    // much of the room around the sphere untouched from frame to frame.
    static QRegion paintedRegion(const QRectF& frame, double time, double level, const OrbColors& colors, double dpr);
    // The widget draws its frame in its contents rectangle: contents margins leave the halos
    // room to spread without being cut at the widget's edges.

    QSize sizeHint() const override { return QSize(150, 150); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrbColors m_colors;
    QRectF m_orbRect;
    float m_level = 0;
    double m_easeFrom = 0;
    QElapsedTimer m_ease;
    Clock* m_clock;
    FrameTicker* m_ticker;
};

} // namespace zelm
