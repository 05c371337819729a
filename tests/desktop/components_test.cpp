/*
 * Tests the pixel text, the rotating status text, the orb with its pixel loops, and the glass
 * card. Most drawing goes through static paint() calls into in-memory images, compared whole or at
 * chosen points. Time comes from an explicit argument or a fake clock, while the tests that watch
 * real repaints process events until a condition holds. Where fast code stands in for simple
 * arithmetic, the test works out the simple form beside it and compares the two. The last test
 * saves pictures in both appearances for a person to look at.
 */
#include "desktop/glass_card.h"
#include "desktop/orb_pixels.h"
#include "desktop/pixel_text.h"
#include "desktop/rotating_status_text.h"
#include "desktop/theme.h"
#include "desktop/zelm_siri_orb.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/frame_ticker.h"

#include "common/scoped_switches.h"
#include "common/screenshot_folder.h"
#include "common/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <thread>

namespace zelm {
namespace {

// The warm tones the push-to-talk panel passes.
OrbColors warmOrb()
{
    return {QColor::fromRgbF(0.96f, 0.80f, 0.65f), QColor::fromRgbF(0.94f, 0.72f, 0.55f),
            QColor::fromRgbF(0.97f, 0.82f, 0.72f), QColor::fromRgbF(0.99f, 0.96f, 0.91f),
            QColor::fromRgbF(0.76f, 0.42f, 0.24f)};
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The counter has no parent and does not own the widget. Tests declare it after the widget, so
    // it goes first, and Qt drops a destroyed filter object from the widget by itself.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        // False passes the event on, so the widget still paints while it is being counted.
        return false;
    }
};

// A window with the theme's background, for screenshots a person looks at.
class Backdrop : public QWidget {
public:
    // Adding the child to the layout makes this window its parent, so tests create the child with
    // new and never delete it. The margin of 24 leaves a bare frame around it, which is where the
    // screenshot test samples the backdrop at (4, 4).
    Backdrop(bool dark, QWidget* child)
        : m_dark(dark)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::background().resolved(m_dark));
    }

private:
    bool m_dark;
};

// A new QImage holds whatever was in its memory. Without the fill, two images with the same
// drawing could differ in the pixels that nothing touched, and the whole-image comparisons would
// fail at random.
QImage blankImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// ---- pixel text ----

// A grey bitmap from rows of '#' (255), '+' (97, just lit), '-' (96, just dark) and '.' (0).
QImage greyFrom(std::initializer_list<const char*> rows)
{
    // The first row sets the width for all of them, so the rows must be equally long: a shorter
    // one would be read past its end. At least one row is needed, since the first is read
    // unconditionally.
    const int h = int(rows.size());
    const int w = int(std::strlen(*rows.begin()));
    QImage image(w, h, QImage::Format_Grayscale8);
    int y = 0;
    for (const char* row : rows) {
        // Each line is fetched through scanLine() because QImage pads lines to four bytes: a
        // picture three pixels wide still has four bytes per line, so running on from one row to
        // the next would drift.
        uchar* line = image.scanLine(y++);
        for (int x = 0; x < w; ++x)
            line[x] = row[x] == '#' ? 255 : row[x] == '+' ? 97 : row[x] == '-' ? 96 : 0;
    }
    return image;
}

// Turns the grid back into the notation greyFrom() reads, so a case can be written as text and a
// failure prints both shapes. Only lit and dark are left here, the grey levels are gone.
std::vector<std::string> dotsOf(const PixelGrid& grid)
{
    std::vector<std::string> rows;
    for (const auto& row : grid.dots) {
        std::string s;
        for (bool on : row)
            s += on ? '#' : '.';
        rows.push_back(s);
    }
    return rows;
}

TEST(PixelText, LitDotsThickeningAndCrop)
{
    struct Case {
        const char* name;
        QImage grey;
        std::vector<std::string> dots;
    };
    // Read each case as threshold, then thickening, then crop. In "#.#.." over "#.#.." columns 0
    // and 2 are strokes one pixel wide, and each also lights the dot to its right, giving "####.";
    // the crop then drops the dark last column and leaves "####". A dot with nothing lit above or
    // below is no stroke and stays single. The crop trims only the outside, so the dark row and
    // column between two distant dots remain.
    const Case cases[] = {
        {"threshold above 96", greyFrom({"+-#"}), {"#.#"}},
        {"isolated dot stays one dot", greyFrom({"....", ".#..", "...."}), {"#"}},
        {"one-pixel stroke becomes two dots", greyFrom({".....", ".#...", ".#...", "....."}), {"##", "##"}},
        {"never widened past the last column", greyFrom({"..#", "..#"}), {"#", "#"}},
        {"two-pixel stroke keeps its width", greyFrom({".##..", ".##.."}), {"##", "##"}},
        {"judged on the grid before thickening", greyFrom({"#.#..", "#.#.."}), {"####", "####"}},
        {"dot right of the stroke already lit", greyFrom({"#.", "##"}), {"##", "##"}},
        {"crop keeps inner gaps", greyFrom({"......", "..#...", "......", "....#.", "......"}), {"#..", "...", "..#"}},
        {"nothing lit", greyFrom({"---", "..."}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dotsOf(PixelText::gridFromGrey(c.grey)), c.dots) << c.name;
    EXPECT_TRUE(PixelText::gridFromGrey(QImage()).isEmpty());
}

TEST(PixelText, EmptyTextsGiveTheEmptyGrid)
{
    // Spaces and line breaks have size but light no dot, so they must end up like the empty
    // string. The empty grid still reports one column, so cols() cannot tell it from a real one:
    // use isEmpty() or rows().
    for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral("\n\n")}) {
        const PixelGrid grid = PixelText::rasterize(text);
        EXPECT_TRUE(grid.isEmpty()) << text.toStdString();
        EXPECT_EQ(grid.rows(), 0);
        EXPECT_EQ(grid.cols(), 1);
    }
    QImage image = blankImage(QSize(50, 50));
    QPainter p(&image);
    PixelText::paint(p, QRectF(0, 0, 50, 50), PixelGrid{}, Qt::black, 1, 0);
    p.end();
    EXPECT_EQ(image, blankImage(QSize(50, 50)));
}

