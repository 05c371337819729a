/*
 * Draws the contents of the home tab by hand: a greeting, statistic tiles, an animated orb, an
 * activity card and the page behind them. The small widgets paint over a translucent background,
 * and HomePage fills in the card shapes for widgets registered through addCard. Colours are
 * resolved from the shared Appearance while painting, so no widget stores a colour. In the
 * activity card, word counts flow in through setWordsByDay to the heat map and the popover text. A
 * day picked on the map goes out as daySelected, and the popover opens when the owner calls
 * showDetail in response.
 */
#include "app/home_widgets.h"

#include "app/activity_heat_map.h"
#include "app/home_colors.h"
#include "desktop/glass_card.h"
#include "desktop/theme.h"
#include "desktop/zelm_siri_orb.h"
#include "dictation/dictation_statistics.h"
#include "platform/clock/clock.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/frame_ticker.h"
#include "ui/popover.h"
#include "ui/spring_animation.h"
#include "ui/symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace zelm {

namespace {

// The QPointer clears itself when the appearance is destroyed, so a late paint falls back to light
// colours instead of following a dangling pointer.
bool isDark(const QPointer<Appearance>& appearance)
{
    return appearance && appearance->isDark();
}

QFont greetingSymbolFont()
{
    return Fonts::symbol(12);
}

QFont greetingTextFont()
{
    return Fonts::tracked(Fonts::text(12, QFont::DemiBold), 1.5);
}

// The gap is shared by sizeHint and paintEvent and has to stay the same in both. The two paddings
// enter sizeHint alone, because painting centres the content in whatever size the widget has.
constexpr int kGreetingSpacing = 7;
constexpr int kGreetingPaddingX = 16;
constexpr int kGreetingPaddingY = 9;

// Draws `text` with its line box's top-left at `topLeft`.
void drawLine(QPainter& painter, const QPointF& topLeft, const QFont& font, const QString& text)
{
    painter.setFont(font);
    // drawText puts the baseline at the given point, so the font's ascent is added to turn the top
    // of the line into a baseline.
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(font).ascent()), text);
}

// The header row of the activity card.
class ActivityHeader : public QWidget {
public:
    ActivityHeader(Appearance& appearance, QWidget* parent)
        : QWidget(parent)
        , m_appearance(&appearance)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(&appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    }

    QSize sizeHint() const override
    {
        // The row is as tall as the tallest of its three fonts, rounded up so that nothing is cut.
        // The width of 200 is a mere hint, since the expanding policy lets the layout stretch the
        // row.
        const qreal height = std::max({QFontMetricsF(symbolFont()).height(), QFontMetricsF(titleFont()).height(),
                                       QFontMetricsF(trailingFont()).height()});
        return QSize(200, qCeil(height));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const bool dark = isDark(m_appearance);
        const qreal midY = height() / 2.0;
        // Gives the top of a line box centred on the row, so fonts of different heights share one
        // middle line.
        const auto top = [midY](const QFont& font) { return midY - QFontMetricsF(font).height() / 2; };

        const QString symbol = Symbols::text(u"square.grid.3x3.fill");
        painter.setPen(Theme::accent().resolved(dark));
        // Contents margins move the text sideways: ActivityCard sets them to the heat map's inset
        // so that the header lines up with the cells. The vertical centring uses the full height,
        // as the top and bottom margins are 0.
        const QRect content = contentsRect();
        drawLine(painter, QPointF(content.left(), top(symbolFont())), symbolFont(), symbol);
        const qreal titleX = content.left() + QFontMetricsF(symbolFont()).horizontalAdvance(symbol) + 8;
        painter.setPen(HomeColors::inkSoft().resolved(dark));
        drawLine(painter, QPointF(titleX, top(titleFont())), titleFont(), QStringLiteral("ACTIVITY"));
        const QString trailing = QStringLiteral("past year");
        const qreal trailingWidth = QFontMetricsF(trailingFont()).horizontalAdvance(trailing);
        drawLine(painter, QPointF(content.left() + content.width() - trailingWidth, top(trailingFont())), trailingFont(),
                 trailing);
    }

private:
    static QFont symbolFont() { return Fonts::symbol(13); }
    static QFont titleFont() { return Fonts::tracked(Fonts::text(11, QFont::Bold), 2); }
    static QFont trailingFont() { return Fonts::text(12); }

    QPointer<Appearance> m_appearance;
};

