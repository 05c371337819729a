/*
 * Builds a scrolling page with a greeting, slogan, orb, two figure tiles and an activity card,
 * over a backdrop that the view paints itself. Coming on screen, the application turning active
 * and a statistics notification while visible lead to refreshStatistics, which loads the figures
 * and passes them to the tiles and the card. The orb is outside the layout: an empty slot reserves
 * its space and eventFilter keeps the orb over it. renderBackground makes the backdrop as an
 * image, which paintEvent keeps while size, pixel ratio and darkness match and copies from.
 */
#include "app/home_view.h"

#include "app/home_colors.h"
#include "app/home_widgets.h"
#include "desktop/mac_status_bar_controller.h"
#include "desktop/pixel_text.h"
#include "desktop/zelm_siri_orb.h"
#include "dictation/dictation_statistics.h"
#include "dictation/voice_note_request.h"
#include "platform/clock/clock.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notification_center/notification_center.h"
#include "ui/blur.h"
#include "ui/color.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelm {

namespace {

constexpr int kHeroTopPadding = 16;
constexpr int kTextTopPadding = 18;
constexpr int kStatsTopPadding = 16;
constexpr int kBottomSpacing = 16;
constexpr int kSideInset = 18;
constexpr int kSloganWidth = 260;
constexpr int kOrbSide = HomeOrb::kSide;

// The warm circles behind the page: fill, its opacity, frame width, blur radius and offset, the
// lengths as fractions of the width.
struct BackgroundCircle {
    AdaptiveColor fill;
    qreal opacity;
    qreal frameWidth;
    // In device-independent pixels. renderBackground takes half of it as the sigma, so 70 means 35
    // before scaling.
    qreal blurRadius;
    qreal offsetX;
    // Multiplied by the width although it moves the circle vertically: 1.25 on a page 400 wide
    // puts the centre 500 below the middle.
    qreal offsetY;
};

const std::array<BackgroundCircle, 3>& backgroundCircles()
{
    static const std::array<BackgroundCircle, 3> circles{{
        {adaptiveHexColor(QStringLiteral("45291B"), QStringLiteral("F0C4AC")), 0.45, 1.1, 70, -0.35, -0.25},
        {adaptiveHexColor(QStringLiteral("E45B33"), QStringLiteral("E45B33")), 0.14, 0.9, 80, 0.45, 0.35},
        {adaptiveHexColor(QStringLiteral("2A2620"), QStringLiteral("DCD2C6")), 0.50, 1.0, 90, -0.25, 1.25},
    }};
    return circles;
}

// Blurred shapes have no detail to lose: they are drawn at a quarter of the resolution.
constexpr qreal kBackgroundScale = 0.25;

// The page's scroll area has neither a frame nor scroll bars, so it has nothing of its own to
// paint; its paint event would still set up a style option and a painter under every frame of
// the orb and the slogan.
class FramelessScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    bool event(QEvent* event) override
    {
        // Paint events of the viewport come through viewportEvent, so the page inside still
        // paints. If a frame shape is set, the event goes to the base class and the frame is
        // drawn.
        if (event->type() == QEvent::Paint && frameShape() == QFrame::NoFrame)
            return true;
        return QScrollArea::event(event);
    }
};

} // namespace

HomeView::HomeView(QWidget* parent)
    : HomeView(DefaultsSuites::shared(), NotificationCenter::shared(), Clock::system(), Appearance::shared(), parent)
{
}