TEST(PixelText, TheHomeSloganGivesTwoBandsOfRows)
{
    const PixelGrid grid = PixelText::rasterize(QStringLiteral("SPEAK FREELY\nZELM WRITES"));
    ASSERT_FALSE(grid.isEmpty());
    std::vector<bool> litRows;
    for (const auto& row : grid.dots)
        litRows.push_back(std::find(row.begin(), row.end(), true) != row.end());
    int bands = 0;
    // A band starts at a lit row whose upper neighbour is dark or does not exist. Rows lit, lit,
    // dark, lit therefore count as two bands, one for each line of text.
    for (std::size_t i = 0; i < litRows.size(); ++i)
        if (litRows[i] && (i == 0 || !litRows[i - 1]))
            ++bands;
    EXPECT_EQ(bands, 2);
    EXPECT_TRUE(litRows.front());
    EXPECT_TRUE(litRows.back());
    // The grid must be a full rectangle, with no row cut short at its last lit dot. The column
    // checks below rely on it, as they take front() and back() of each row for the same two
    // columns.
    for (const auto& row : grid.dots)
        EXPECT_EQ(int(row.size()), grid.cols());
    // Cropped: something lit in the first and last column.
    bool left = false, right = false;
    for (const auto& row : grid.dots) {
        left = left || row.front();
        right = right || row.back();
    }
    EXPECT_TRUE(left && right);
    // The first line is the wider one: twelve monospaced letters against eleven.
    EXPECT_GT(grid.cols(), 60);
    EXPECT_LT(grid.rows(), 40);

    // "ZELM" alone is one band.
    const PixelGrid name = PixelText::rasterize(QStringLiteral("ZELM"));
    // A dark row in here would mean a gap within the letters, and the band count above would then
    // no longer equal the number of text lines.
    for (const auto& row : name.dots)
        EXPECT_NE(std::find(row.begin(), row.end(), true), row.end());
}

TEST(PixelText, DotGeometryAndShimmer)
{
    // 40 columns drawn 200 wide: 5-point cells, 3.8-point dots, 0.6 at each side.
    PixelGrid grid;
    grid.dots = {std::vector<bool>(40, false)};
    grid.dots[0][1] = true;
    QImage image = blankImage(QSize(200, 5));
    QPainter p(&image);
    PixelText::paint(p, QRectF(0, 0, 200, 5), grid, Qt::black, 1, 100);
    p.end();
    // Cell 1 spans x from 5 to 10 and its dot only 5.6 to 9.4, so pixels 4 and 10 belong to the
    // dark neighbours and must stay fully transparent. Pixel 7 lies in the middle of the dot.
    EXPECT_EQ(qAlpha(image.pixel(4, 2)), 0);  // cell 0 is off
    EXPECT_GT(qAlpha(image.pixel(7, 2)), 0);  // the middle of cell 1
    EXPECT_EQ(qAlpha(image.pixel(10, 2)), 0); // cell 2 is off

    // 40 columns across 300 make cells of 7.5, and the single row is one cell high. The height
    // left over is split evenly: (100 - 7.5) / 2 = 46.25 above and below.
    EXPECT_EQ(PixelText::fittedRect(QRectF(0, 0, 300, 100), grid), QRectF(0, 46.25, 300, 7.5));
    for (double t : {0.0, 1.5, 1e8, 7.9e8}) {
        for (int c = 0; c < 5; ++c) {
            const auto [base, glint] = PixelText::dotOpacity(2, c, 1, t);
            EXPECT_GE(base, 0.33 - 1e-9);
            EXPECT_LE(base, 1 + 1e-9);
            EXPECT_GE(glint, 0);
            EXPECT_LE(glint, 0.75 + 1e-9);
            // The same arguments must give the same pair again: the shimmer depends on row,
            // column, speed and time alone, which is what lets other tests compare whole frames.
            EXPECT_EQ(PixelText::dotOpacity(2, c, 1, t), PixelText::dotOpacity(2, c, 1, t));
        }
    }
    // Each dot cycles once every 1 / (rate × speed) seconds: at speed 0 nothing moves.
    EXPECT_EQ(PixelText::dotOpacity(3, 4, 0, 0), PixelText::dotOpacity(3, 4, 0, 1234));
}