// The day popover's content: the full date over the day's count.
class ActivityDetailView : public QWidget {
public:
    static constexpr int kPadding = 12;
    static constexpr int kSpacing = 6;

    ActivityDetailView(Appearance& appearance, QWidget* parent)
        : QWidget(parent)
        , m_appearance(&appearance)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("activityDetail"));
    }

    void setTexts(const QString& date, const QString& count)
    {
        // A statistics refresh often brings the same two lines again; returning here spares a new
        // layout and a repaint.
        if (date == m_date && count == m_count)
            return;
        m_date = date;
        m_count = count;
        // The size hint is measured from the texts, so the layout has to hear that it is out of
        // date.
        updateGeometry();
        update();
    }
    QString dateText() const { return m_date; }
    QString countText() const { return m_count; }

    QSize sizeHint() const override
    {
        const QFontMetricsF dateMetrics(dateFont());
        const QFontMetricsF countMetrics(countFont());
        const qreal width = std::max(dateMetrics.horizontalAdvance(m_date), countMetrics.horizontalAdvance(m_count));
        // Rounding comes before the padding is added: a widest line of 100.2 gives 101 + 2 * 12 =
        // 125. paintEvent stacks the two lines with the same padding and spacing, so a change to
        // one belongs in the other too.
        return QSize(qCeil(width) + 2 * kPadding,
                     qCeil(dateMetrics.height() + kSpacing + countMetrics.height()) + 2 * kPadding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool dark = isDark(m_appearance);
        painter.setPen(HomeColors::ink().resolved(dark));
        drawLine(painter, QPointF(kPadding, kPadding), dateFont(), m_date);
        painter.setPen(HomeColors::inkSoft().resolved(dark));
        drawLine(painter, QPointF(kPadding, kPadding + QFontMetricsF(dateFont()).height() + kSpacing), countFont(),
                 m_count);
    }

private:
    static QFont dateFont() { return Fonts::text(13, QFont::DemiBold); }
    static QFont countFont() { return Fonts::text(12); }

    QPointer<Appearance> m_appearance;
    QString m_date;
    QString m_count;
};

} // namespace

// ---- greeting ----

HomeGreetingText HomeGreetingText::forHour(int hour)
{
    // Both ends of each range are included: 4 is still evening, 5 and 11 are morning, 12 and 17
    // are afternoon. Hours 18 to 23 and 0 to 4 fall through to evening, as does the -1 that an
    // invalid QTime reports.
    if (hour >= 5 && hour <= 11)
        return {QStringLiteral("sun.and.horizon"), QStringLiteral("GOOD MORNING")};
    if (hour >= 12 && hour <= 17)
        return {QStringLiteral("sun.max"), QStringLiteral("GOOD AFTERNOON")};
    return {QStringLiteral("moon.stars"), QStringLiteral("GOOD EVENING")};
}