// Widgets made here without a parent get one when a layout of the column takes them. The orb
// starts as null because the page, its parent, is made further down. Reading the application state
// now gives the first change signal a real state to compare with.
HomeView::HomeView(DefaultsSuites& suites, NotificationCenter& notifications, const Clock& clock, Appearance& appearance,
                   QWidget* parent)
    : QWidget(parent)
    , m_suites(suites)
    , m_clock(clock)
    , m_appearance(&appearance)
    , m_applicationState(QGuiApplication::applicationState())
    , m_scroll(new FramelessScrollArea(this))
    , m_greeting(new HomeGreeting(clock, appearance))
    , m_slogan(new PixelText(QStringLiteral("SPEAK FREELY\nZELM WRITES"), HomeColors::ink(), 1.0))
    , m_orbSlot(new QWidget)
    , m_orb(nullptr)
    , m_wordsTile(new HomeStatTile(QStringLiteral("text.quote"), QStringLiteral("words dictated"), appearance))
    , m_timeSavedTile(new HomeStatTile(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("time saved typing"), appearance))
    , m_activityCard(new ActivityCard(clock, appearance))
{
    setObjectName(QStringLiteral("homeView"));
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    // The page: a column of limited width, centred; the circles behind it take no clicks.
    auto* page = new HomePage(appearance);
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    column->setAttribute(Qt::WA_TranslucentBackground);
    column->setMaximumWidth(kColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    pageLayout->addWidget(column, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(kHeroTopPadding);
    layout->addWidget(m_greeting, 0, Qt::AlignHCenter);
    page->addCard(m_greeting, 1000);

    layout->addSpacing(kTextTopPadding);
    m_slogan->setObjectName(QStringLiteral("slogan"));
    m_slogan->setAppearance(&appearance);
    m_slogan->setFixedSize(kSloganWidth, m_slogan->heightForWidth(kSloganWidth));
    layout->addWidget(m_slogan, 0, Qt::AlignHCenter);

    layout->addSpacing(16);
    // An empty placeholder: it gives the layout the orb's space while the orb itself is a child of
    // the page.
    m_orbSlot->setFixedSize(kOrbSide, kOrbSide);
    layout->addWidget(m_orbSlot, 0, Qt::AlignHCenter);
    // Under the column, so the slogan and the tiles draw over the orb's halos.
    m_orb = new HomeOrb(clock, page);
    m_orb->lower();
    // The slot's place in the page changes when it moves within the column and also when the
    // column moves within the page, so both are watched.
    m_orbSlot->installEventFilter(this);
    column->installEventFilter(this);

    layout->addSpacing(kStatsTopPadding);
    auto* tiles = new QHBoxLayout;
    tiles->setContentsMargins(kSideInset, 0, kSideInset, 0);
    tiles->setSpacing(14);
    m_wordsTile->setObjectName(QStringLiteral("wordsTile"));
    m_timeSavedTile->setObjectName(QStringLiteral("timeSavedTile"));
    for (HomeStatTile* tile : {m_wordsTile, m_timeSavedTile}) {
        tiles->addWidget(tile, 1);
        page->addCard(tile, HomeStatTile::kCornerRadius);
    }
    layout->addLayout(tiles);

    layout->addSpacing(16);
    auto* activityRow = new QHBoxLayout;
    activityRow->setContentsMargins(kSideInset, 0, kSideInset, 0);
    activityRow->addWidget(m_activityCard);
    page->addCard(m_activityCard, ActivityCard::kCornerRadius);
    layout->addLayout(activityRow);
    layout->addSpacing(kBottomSpacing);
    // The page is stretched to at least the viewport's height. This takes up the surplus, so the
    // cards stay at the top and keep their spacing.
    layout->addStretch(1);

    m_scroll->setObjectName(QStringLiteral("homeScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAutoFillBackground(false);
    // The viewport lies between this view and the page; filling it would cover the backdrop drawn
    // by paintEvent.
    m_scroll->viewport()->setAutoFillBackground(false);
    // The scroll area owns the page from here on. The call also turns on the page's auto-fill, so
    // turning that off has to come afterwards.
    m_scroll->setWidget(page);
    // The scroll area makes its content fill its background; the circles show through instead.
    page->setAutoFillBackground(false);

    m_wordsTile->setValue(QString::number(m_wordsDictated), false);
    m_timeSavedTile->setValue(timeSavedText(m_wordsDictated), false);

    // selectActivityDay sets m_showActivityDetail and the close signal clears it. The selected
    // date is kept after closing.
    connect(m_activityCard, &ActivityCard::daySelected, this, &HomeView::selectActivityDay);
    connect(m_activityCard, &ActivityCard::detailClosed, this, [this] { m_showActivityDetail = false; });
    // Only schedules a repaint; paintEvent then finds m_backgroundDark out of step and renders the
    // backdrop again.
    connect(&appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    // Posted between a dictation's requests: a home screen nobody sees reads its history when it
    // comes on screen instead.
    notifications.addObserver(QString(NotificationName::dictationStatisticsDidChange), this,
                              [this](const Notification&) {
                                  // A minimised or covered window still counts as visible in Qt,
                                  // so it refreshes too.
                                  if (isVisible())
                                      refreshStatistics();
                              });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &HomeView::onApplicationStateChanged);
}

HomeView::~HomeView() = default;

qint64 HomeView::timeSavedSeconds(qint64 wordsDictated)
{
    // The cast drops the fraction: 90.9 seconds become 90.
    return qint64(double(wordsDictated) * kSecondsSavedPerWord);
}

QString HomeView::timeSavedText(qint64 wordsDictated)
{
    return formatTimeSaved(timeSavedSeconds(wordsDictated));
}

// Both tiles and the card are fed from one load, so they agree with each other. The time saved is
// derived from the word count, not loaded.
void HomeView::refreshStatistics()
{
    const DictationStatistics statistics = loadDictationStatistics(m_suites);
    m_wordsDictated = statistics.wordsDictated;
    m_wordsByDay = statistics.wordsByDay;
    m_wordsTile->setValue(QString::number(m_wordsDictated), true);
    m_timeSavedTile->setValue(timeSavedText(m_wordsDictated), true);
    m_activityCard->setWordsByDay(m_wordsByDay, true);
}

void HomeView::selectActivityDay(QDate date)
{
    m_selectedActivityDate = date;
    m_showActivityDetail = true;
    m_activityCard->showDetail(date);
}

void HomeView::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Stores the new state and returns the old one, so only a change into active reloads: inactive
    // to active does, active to inactive does not. Unlike the notification, this does not depend
    // on visibility.
    const Qt::ApplicationState previous = std::exchange(m_applicationState, state);
    if (state == Qt::ApplicationActive && previous != Qt::ApplicationActive)
        refreshStatistics();
}

bool HomeView::eventFilter(QObject* watched, QEvent* event)
{
    // The filters are installed after m_orb is created, so it is used without a null check. The
    // slot's corner is mapped to the page because placeOver gets a rectangle in the orb's parent's
    // coordinates. The event is not consumed, so the layouts still handle it.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        m_orb->placeOver(QRect(m_orbSlot->mapTo(m_orb->parentWidget(), QPoint(0, 0)), m_orbSlot->size()));
    return QWidget::eventFilter(watched, event);
}

void HomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Coming on screen, not a window being restored from the taskbar.
    if (!event->spontaneous())
        refreshStatistics();
}

QImage HomeView::renderBackground(QSize size, qreal devicePixelRatio, bool dark)
{
    if (size.isEmpty())
        return {};
    // Device pixels: 400 by 600 at a ratio of 1.5 gives 600 by 900.
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    // Opaque: each exposed part is then a plain copy, not a blend.
    QImage image(pixels, QImage::Format_RGB32);
    {
        // The block ends this painter before the next one opens, since an image takes one active
        // painter at a time.
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 0, pixels.height());
        gradient.setColorAt(0, adaptiveHexColor(dark, QStringLiteral("171614"), QStringLiteral("FFFDFC")));
        gradient.setColorAt(0.5, adaptiveHexColor(dark, QStringLiteral("131311"), QStringLiteral("F5F1EC")));
        gradient.setColorAt(1, adaptiveHexColor(dark, QStringLiteral("0F0E0D"), QStringLiteral("EEEAE7")));
        painter.fillRect(image.rect(), gradient);
    }

    const qreal w = size.width();
    const qreal h = size.height();
    // Converts page units to layer pixels: a ratio of 2 gives 0.5, and a blur radius of 70 then
    // has a sigma of 17.5.
    const qreal scale = devicePixelRatio * kBackgroundScale;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const BackgroundCircle& circle : backgroundCircles()) {
        const qreal sigma = circle.blurRadius / 2 * scale;
        const int margin = Blur::margin(sigma);
        // A circle as wide as its frame allows and as tall as the page, centred, then offset.
        const qreal diameter = std::min(circle.frameWidth * w, h);
        // For the first circle on a 400 by 600 page the diameter is min(440, 600) = 440 and the
        // centre is (60, 200), so it runs off the left and top edges.
        const QPointF centre(w / 2 + circle.offsetX * w, h / 2 + circle.offsetY * w);
        const QRectF bounds(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
        // Only the part that can reach the page is drawn and blurred.
        const QRectF visible = QRectF(0, 0, w, h).marginsAdded(QMarginsF(1, 1, 1, 1) * (margin / scale));
        // The third circle on that page starts at y = 600, exactly the bottom edge. It is kept
        // because the visible area was widened by the blur's margin.
        if (!bounds.intersects(visible))
            continue;
        // The whole page at reduced scale plus a margin on each side, so colour just outside the
        // page can still blur into it.
        QImage layer((QSizeF(w, h) * scale).toSize() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            QColor fill = circle.fill.resolved(dark);
            fill.setAlphaF(float(circle.opacity));
            p.setBrush(fill);
            // The translation comes first so that the margin counts in layer pixels, unscaled.
            // After both calls the ellipse can be given in page units.
            p.translate(margin, margin);
            p.scale(scale, scale);
            p.drawEllipse(bounds);
        }
        layer = Blur::gaussian(layer, sigma);
        // Leaves the margins out. The rest is stretched over the full image, where smooth
        // transformation hides the enlargement.
        const QRectF source(margin, margin, w * scale, h * scale);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), layer, source);
    }
    painter.end();
    // Set only after painting: a ratio on the image would scale the painter's coordinates, and
    // everything above is drawn in raw pixels. paintEvent compares this ratio and the size that
    // follows from it.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

void HomeView::paintEvent(QPaintEvent* event)
{
    const bool dark = m_appearance && m_appearance->isDark();
    const qreal dpr = devicePixelRatioF();
    if (m_background.isNull() || m_backgroundDark != dark || m_background.deviceIndependentSize() != QSizeF(size())
        || m_background.devicePixelRatio() != dpr) {
        m_background = renderBackground(size(), dpr, dark);
        m_backgroundDark = dark;
    }
    // Rectangle by rectangle, each its own clip: a plain copy, never a fill span by span.
    QPainter painter(this);
    for (const QRect& area : event->region()) {
        painter.setClipRect(area);
        // The target is in widget units, the source in image pixels: at a ratio of 2, an area at
        // (10, 20) of 100 by 50 reads from (20, 40), 200 by 100.
        painter.drawImage(QRectF(area), m_background, QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr));
    }
}

} // namespace zelm