// Each dot's wave, worked out in full: the fast sine a frame uses stays within a millionth of it,
// at any point of any cycle.
TEST(PixelText, ShimmerFollowsTheDotsWave)
{
    // Subtracting the floor keeps the result in [0, 1) for negative input too: -3.3 gives 0.7,
    // where std::fmod would give -0.3. Both negative times and negative sines reach it below.
    const auto fract = [](double z) { return z - std::floor(z); };
    for (int row = 0; row < 40; row += 3) {
        for (int col = 0; col < 300; col += 7) {
            const double phase = fract(std::sin(78.233 * col + 12.9898 * row) * 43758.5453);
            // The rate lies between 0.1 and 0.26. At the speed of 0.7 used here a dot's cycle thus
            // takes from about 5.5 to about 14.3 seconds, and neighbouring dots drift apart
            // instead of blinking together.
            const double rate = 0.1 + 0.16 * fract(std::sin(12.9898 * col + 78.233 * row) * 43758.5453);
            for (double t : {-3.3, 0.0, 0.8, 3.3, 7.9e8 + 0.25, 8.1e8 + 12.7}) {
                const double v = std::sin(2 * std::numbers::pi * fract(rate * 0.7 * t + phase));
                // The glint appears only near the crest of the wave. For v = 0.71, g is 0.29 /
                // 0.58 = 0.5, so the glint is 0.8 * 0.25 = 0.2 while the base is 0.2 + 0.8 * 0.855
                // = 0.884. Up to v = 0.42 there is no glint at all.
                const double g = v > 0.42 ? (v - 0.42) / 0.58 : 0;
                const auto [base, glint] = PixelText::dotOpacity(row, col, 0.7, t, PixelShimmer{0.2, 0.8});
                EXPECT_NEAR(base, 0.2 + 0.8 * (0.5 + 0.5 * v), 1e-6) << row << " " << col << " " << t;
                EXPECT_NEAR(glint, 0.8 * g * g, 1e-6) << row << " " << col << " " << t;
            }
        }
    }
}

// Dots are drawn from scaled copies of their sprites kept between frames; whatever other texts
// were drawn in between, a frame comes out as a thread that never drew one draws it.
TEST(PixelText, KeptDotsNeverChangeAFrame)
{
    const PixelGrid grid = PixelText::rasterize(QStringLiteral("ZELM"));
    ASSERT_FALSE(grid.isEmpty());
    // One fixed time for all the frames, so the shimmer is the same in each and a difference can
    // only come from the size, the colour or a wrongly kept sprite.
    const double t = 7.9e8 + 1.25;
    auto draw = [&](int width, const QColor& color) {
        QImage image = blankImage(QSize(width, width / 2));
        QPainter p(&image);
        PixelText::paint(p, PixelText::fittedRect(QRectF(image.rect()), grid), grid, color, 1, t);
        return image;
    };
    QImage fresh;
    // The reference is drawn on a new thread, which has not drawn a text before. It is joined
    // before the image is read, so the two threads do not touch it at the same time.
    std::thread([&] { fresh = draw(120, Qt::black); }).join();
    EXPECT_EQ(draw(120, Qt::black), fresh);
    // More texts than there are kept sprites, in other colours and sizes, white among them.
    for (int i = 0; i < 12; ++i)
        draw(80 + 20 * (i % 4), QColor::fromHsv(30 * i, 200, i % 3 == 0 ? 255 : 120));
    // White at the very size checked next: a sprite looked up by size without its colour would
    // show up in the black frame that follows. The dark red frame then proves that the comparison
    // notices colour.
    draw(120, Qt::white);
    EXPECT_EQ(draw(120, Qt::black), fresh);
    EXPECT_NE(draw(120, Qt::darkRed), fresh);
}

// ---- rotating status text ----

// A random source that always answers the same sequence.
StatusRotation::RandomBelow seeded(quint32 seed)
{
    // The generator sits behind a shared pointer so that copies of the returned callable advance
    // one sequence; held by value, each copy would start it again. The bound must not be zero, as
    // it is the divisor.
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng](quint32 bound) { return quint32((*rng)() % bound); };
}

TEST(RotatingStatusText, ShowsEveryMessageOncePerCycleInAShuffledOrder)
{
    const test::ScopedAnimations animationsOff(false);
    const QStringList messages{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                               QStringLiteral("four"), QStringLiteral("five")};
    std::set<std::vector<QString>> orders;
    // Five messages have 120 orders, so a few of the eight seeds may agree by chance; more than
    // four different orders are asked for, not eight. The seeds are fixed, which gives the same
    // orders on each run.
    for (quint32 seed = 1; seed <= 8; ++seed) {
        FakeClock clock;
        RotatingStatusText text(messages, 2.0, QFont());
        text.setClock(&clock);
        text.setRandom(seeded(seed));
        text.show();
        std::vector<QString> shown{text.currentText()};
        // The first message is already in the list, so the loop adds nine more to make ten, which
        // is two full cycles of five.
        for (int step = 1; step < 2 * int(messages.size()); ++step) {
            // 1999 ms and then 1 ms: the message must hold until just before the two-second
            // interval is over and change exactly when it is.
            clock.advanceMs(1999);
            text.poll();
            EXPECT_EQ(text.currentText(), shown.back()) << "stepped before the interval";
            clock.advanceMs(1);
            text.poll();
            shown.push_back(text.currentText());
        }
        const std::vector<QString> firstCycle(shown.begin(), shown.begin() + messages.size());
        const std::vector<QString> secondCycle(shown.begin() + messages.size(), shown.end());
        EXPECT_EQ(std::set<QString>(firstCycle.begin(), firstCycle.end()).size(), messages.size());
        EXPECT_EQ(firstCycle, secondCycle) << "the order is kept between cycles";
        orders.insert(firstCycle);
    }
    EXPECT_GT(orders.size(), 4u) << "orders are shuffled";
}