// The clock is held by reference and must outlive the widget, while the appearance may go first.
HomeGreeting::HomeGreeting(const Clock& clock, Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_appearance(&appearance)
{
    setObjectName(QStringLiteral("greeting"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    // Gives sizeHint a text to measure before the first paint.
    m_laidOut = current();
}

HomeGreetingText HomeGreeting::current() const
{
    return HomeGreetingText::forHour(m_clock.now().toLocalTime().time().hour());
}

QSize HomeGreeting::sizeHint() const
{
    // Measures the text last laid out rather than the current one, so the hint changes together
    // with the updateGeometry call in paintEvent.
    const QFontMetricsF symbolMetrics(greetingSymbolFont());
    const QFontMetricsF textMetrics(greetingTextFont());
    const qreal width = symbolMetrics.horizontalAdvance(Symbols::text(m_laidOut.symbol)) + kGreetingSpacing
                        + textMetrics.horizontalAdvance(m_laidOut.text) + 2 * kGreetingPaddingX;
    const qreal height = std::max(symbolMetrics.height(), textMetrics.height()) + 2 * kGreetingPaddingY;
    return QSize(qCeil(width), qCeil(height));
}

void HomeGreeting::paintEvent(QPaintEvent*)
{
    const HomeGreetingText greeting = current();
    // No timer watches the hour; the change is noticed at the next paint, whatever caused it.
    if (greeting != m_laidOut) {
        // The hour moved on since the last layout: draw it now and let the capsule fit it.
        m_laidOut = greeting;
        // The new size arrives with a later layout pass, so this paint still works in the old one.
        updateGeometry();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(withOpacity(HomeColors::ink().resolved(isDark(m_appearance)), 0.75));
    const qreal midY = height() / 2.0;
    const QString symbol = Symbols::text(greeting.symbol);
    const QFontMetricsF symbolMetrics(greetingSymbolFont());
    const QFontMetricsF textMetrics(greetingTextFont());
    const qreal contentWidth = symbolMetrics.horizontalAdvance(symbol) + kGreetingSpacing
                               + textMetrics.horizontalAdvance(greeting.text);
    // Turns negative when the new text is wider than the old capsule, which cuts both ends equally
    // until the layout catches up.
    const qreal x = (width() - contentWidth) / 2;
    drawLine(painter, QPointF(x, midY - symbolMetrics.height() / 2), greetingSymbolFont(), symbol);
    drawLine(painter, QPointF(x + symbolMetrics.horizontalAdvance(symbol) + kGreetingSpacing, midY - textMetrics.height() / 2),
             greetingTextFont(), greeting.text);
}

// ---- statistics tile ----

HomeStatTile::HomeStatTile(const QString& symbol, const QString& label, Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_label(label)
    , m_appearance(&appearance)
    , m_roll(new SpringAnimation(1, Spring{0.6, 1.0}, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    // Each step of the spring repaints the tile, and paintTile reads the progress from m_roll.
    connect(m_roll, &SpringAnimation::valueChanged, this, [this] { update(); });
}

void HomeStatTile::setValue(const QString& value, bool animated)
{
    // Setting the same value again leaves a roll in progress undisturbed.
    if (value == m_value)
        return;
    // Picks the value the new roll starts from, before m_value and the progress are overwritten.
    // If a roll from "10" to "20" is interrupted by "30" at 0.3, "10" is still the more visible
    // and stays the old value; at 0.7, "20" takes its place.
    m_previous = isRolling() ? (m_roll->value() < 0.5 ? m_previous : m_value) : m_value;
    m_value = value;
    if (animated && Animations::enabled()) {
        m_roll->setValue(0);
        m_roll->setTarget(1);
    } else {
        // A progress of 1 means at rest, so the new value appears at once.
        m_roll->setValue(1);
    }
    update();
}

bool HomeStatTile::isRolling() const
{
    return m_roll->isRunning();
}

QSize HomeStatTile::sizeHint() const
{
    return QSize(200, kContentHeight + 2 * kPadding);
}

QSize HomeStatTile::minimumSizeHint() const
{
    // Narrower than the size hint, which lets the layout squeeze the tile; paintTile then shrinks
    // or elides the value. The height is the same in both hints: 80 + 2 * 18 = 116.
    return QSize(120, kContentHeight + 2 * kPadding);
}

void HomeStatTile::paintEvent(QPaintEvent*)
{
    // A spring value of 1 or more counts as rest even while the animation still runs, and so does
    // a roll between equal values.
    const bool resting = std::clamp(m_roll->value(), 0.0, 1.0) >= 1 || m_previous == m_value;
    if (!resting) {
        QPainter painter(this);
        // Frames of a roll differ from one another, so they bypass the stored image and leave it
        // as it was.
        paintTile(painter);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const bool dark = isDark(m_appearance);
    // These are the inputs that can change what a resting tile looks like. Anything new that
    // paintTile depends on has to be compared and stored here as well, or an outdated image stays
    // on screen. The symbol is left out because it is set once, in the constructor.
    if (m_image.isNull() || m_image.size() != size() * dpr || m_image.devicePixelRatio() != dpr || m_imageDark != dark
        || m_imageValue != m_value || m_imageLabel != m_label) {
        m_image = QPixmap(size() * dpr);
        // Lets paintTile keep working in logical coordinates while the pixmap has the screen's
        // full resolution.
        m_image.setDevicePixelRatio(dpr);
        // A new pixmap has undefined contents, and the card painted behind the tile has to show
        // through.
        m_image.fill(Qt::transparent);
        QPainter painter(&m_image);
        paintTile(painter);
        m_imageDark = dark;
        m_imageValue = m_value;
        m_imageLabel = m_label;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_image);
}

void HomeStatTile::paintTile(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = isDark(m_appearance);
    // The symbol hangs from the top of this box, while the label and then the value are stacked
    // upwards from its bottom.
    const QRectF content = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);

    painter.setPen(Theme::accent().resolved(dark));
    drawLine(painter, content.topLeft(), Fonts::symbol(17), Symbols::text(m_symbol));

    const QFont labelFont = Fonts::text(12);
    const QFontMetricsF labelMetrics(labelFont);
    const qreal labelTop = content.bottom() - labelMetrics.height();
    painter.setPen(HomeColors::inkSoft().resolved(dark));
    drawLine(painter, QPointF(content.left(), labelTop), labelFont,
             labelMetrics.elidedText(m_label, Qt::ElideRight, content.width()));

    // One line, shrunk down to 60 % to fit the tile.
    QFont valueFont = Fonts::text(27, QFont::Bold);
    // Measured on the new value alone, so during a roll the old value is drawn in the new one's
    // font size.
    const qreal natural = QFontMetricsF(valueFont).horizontalAdvance(m_value);
    if (natural > content.width() && natural > 0) {
        // With 100 available, a value 125 wide gets a scale of 0.8 and 21 pixels (21.6 rounded
        // down). With 50 available the scale stops at 0.6, giving 16 pixels, and the text is
        // elided once at rest. The 27 has to match the font size set above.
        const qreal scale = std::max(0.6, content.width() / natural);
        valueFont.setPixelSize(std::max(1, qFloor(27 * scale)));
    }
    const QFontMetricsF valueMetrics(valueFont);
    // Uses the metrics after shrinking, so a smaller value stays 6 above the label.
    const qreal valueTop = labelTop - 6 - valueMetrics.height();
    const QColor ink = HomeColors::ink().resolved(dark);
    // Rolling characters show only inside the value's own line.
    painter.setClipRect(QRectF(content.left(), valueTop, content.width(), valueMetrics.height()));

    // The clamp keeps the opacities below within 0 to 1 if the spring overshoots.
    const qreal progress = std::clamp(m_roll->value(), 0.0, 1.0);
    if (progress >= 1 || m_previous == m_value) {
        painter.setPen(ink);
        drawLine(painter, QPointF(content.left(), valueTop), valueFont,
                 valueMetrics.elidedText(m_value, Qt::ElideRight, content.width()));
        return;
    }
    // The characters both values share at the front stay; the rest of the old value rolls up
    // and out while the rest of the new one rolls in from below.
    qsizetype common = 0;
    // Going from "1,204" to "1,250", the shared front is "1,2", so "04" rolls out and "50" rolls
    // in. Going from "12" to "120", nothing rolls out and just "0" comes in. With no earlier value
    // the whole text rolls in.
    while (common < m_value.size() && common < m_previous.size() && m_value[common] == m_previous[common])
        ++common;
    const QString prefix = m_value.left(common);
    const qreal suffixX = content.left() + valueMetrics.horizontalAdvance(prefix);
    // With a line height of 30 the travel is 21. At progress 0.25 the old characters are 5.25 up
    // at 75 % opacity and the new ones 15.75 below their place at 25 %.
    const qreal travel = valueMetrics.height() * 0.7;
    painter.setPen(ink);
    drawLine(painter, QPointF(content.left(), valueTop), valueFont, prefix);
    painter.setPen(withOpacity(ink, 1 - progress));
    drawLine(painter, QPointF(suffixX, valueTop - travel * progress), valueFont, m_previous.mid(common));
    painter.setPen(withOpacity(ink, progress));
    drawLine(painter, QPointF(suffixX, valueTop + travel * (1 - progress)), valueFont, m_value.mid(common));
}

// ---- orb ----

HomeOrb::HomeOrb(const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_ticker(new FrameTicker(this, FrameTicker::kIdleFramesPerSecond))
{
    setObjectName(QStringLiteral("orb"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(kSide + 2 * kOverflow, kSide + 2 * kOverflow);
    // Each frame repaints only what the last one and the next one cover, not the whole square.
    m_ticker->setArea([this] {
        // Fixes the time of the coming frame, so that paintEvent draws exactly what is measured
        // here.
        m_frameTime = FrameTicker::referenceSeconds(m_clock);
        m_next = paintedRegion(*m_frameTime);
        // The old pixels have to be included as well, or remains of the last frame would stay
        // where the halo has moved away.
        return m_painted | m_next;
    });
}

QRegion HomeOrb::paintedRegion(double time) const
{
    // The arguments have to match those of the paint call in paintEvent, or the region would not
    // cover what is drawn. The result is cut to the widget.
    return ZelmSiriOrb::paintedRegion(QRectF(kOverflow, kOverflow, kSide, kSide), time, 0, OrbColors::warm(),
                                    devicePixelRatioF())
        & rect();
}

void HomeOrb::placeOver(const QRect& frame)
{
    // QRect::center() rounds down for even sizes, which the added 1 makes up for. A frame 150 wide
    // at x = 0 has its centre at 74, and 74 - 155 + 1 = -80, exactly kOverflow to the left.
    setGeometry(frame.center().x() - width() / 2 + 1, frame.center().y() - height() / 2 + 1, width(), height());
}

bool HomeOrb::isAnimating() const
{
    return m_ticker->isTicking();
}

void HomeOrb::paintEvent(QPaintEvent*)
{
    // Paints may also come without a tick, for instance when the window is uncovered. With a tick
    // at 10.00, a paint at 10.02 draws the frame of 10.00, while one at 10.30 draws its own time.
    const double now = FrameTicker::referenceSeconds(m_clock);
    // A tick's time stands for the paints of that frame, however many parts they come in.
    const double time = m_frameTime && std::abs(*m_frameTime - now) < 0.1 ? *m_frameTime : now;
    QPainter painter(this);
    // Level 0: the orb idles; it is never driven by the microphone here.
    ZelmSiriOrb::paint(painter, QRectF(kOverflow, kOverflow, kSide, kSide), time, 0, OrbColors::warm());
    // Remembered for the next tick to clear. The exact comparison of doubles works because time is
    // a plain copy of *m_frameTime when the tick's frame is drawn; otherwise the region is
    // measured anew.
    m_painted = m_frameTime && time == *m_frameTime ? m_next : paintedRegion(time);
}

// ---- activity card ----

ActivityCard::ActivityCard(const Clock& clock, Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_appearance(&appearance)
    , m_heatMap(new ActivityHeatMap(clock, appearance))
    , m_scroll(new QScrollArea(this))
    , m_popover(nullptr)
    , m_detail(nullptr)
{
    setObjectName(QStringLiteral("activityCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    // The heat map keeps a thin clear rim of its own for the focus ring.
    const int inset = ActivityHeatMap::kInset;
    // The inset is taken off where the heat map touches the edge, so its cells sit kPadding from
    // the card's border. The top keeps the full padding because the header is there.
    layout->setContentsMargins(kPadding - inset, kPadding, kPadding - inset, kPadding - inset);
    layout->setSpacing(14 - inset);
    auto* header = new ActivityHeader(appearance, this);
    // Gives back at the sides what the layout's margins took off, as the header has no rim of its
    // own.
    header->setContentsMargins(inset, 0, inset, 0);
    layout->addWidget(header);

    m_heatMap->setObjectName(QStringLiteral("activityHeatMap"));
    m_scroll->setObjectName(QStringLiteral("activityScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    // The scroll area takes ownership of the heat map, which was created without a parent. This
    // call also switches on the map's background filling, so switching it off has to come
    // afterwards.
    m_scroll->setWidget(m_heatMap);
    // The scroll area makes its content fill its background; the card shows through instead.
    m_heatMap->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFixedHeight(m_heatMap->sizeHint().height());
    // The scroll area does not resize its content here, so the map is given its full width by hand
    // and scrolls inside the viewport.
    m_heatMap->resize(m_heatMap->sizeHint());
    layout->addWidget(m_scroll);

    // Opens on the current week and stays there while the width changes, unless the user
    // scrolled back in time.
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // When the range grows, the value stays put and valueChanged stays silent, so m_pinnedToEnd
    // still tells where the view was before. Pinned at 300 of 300, a new maximum of 340 moves the
    // bar to 340; a view scrolled back to 200 stays there.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_pinnedToEnd)
            bar->setValue(maximum);
    });
    // Reaching the end again by scrolling pins the view once more.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_pinnedToEnd = value >= bar->maximum(); });
    // Keeps a margin of one cell width beside the focused cell, so that it does not end up right
    // at the viewport's edge.
    connect(m_heatMap, &ActivityHeatMap::focusedCellChanged, this,
            [this](QRect cell) { m_scroll->ensureVisible(cell.center().x(), cell.center().y(), cell.width(), 0); });
    connect(m_heatMap, &ActivityHeatMap::daySelected, this, &ActivityCard::daySelected);
}

ActivityCard::~ActivityCard()
{
    // An open popover hides as it is destroyed: nobody half-destroyed may hear of it.
    if (m_popover) {
        m_popover->disconnect(this);
        // Left to the QWidget destructor, the popover would go after the members of this class are
        // already destroyed. Deleting a child also removes it from its parent, so it is not
        // deleted twice.
        delete m_popover;
    }
}

void ActivityCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Moves to the end again on showing, in case the bar is not there yet; a view the user
    // scrolled back is left alone.
    if (m_pinnedToEnd)
        m_scroll->horizontalScrollBar()->setValue(m_scroll->horizontalScrollBar()->maximum());
}

void ActivityCard::setWordsByDay(const QMap<QString, qint64>& wordsByDay, bool animated)
{
    // Stored before updateDetail runs, which looks up the count of the open day in it.
    m_wordsByDay = wordsByDay;
    m_heatMap->setWordsByDay(wordsByDay, animated);
    updateDetail();
}

void ActivityCard::showDetail(QDate date)
{
    m_detailDate = date;
    // The popover is built on first use and then kept. Its closed signal is therefore connected
    // once, and reopening does not multiply detailClosed.
    if (!m_popover) {
        auto* detail = new ActivityDetailView(*m_appearance, nullptr);
        m_detail = detail;
        m_popover = new Popover(detail, *m_appearance, this);
        m_popover->setObjectName(QStringLiteral("activityPopover"));
        m_popover->setColors(Theme::card(), Theme::hairline());
        connect(m_popover, &Popover::closed, this, &ActivityCard::detailClosed);
    }
    // Fills in the texts before the popover is shown, as the content's size depends on them.
    updateDetail();
    m_popover->showFor(this, rect());
}

bool ActivityCard::isDetailShown() const
{
    return m_popover && m_popover->isVisible();
}

void ActivityCard::updateDetail()
{
    if (!m_detail)
        return;
    // m_detail is a plain QWidget in the header because the detail type is local to this file. The
    // cast holds as long as showDetail remains the one place that assigns it.
    auto* detail = static_cast<ActivityDetailView*>(m_detail);
    if (!m_detailDate) {
        detail->setTexts({}, {});
        return;
    }
    // A day without an entry counts as 0 words. The lookup works if the map's keys have the form
    // that dictationStatsDayKey produces.
    detail->setTexts(activityDetailDateText(*m_detailDate),
                     activityCountText(m_wordsByDay.value(dictationStatsDayKey(*m_detailDate), 0)));
    // New texts may need another size, so an open popover is placed again. The visibility check
    // keeps a statistics refresh from reopening one that was closed.
    if (m_popover && m_popover->isVisible())
        m_popover->showFor(this, rect());
}

// Empty until the first showDetail; closing the popover does not clear the text.
QString ActivityCard::detailDateText() const
{
    return m_detail ? static_cast<ActivityDetailView*>(m_detail)->dateText() : QString();
}

QString ActivityCard::detailCountText() const
{
    return m_detail ? static_cast<ActivityDetailView*>(m_detail)->countText() : QString();
}

// ---- page ----

HomePage::HomePage(Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(&appearance)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

// The widget has to be a descendant of the page, since paintEvent maps its position up to it. The
// page does not own it: a destroyed widget leaves a null entry that painting skips. Cards are
// painted in the order they were added.
void HomePage::addCard(QWidget* widget, qreal cornerRadius)
{
    m_cards.push_back({widget, cornerRadius});
}

void HomePage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Small updates, such as the orb's frames, then touch just their own pixels although whole
    // cards are drawn below.
    painter.setClipRegion(event->region());
    const bool dark = isDark(m_appearance);
    const QMargins spread = GlassCard::shadowMargins();
    for (const Card& card : m_cards) {
        if (!card.widget || !card.widget->isVisible())
            continue;
        const QRect rect(card.widget->mapTo(this, QPoint(0, 0)), card.widget->size());
        // The shadow reaches beyond the widget, so the test uses the enlarged rectangle. With a
        // margin of 20, a card starting at x = 100 is still painted for an update that ends at 90;
        // without it, that part of the shadow would be missing.
        if (!event->region().intersects(rect.marginsAdded(spread)))
            continue;
        GlassCard::paint(painter, QRectF(rect), dark, card.cornerRadius);
    }
}

} // namespace zelm
