#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <array>

class QPainter;

namespace zelm {

// The full-window background of the onboarding: a vertical gradient with three large, soft warm
// glows that drift with the progress through the steps. The gradient and the blurred glows are
// rendered once per size and appearance; a frame only places them, and a frame at an unchanged
// progress only copies the finished picture.
class OnboardingBackdrop {
public:
    struct Glow {
        QPointF offset;   // of the glow's frame from the top-leading corner
        double frameWidth = 0;
        double blurRadius = 0;
    };
    struct Circle {
        QPointF centre;
        double radius = 0;
    };

    // The three glows, lowest first, for a backdrop `width` wide at `progress`. Pure.
    static std::array<Glow, 3> glows(double width, double progress);
    // Where each glow's circle lies before its blur: the largest circle of its frame (the frame's
    // width by the backdrop's height), moved by its offset. Pure.
    static std::array<Circle, 3> glowCircles(QSizeF size, double progress);
    // Top, middle and bottom of the gradient.
    static std::array<QColor, 3> gradientStops(bool dark);
    // Glow `index`'s colour with its opacity.
    static QColor glowColor(int index, bool dark);

    // The backdrop of `size` at `progress` into `target` (the part of it that needs drawing).
    void paint(QPainter& painter, const QRectF& target, QSizeF size, double progress, bool dark);

private:
    void prepare(QSizeF size, double dpr, bool dark);

    QSize m_pixelSize;
    double m_dpr = 0;
    bool m_dark = false;
    bool m_prepared = false;
    QImage m_gradient;
    std::array<QImage, 3> m_glowImages;
    std::array<double, 3> m_glowMargins{}; // in logical points
    QImage m_composed;
    double m_composedProgress = -1;
};

} // namespace zelm