TEST(RotatingStatusText, ShortListsNeverChangeAndHidingStops)
{
    FakeClock clock;
    RotatingStatusText empty({}, 1.0, QFont());
    RotatingStatusText single({QStringLiteral("Polishing")}, 1.0, QFont());
    // With no message or just one there is nothing to rotate to, so showing the text must not
    // start the rotation.
    for (RotatingStatusText* text : {&empty, &single}) {
        text->setClock(&clock);
        text->show();
        EXPECT_FALSE(text->rotation().isRunning());
    }
    clock.advanceMs(5000);
    empty.poll();
    single.poll();
    EXPECT_EQ(empty.currentText(), QString());
    EXPECT_EQ(single.currentText(), QStringLiteral("Polishing"));

    int draws = 0;
    RotatingStatusText pair({QStringLiteral("a"), QStringLiteral("b")}, 1.0, QFont());
    pair.setClock(&clock);
    // Answers the highest number allowed, which makes the order predictable: the last message
    // comes first, "b" of two and "z" of three. The draws are counted because a new order of n
    // messages takes n - 1 of them, so the count tells when a shuffle happened: one for the pair,
    // one more on showing it again, then two for three messages.
    pair.setRandom([&draws](quint32 bound) {
        ++draws;
        return bound - 1;
    });
    pair.show();
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(pair.currentText(), QStringLiteral("b"));
    clock.advanceMs(1000);
    pair.poll();
    EXPECT_EQ(pair.currentText(), QStringLiteral("a"));
    pair.hide();
    EXPECT_FALSE(pair.rotation().isRunning());
    // Five intervals is an odd number on purpose of the check: whether a rotation still running
    // took one step or all five, it would end on "b" and not on "a".
    clock.advanceMs(5000);
    pair.poll();
    EXPECT_EQ(pair.currentText(), QStringLiteral("a"));
    pair.show(); // a new order, from its first entry
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(pair.rotation().index(), 0);
    pair.setMessages({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    EXPECT_EQ(draws, 4);
    EXPECT_EQ(pair.currentText(), QStringLiteral("z"));
}

TEST(RotatingStatusText, SystemRandomStaysInRange)
{
    // 400 draws make a false failure practically impossible: with even odds, the chance that one
    // of the three values never turns up is about 1 in 10 to the 70th.
    std::set<quint32> seen;
    for (int i = 0; i < 400; ++i) {
        const quint32 v = StatusRotation::systemRandomBelow(3);
        ASSERT_LT(v, 3u);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(StatusRotation::systemRandomBelow(1), 0u);
    // There is no number below zero, so a bound of 0 has to be handled apart from the rest; it
    // answers 0 like a bound of 1.
    EXPECT_EQ(StatusRotation::systemRandomBelow(0), 0u);
}

// ---- orb ----

QImage orbImage(QSize canvas, const QRectF& frame, double t, double level)
{
    // Time and level are passed in, so no widget, clock or smoothed level plays a part, and two
    // calls with equal arguments can be compared pixel by pixel.
    QImage image = blankImage(canvas);
    QPainter p(&image);
    ZelmSiriOrb::paint(p, frame, t, level, warmOrb());
    return image;
}

TEST(ZelmSiriOrb, LevelsAreClampedAndThePulseStaysInItsBand)
{
    const double t = 7.9e8;
    EXPECT_EQ(orbImage(QSize(120, 120), QRectF(0, 0, 120, 120), t, -0.5),
              orbImage(QSize(120, 120), QRectF(0, 0, 120, 120), t, 0));
    EXPECT_EQ(orbImage(QSize(120, 120), QRectF(0, 0, 120, 120), t, 3),
              orbImage(QSize(120, 120), QRectF(0, 0, 120, 120), t, 1));
    // NaN needs its own check, since it compares false with both limits and would pass through a
    // plain clamp into the geometry.
    EXPECT_EQ(ZelmSiriOrb::clampedLevel(std::nan("")), 0);
    // The pulse swings by at most 0.03 about a centre that rises with the level, from 1 at silence
    // to 1.3 at full level.
    for (double time = 0; time < 10; time += 0.37) {
        EXPECT_GE(ZelmSiriOrb::pulse(time, 0), 0.97);
        EXPECT_LE(ZelmSiriOrb::pulse(time, 0), 1.03);
        EXPECT_GE(ZelmSiriOrb::pulse(time, 1), 1.27);
        EXPECT_LE(ZelmSiriOrb::pulse(time, 1), 1.33);
    }
}

TEST(ZelmSiriOrb, CentredInAnyFrame)
{
    const double t = 1000.25;
    // The orb takes the largest centred square of its frame. For 300 by 100 that is x from 100 to
    // 200, so the square frame given on the next line must produce the same picture, with its
    // centre at (150, 50).
    const QImage wide = orbImage(QSize(300, 100), QRectF(0, 0, 300, 100), t, 0.4);
    EXPECT_EQ(wide, orbImage(QSize(300, 100), QRectF(100, 0, 100, 100), t, 0.4));
    EXPECT_GT(qAlpha(wide.pixel(150, 50)), 230);
    // The sphere is round about the centre; the halos spread beyond the 100-point square.
    EXPECT_GT(qAlpha(wide.pixel(150 - 45, 50)), 200);
    EXPECT_GT(qAlpha(wide.pixel(150 + 45, 50)), 200);
    // Columns 95 and 205 lie five pixels outside that square, one on each side. Colour there shows
    // that paint() does not clip the halos to the frame.
    bool haloOutside = false;
    for (int y = 0; y < 100; ++y)
        haloOutside = haloOutside || qAlpha(wide.pixel(95, y)) > 0 || qAlpha(wide.pixel(205, y)) > 0;
    EXPECT_TRUE(haloOutside);
    EXPECT_EQ(qAlpha(wide.pixel(0, 0)), 0);
}

// Layers are kept between frames per size, scale and colours; whatever else was drawn in
// between, and however often the kept layers were pushed out, a frame comes out the same.
TEST(ZelmSiriOrb, KeptLayersNeverChangeAFrame)
{
    const double t = 7.9e8 + 2.5;
    auto draw = [&](QSize canvas, double dpr, const OrbColors& colors) {
        QImage image(canvas * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        ZelmSiriOrb::paint(p, QRectF(QPointF(0, 0), QSizeF(canvas)), t, 0.6, colors);
        return image;
    };
    const QImage first = draw(QSize(90, 90), 1, warmOrb());
    EXPECT_EQ(first, draw(QSize(90, 90), 1, warmOrb()));
    OrbColors cool = warmOrb();
    // Changing a single colour is enough to need other layers. If this one were left out of what
    // the kept layers are matched by, the cool frame would come out warm.
    cool.softBlue = QColor(40, 90, 200);
    const QImage coolFrame = draw(QSize(90, 90), 1, cool);
    EXPECT_NE(coolFrame, first);
    draw(QSize(90, 90), 2, warmOrb()); // the same size at another scale
    for (int side = 20; side < 100; side += 10)
        draw(QSize(side, side), 1, warmOrb());
    EXPECT_EQ(first, draw(QSize(90, 90), 1, warmOrb()));
    EXPECT_EQ(coolFrame, draw(QSize(90, 90), 1, cool));
    // A painting thread keeps its frame's pixels for the next: one that drew larger frames draws
    // this one as a thread that never drew.
    QImage fresh;
    // The sizes above went up to 90 points at twice the scale, so this thread has held a larger
    // frame than the one compared; the new thread starts with none.
    std::thread([&] { fresh = draw(QSize(90, 90), 1, warmOrb()); }).join();
    EXPECT_EQ(first, fresh);
}

// A frame repaints only paintedRegion(): anything drawn outside it would stay on screen as a
// trail. It is also much smaller than the room the halos may reach at rest, or it saves nothing.
TEST(ZelmSiriOrb, AFrameDrawsOnlyInsideItsPaintedRegion)
{
    struct Case {
        double side, level, dpr;
    };
    for (const Case c : {Case{150, 0, 1}, Case{120, 0, 1}, Case{38, 0.7, 1}, Case{150, 1, 1}, Case{60, 0.3, 2}}) {
        // The canvas is three sides wide with the frame in the middle, which leaves a full side of
        // room all round. With a tight canvas, paint that strays outside the region would be cut
        // off and go unnoticed.
        const QSize canvas = QSize(int(3 * c.side), int(3 * c.side));
        const QRectF frame(c.side, c.side, c.side, c.side);
        qint64 smallest = qint64(canvas.width()) * canvas.height();
        for (double t = 7.9e8; t < 7.9e8 + 4; t += 0.53) {
            QImage image(canvas * c.dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.dpr);
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                ZelmSiriOrb::paint(p, frame, t, c.level, warmOrb());
            }
            const QRegion painted = ZelmSiriOrb::paintedRegion(frame, t, c.level, warmOrb(), c.dpr);
            QRegion inPixels;
            qint64 area = 0;
            for (const QRect& part : painted) {
                // The region comes in device-independent pixels while the image is searched in
                // real ones. At ratio 2 a part at (30, 40) of size 10 by 5 covers (60, 80) and 20
                // by 10 pixels. The area stays unscaled, as the limit below is in units of the
                // side.
                inPixels += QRect(part.topLeft() * c.dpr, part.size() * c.dpr);
                area += qint64(part.width()) * part.height();
            }
            int outside = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    outside += !inPixels.contains(QPoint(x, y)) && qAlpha(image.pixel(x, y)) > 0;
            EXPECT_EQ(outside, 0) << c.side << " " << c.level << " " << c.dpr << " at " << t;
            smallest = std::min(smallest, area);
        }
        // Only the orb at rest has a size limit, since the halos grow with the level. The limit is
        // 0.8 of a square 2.1 sides wide: for a side of 150 that is 79380, against 202500 for the
        // whole canvas. The smallest region over the sampled times has to stay below it.
        if (c.level == 0) {
            EXPECT_LT(smallest, qint64(0.8 * 2.1 * 2.1 * c.side * c.side)) << c.side;
        }
    }
}

TEST(ZelmSiriOrb, ZeroSizeDrawsNothing)
{
    // Besides zero and negative sides, a frame of 0.1 is included: it is not empty, yet too small
    // to leave a visible pixel.
    for (const QRectF& frame : {QRectF(0, 0, 0, 0), QRectF(10, 10, 0, 80), QRectF(0, 0, 80, -5), QRectF(0, 0, 0.1, 0.1)})
        EXPECT_EQ(orbImage(QSize(80, 80), frame, 5, 0.5), blankImage(QSize(80, 80)));
    ZelmSiriOrb orb(warmOrb());
    orb.resize(0, 0);
    orb.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(orb.grab().isNull() || orb.grab().toImage().size().isEmpty());
}

TEST(ZelmSiriOrb, FrameTimerRunsOnlyWhileShown)
{
    ZelmSiriOrb orb(warmOrb());
    orb.resize(60, 60);
    EXPECT_FALSE(orb.isAnimating());
    orb.show();
    EXPECT_TRUE(test::waitUntil([&] { return orb.isAnimating(); }));
    PaintCounter paints(&orb);
    // Showing the widget paints it once anyway, so a single paint proves nothing; three mean that
    // the frame timer keeps asking for more.
    EXPECT_TRUE(test::waitUntil([&] { return paints.count >= 3; }));
    orb.hide();
    EXPECT_TRUE(test::waitUntil([&] { return !orb.isAnimating(); }));

    // Set while the orb is hidden and its timer stopped. The displayed level must still arrive,
    // and at exactly 0.8f: one that only crept closer to its target would not pass.
    orb.setAudioLevel(0.8f);
    EXPECT_EQ(orb.audioLevel(), 0.8f);
    EXPECT_TRUE(test::waitUntil([&] { return orb.displayedLevel() == 0.8f; }, std::chrono::seconds(1)));
}

// The orb's pixel loops against the plain per-pixel ones they replace, on random premultiplied
// pixels, with spans and circles that start and end at every offset of the vector width.
QRgb randomPremultiplied(std::mt19937& random)
{
    // One pixel in four is forced to be fully clear or fully opaque, the two cases blending code
    // likes to shortcut; the others take a random alpha. Colour channels stay at or below alpha,
    // as premultiplied pixels require: with alpha 100 they run from 0 to 100. Larger values could
    // carry over into the next channel when blended.
    const int a = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 255 * int(random() % 2) : int(random() % 256);
    auto channel = [&] { return a == 0 ? 0 : int(random() % (a + 1)); };
    return qRgba(channel(), channel(), channel(), a);
}

TEST(OrbPixels, GlowMatchesThePlainBlend)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const int width = 1 + int(random() % 90), height = 1 + int(random() % 90);
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = randomPremultiplied(random);
        QImage expected = image.copy();
        const double cx = std::uniform_real_distribution<double>(-10, width + 10)(random);
        const double cy = std::uniform_real_distribution<double>(-10, height + 10)(random);
        // Every fiftieth round, starting with the first, uses radius 0, and the opacity range runs
        // past both ends. A radius or opacity of zero or less must leave the image alone, and an
        // opacity above 1 counts as 1.
        const double radius = round % 50 == 0 ? 0 : std::uniform_real_distribution<double>(0.3, 60)(random);
        const double opacity = std::uniform_real_distribution<double>(-0.1, 1.2)(random);
        if (radius > 0 && opacity > 0) {
            const double peak = 255 * std::min(1.0, opacity);
            for (int y = 0; y < height; ++y) {
                auto* line = reinterpret_cast<quint32*>(expected.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 >= radius * radius)
                        continue;
                    // The glow fades linearly from the centre to nothing at the radius. At opacity
                    // 0.5 the peak is 127.5, so halfway out a is 63.75 + 0.5 cut down to 64. The
                    // multiplication copies a into all four bytes, a premultiplied white, and the
                    // pixel below keeps 191 parts of 255. The comparison is exact, so blendGlow()
                    // must round just as byteMul() does.
                    const quint32 a = quint32(peak * (1 - std::sqrt(d2) / radius) + 0.5);
                    line[x] = a * 0x01010101u + OrbPixels::byteMul(line[x], 255 - a);
                }
            }
        }
        OrbPixels::blendGlow(image.bits(), image.bytesPerLine(), width, height, cx, cy, radius, opacity);
        ASSERT_EQ(image, expected) << width << "x" << height << " at " << cx << "," << cy << " r " << radius;
    }
}

