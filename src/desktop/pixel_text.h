#pragma once

#include "ui/color.h"
#include "ui/frame_presenter.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace zelm {

class Appearance;
class Clock;
class FrameTicker;

// On and off dots, row 0 at the top, column 0 at the left; every row has the same length.
struct PixelGrid {
    std::vector<std::vector<bool>> dots;

    int rows() const { return int(dots.size()); }
    // The length of the first row, or 1 for an empty grid.
    int cols() const { return dots.empty() ? 1 : int(dots.front().size()); }
    bool isEmpty() const { return dots.empty(); }
    bool at(int row, int col) const { return dots[std::size_t(row)][std::size_t(col)]; }
    bool operator==(const PixelGrid&) const = default;
};

// The lit dots of a grid in reading order, with what never changes about each dot's shimmer:
// worked out once, so that a frame goes through the lit dots alone.
class PixelDots {
public:
    PixelDots() = default;
    explicit PixelDots(const PixelGrid& grid);

    int cols() const { return m_cols; }
    bool isEmpty() const { return m_dots.empty(); }

private:
    friend class PixelText;
    struct Dot {
        int row;
        int col;
        double rate;  // cycles per second at speed 1
        double phase; // where in its cycle the dot starts, 0 to 1
    };
    std::vector<Dot> m_dots;
    int m_cols = 1;
};

// How far a dot's colour fades at the low of its wave and how bright its white glint peaks.
struct PixelShimmer {
    double low = 0.33;
    double glint = 0.75;
};

// A short text drawn as a grid of small rounded squares, each shimmering on its own slow cycle
// with now and then a white glint. The text is rasterised once; frames only animate the dots.
class PixelText : public QWidget, public DirectlyPainted {
    Q_OBJECT
public:
    static constexpr int kFramesPerSecond = 30;

    PixelText(const QString& text, const AdaptiveColor& color, double speed = 1.0, QWidget* parent = nullptr);

    const PixelGrid& grid() const { return m_grid; }
    int rows() const { return m_grid.rows(); }
    int cols() const { return m_grid.cols(); }
    double speed() const { return m_speed; }
    AdaptiveColor color() const { return m_color; }
    void setColor(const AdaptiveColor& color);
    void setAppearance(Appearance* appearance);
    void setClock(Clock* clock);
    bool isAnimating() const;
    // What lies under the text, painted by the text itself before its dots (in its own
    // coordinates, within the rectangle given): the text then paints every pixel it covers, so
    // its frames repaint it alone instead of what it stands on. Nothing, the default, leaves the
    // text see-through.
    void setBackdrop(std::function<void(QPainter&, const QRect&)> backdrop);
    void paintFrame(QPainter& painter, const QRegion& region) override;

    // The text in a bold 12-pixel monospaced font, each line centred, lines 3 pixels apart, as a
    // grid of dots; the empty grid when nothing lights up.
    static PixelGrid rasterize(const QString& text);
    // Dots from an 8-bit grey bitmap: lit above 96, thin vertical strokes thickened to two dots
    // (never past the last column), then cropped to the lit dots. Pure.
    static PixelGrid gridFromGrey(const QImage& grey);

    // The part of `bounds` the grid fills: centred, keeping cols / rows.
    static QRectF fittedRect(const QRectF& bounds, const PixelGrid& grid);
    // One frame at `time` (seconds since 2001-01-01 UTC) into `rect`, whose width sets the cell.
    static void paint(QPainter& painter, const QRectF& rect, const PixelGrid& grid, const QColor& color, double speed,
                      double time, PixelShimmer shimmer = {});
    // The same from the grid's prepared dots, as every frame of a shown text draws.
    static void paint(QPainter& painter, const QRectF& rect, const PixelDots& dots, const QColor& color, double speed,
                      double time, PixelShimmer shimmer = {});
    // The opacity of the dot's colour and of its white glint at `time`.
    static std::pair<double, double> dotOpacity(int row, int col, double speed, double time, PixelShimmer shimmer = {});

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintContents(QPainter& painter, const QRect& rect);
    static void paintByHand(QPainter& painter, const QRectF& rect, const PixelDots& dots, const QImage& colored,
                            const QImage& white, double colorAlpha, double speed, double time, PixelShimmer shimmer);

    PixelGrid m_grid;
    PixelDots m_dots;
    AdaptiveColor m_color;
    double m_speed;
    QPointer<Appearance> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
    Clock* m_clock;
    FrameTicker* m_ticker;
    std::function<void(QPainter&, const QRect&)> m_backdrop;
};

} // namespace zelm