TEST(OrbPixels, OverlayAndCutMatchTheirPlainBlend)
{
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        const int width = 1 + int(random() % 40);
        const std::size_t count = std::size_t(width);
        std::vector<quint32> line(count), over(count), cut(count);
        for (int x = 0; x < width; ++x) {
            line[std::size_t(x)] = randomPremultiplied(random);
            over[std::size_t(x)] = randomPremultiplied(random);
            cut[std::size_t(x)] = randomPremultiplied(random);
        }
        const int begin = int(random() % width);
        // The end may equal the begin, so empty spans occur too. The expected line starts as a
        // full copy, which means that pixels before and after the span must come through
        // unchanged.
        const int end = begin + int(random() % (width - begin + 1));
        std::vector<quint32> expected = line;
        for (int x = begin; x < end; ++x) {
            const quint32 m = cut[std::size_t(x)] >> 24;
            const quint32 o = over[std::size_t(x)];
            const quint32 blended = o + OrbPixels::byteMul(expected[std::size_t(x)], 255 - (o >> 24));
            // First "over" is laid on the line, then the alpha of "cut" scales the result. Only
            // that alpha matters, the colours in "cut" are ignored. 0 clears the pixel and 255
            // keeps the blend exactly as it is.
            expected[std::size_t(x)] = m == 0 ? 0 : m == 255 ? blended : OrbPixels::byteMul(blended, m);
        }
        OrbPixels::overlayAndCut(line.data(), over.data(), cut.data(), begin, end);
        ASSERT_EQ(line, expected) << width << " [" << begin << ", " << end << ")";
    }
}

// Against Qt's own smooth scaled draw: the same samples, within a few levels of rounding, which
// the two do in different orders. Random pixels show any pixel laid in the wrong place.
TEST(OrbPixels, ScaleUpSamplesLikeASmoothScaledDraw)
{
    std::mt19937 random(5);
    for (const int factor : {1, 2, 3, 4, 7}) {
        for (const QSize size : {QSize(1, 1), QSize(5, 3), QSize(13, 9), QSize(33, 17)}) {
            QImage source(size, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    reinterpret_cast<QRgb*>(source.scanLine(y))[x] = randomPremultiplied(random);
            QImage expected(size * factor, QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            {
                QPainter p(&expected);
                // Source mode writes the scaled pixels, alpha included, instead of blending them,
                // so the result is the bare samples that scaleUp() should give.
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(expected.rect()), source, QRectF(source.rect()));
            }
            // A wider target than the pixels written: nothing past them is touched.
            QImage scaled(expected.width() + 3, expected.height(), QImage::Format_ARGB32_Premultiplied);
            // The filler value marks the three spare columns. If it is gone from them afterwards,
            // scaleUp() wrote past the width it was asked for.
            scaled.fill(0x12345678);
            OrbPixels::scaleUp(source.constBits(), source.bytesPerLine(), size.width(), size.height(), factor, scaled.bits(),
                               scaled.bytesPerLine());
            int worst = 0;
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb a = expected.pixel(x, y), b = scaled.pixel(x, y);
                    // Compares the four bytes of the pixels one by one and keeps the largest
                    // difference. Subtracting whole pixels would let a small difference in a high
                    // byte look enormous.
                    for (const int shift : {0, 8, 16, 24})
                        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
                }
                for (int x = expected.width(); x < scaled.width(); ++x)
                    ASSERT_EQ(reinterpret_cast<const quint32*>(scaled.constScanLine(y))[x], 0x12345678u);
            }
            EXPECT_LE(worst, 3) << size.width() << "x" << size.height() << " times " << factor;
        }
    }
}

// ---- appearance and screenshots ----

TEST(Components, SwitchingTheAppearanceRepaintsThem)
{
    // A private appearance, so the process-wide one stays as it was. It is declared before the
    // host, which is destroyed first and takes the three widgets with it, so none of them outlives
    // the appearance it points to.
    Appearance appearance;
    auto* card = new GlassCard(new QLabel(QStringLiteral("Card")), 12);
    auto* pixels = new PixelText(QStringLiteral("ZELM"), Theme::ink());
    auto* status = new RotatingStatusText({QStringLiteral("Polishing")}, 2, QFont());
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(card);
    layout->addWidget(pixels);
    layout->addWidget(status);
    card->setAppearance(&appearance);
    pixels->setAppearance(&appearance);
    status->setAppearance(&appearance);
    test::ScopedAnimations animations(false); // no frame timer: only the switch repaints
    host.resize(300, 300);
    host.show();
    // Lets the first paint after showing go by before the counters are attached; otherwise it
    // could be counted as the repaint that the switch has to cause.
    QCoreApplication::processEvents();
    PaintCounter cardPaints(card), pixelPaints(pixels), statusPaints(status);
    appearance.setDark(true);
    EXPECT_TRUE(test::waitUntil([&] { return cardPaints.count > 0 && pixelPaints.count > 0 && statusPaints.count > 0; }));
    animations.set(true);

    const QImage image = card->grab().toImage();
    // 4 pixels below the card's top edge is still within its padding of 12, above the label, and
    // 30 to the right is clear of the rounded corner, so only the fill shows there.
    const QPoint inside = card->cardRect().topLeft() + QPoint(30, 4);
    EXPECT_EQ(image.pixelColor(inside).rgb(), Theme::card().resolved(true).rgb());
}

TEST(GlassCard, FillHairlineAndPadding)
{
    for (bool dark : {false, true}) {
        const QRect card(20, 20, 100, 60);
        QImage image(140, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        GlassCard::paint(p, card, dark);
        p.end();
        EXPECT_EQ(image.pixelColor(70, 50).rgb(), Theme::card().resolved(dark).rgb()) << dark;
        // The hairline's outer edge is the card's edge: the top row blends the hairline into the fill.
        QColor fill = Theme::card().resolved(dark);
        const QColor edge = image.pixelColor(70, 20);
        EXPECT_NE(edge.rgb(), fill.rgb()) << dark;
        // The hairline is translucent, so the edge moves from the fill towards its colour by its
        // alpha: a fill of 250 under a hairline of 50 at alpha 0.1 would give 230. The allowance
        // of 2 is for rounding.
        EXPECT_NEAR(edge.red(), fill.red() + (Theme::hairline().resolved(dark).red() - fill.red()) * Theme::hairline().resolved(dark).alphaF(), 2);
        EXPECT_EQ(qAlpha(image.pixel(70, 19)) < 60, true) << "only the soft shadow outside";
        EXPECT_GT(qAlpha(image.pixel(70, 90)), 0) << "the shadow falls below the card";
    }

    // Without a child only the padding is left, 10 on each side, which makes a card of 20 by 20.
    // The size hint is larger than the card, so the tests measure cardRect() and not the widget.
    GlassCard empty(nullptr, 10);
    empty.resize(empty.sizeHint());
    EXPECT_EQ(empty.cardRect().size(), QSize(20, 20));
    auto* label = new QLabel(QStringLiteral("x"));
    label->setFixedSize(50, 30);
    GlassCard flush(label, 0);
    flush.resize(flush.sizeHint());
    // The card is never shown, so its layout has not yet run. Activating it by hand places the
    // label, whose geometry is checked below.
    flush.layout()->activate();
    EXPECT_EQ(flush.cardRect().size(), QSize(50, 30));
    EXPECT_EQ(label->geometry(), flush.cardRect());
}

// A card drawn straight onto the window's pixels (its inside filled, not blended) lands on the
// pixels of the same card drawn through a painter that moves it, which blends the whole image.
TEST(GlassCard, FilledInsideMatchesBlendedImage)
{
    const QRectF cards[] = {{20, 20, 300, 160}, {20.25, 31.5, 301.5, 97.75}, {18, 26, 120, 60}, {40, 30, 90, 300}};
    for (bool dark : {false, true}) {
        for (const QRectF& card : cards) {
            for (const qreal radius : {GlassCard::kCornerRadius, 12.0}) {
                const auto painted = [&](bool moved) {
                    QImage image(400, 400, QImage::Format_RGB32);
                    QPainter p(&image);
                    p.fillRect(image.rect(), QColor(90, 140, 200));
                    // The background changes colour at x = 200, and the two wide cards lie across
                    // that line, so an inside that let the window show through would not look the
                    // same on both halves.
                    p.fillRect(QRect(0, 0, 200, 400), QColor(240, 230, 210));
                    if (moved)
                        p.translate(7, 0);
                    // The painter's shift and the card's cancel out, so both drawings land on the
                    // same spot. The shift is a whole number of pixels, which keeps the fractional
                    // positions, and with them the smoothed edges, alike.
                    GlassCard::paint(p, moved ? card.translated(-7, 0) : card, dark, radius);
                    return image;
                };
                EXPECT_EQ(painted(false), painted(true)) << dark << " " << card.x() << "," << card.y() << " " << radius;
            }
        }
    }
}

TEST(Components, Screenshots)
{
    Fonts::load();
    const test::ScopedAnimations animationsOff(false);
    // A fixed time gives the pixel text and the orb the same frame on each run, so saved pictures
    // can be compared with earlier ones.
    FakeClock clock(QDateTime(QDate(2025, 3, 7), QTime(12, 0, 0), Qt::UTC));
    for (bool dark : {false, true}) {
        Appearance appearance;
        appearance.setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        const QColor backdrop = Theme::background().resolved(dark);

        auto* label = new QLabel(QStringLiteral("Dictionary words are sent with every dictation."));
        label->setFont(Fonts::text(14, QFont::Medium));
        // The plain QLabel is not given the appearance, so its ink colour is resolved here for the
        // one being drawn.
        label->setStyleSheet(QStringLiteral("color: %1").arg(Theme::ink().resolved(dark).name()));
        auto* card = new GlassCard(label, 16);
        card->setAppearance(&appearance);
        Backdrop cardHost(dark, card);
        cardHost.resize(460, 150);
        test::saveScreenshot(cardHost, QStringLiteral("glass_card") + suffix, {{{4, 4}, backdrop, "the backdrop"}});

        auto* pixels = new PixelText(QStringLiteral("SPEAK FREELY\nZELM WRITES"), Theme::ink());
        pixels->setAppearance(&appearance);
        pixels->setClock(&clock);
        Backdrop pixelHost(dark, pixels);
        pixelHost.resize(520, 200);
        test::saveScreenshot(pixelHost, QStringLiteral("pixel_text") + suffix, {{{4, 4}, backdrop, "the backdrop"}});

        auto* status = new RotatingStatusText({QStringLiteral("Polishing your words…")}, 2, Fonts::text(15, QFont::Medium));
        status->setAppearance(&appearance);
        Backdrop statusHost(dark, status);
        statusHost.resize(320, 80);
        test::saveScreenshot(statusHost, QStringLiteral("rotating_status_text") + suffix, {{{4, 4}, backdrop, "the backdrop"}});

        auto* orb = new ZelmSiriOrb(warmOrb());
        orb->setClock(&clock);
        orb->setMinimumSize(150, 150);
        Backdrop orbHost(dark, orb);
        orbHost.resize(300, 220);
        test::saveScreenshot(orbHost, QStringLiteral("zelm_siri_orb") + suffix, {{{4, 4}, backdrop, "the backdrop"}});
        // The same window is grabbed again at full level. No sample is passed, so this picture is
        // only saved for viewing.
        orb->setAudioLevel(1);
        test::saveScreenshot(orbHost, QStringLiteral("zelm_siri_orb_loud") + suffix);
    }
}

} // namespace
} // namespace zelm
