/*
 * Shows dictation status in a black pill that slides in at the top of the screen under the
 * pointer, inside a window that takes neither focus nor clicks. The window keeps a fixed size
 * while the pill moves and resizes within it. The pill's size comes from the state of its labels
 * and its top from the slide animation; both lead to updatePillGeometry, which places the pill and
 * masks the window to it. setOrbVisible moves only the pill, while orderFront and orderOut show
 * and hide the window.
 */
#include "desktop/push_to_talk_panel.h"

#include "desktop/progress_spinner.h"
#include "desktop/rotating_status_text.h"
#include "desktop/zelm_siri_orb.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/symbols.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

namespace zelm {

namespace {

// Shared by the pill's painting and the panel's mask, whose outlines must match.
constexpr int kCornerRadius = 26;
constexpr int kOrbSide = 38;
constexpr double kPolishingInterval = 1.9;

QColor statusColor()
{
    QColor color(Qt::white);
    color.setAlphaF(0.85f);
    return color;
}

QFont statusFont()
{
    return Fonts::text(13, QFont::Medium);
}

} // namespace

NotchOrbView::NotchOrbView(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);
    row->setAlignment(Qt::AlignVCenter);

    // The orb swells past its square and its halos spread over the pill, so it paints across the
    // whole pill, under the rest of the row, centred on a placeholder that holds its place.
    m_orbSlot = new QWidget(this);
    m_orbSlot->setFixedSize(kOrbSide, kOrbSide);
    m_orbSlot->installEventFilter(this);
    row->addWidget(m_orbSlot);
    m_orb = new ZelmSiriOrb(OrbColors::warm(), this);
    m_orb->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_orb->lower();

    m_spinner = new ProgressSpinner(this);
    row->addWidget(m_spinner);

    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, statusColor());
    m_symbol = new QLabel(Symbols::text(u"wifi.slash"), this);
    QFont symbolFont = Fonts::symbol(12);
    symbolFont.setWeight(QFont::DemiBold);
    m_symbol->setFont(symbolFont);
    m_symbol->setPalette(palette);
    row->addWidget(m_symbol);

    m_status = new QLabel(this);
    m_status->setFont(statusFont());
    m_status->setPalette(palette);
    row->addWidget(m_status);

    m_polishing = new RotatingStatusText(polishingMessages(), kPolishingInterval, statusFont(), this);
    // Both variants are the same colour because the pill is black in either appearance.
    m_polishing->setTextColor({statusColor(), statusColor()});
    m_polishing->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Room for the widest message, so none is ever cut.
    m_polishing->setMinimumWidth(m_polishing->sizeHint().width());
    row->addWidget(m_polishing);

    // Runs once all the children exist, since it shows, hides or updates them.
    setState(PushToTalkPhase::idle, DictationDestination::activeApp, true);
    placeOrb();
}

QStringList NotchOrbView::polishingMessages()
{
    return {QStringLiteral("Polishing your words…"), QStringLiteral("Cleaning up the filler…"),
            QStringLiteral("Fixing punctuation…"), QStringLiteral("Tidying things up…"),
            QStringLiteral("Almost there…")};
}

// A lost connection outranks the other status texts, and the note text needs both a new note and
// the listening phase; idle also reads as listening. While polishing, the status and symbol are
// hidden even when offline, and the rotating messages take their place.
void NotchOrbView::setState(PushToTalkPhase phase, DictationDestination destination, bool connected)
{
    m_phase = phase;
    const bool polishing = phase == PushToTalkPhase::polishing;
    m_spinner->setVisible(polishing);
    m_polishing->setVisible(polishing);
    m_status->setVisible(!polishing);
    m_symbol->setVisible(!polishing && !connected);
    if (!connected)
        m_status->setText(QStringLiteral("No internet"));
    else if (destination == DictationDestination::newNote && phase == PushToTalkPhase::listening)
        m_status->setText(QStringLiteral("Creating a note…"));
    else
        m_status->setText(QStringLiteral("Listening…"));
    // The phase decides whether the level counts, so the orb is updated even when the level itself
    // has not changed.
    m_orb->setAudioLevel(orbLevel());
    // Hidden children drop out of the layout, so the fitting size differs by phase. The resulting
    // resize reaches the panel through its event filter.
    adjustSize();
}

void NotchOrbView::setAudioLevel(float level)
{
    m_level = level;
    m_orb->setAudioLevel(orbLevel());
}

// Empty while polishing, because the hidden label still holds the text setState gave it.
QString NotchOrbView::statusText() const
{
    return m_phase == PushToTalkPhase::polishing ? QString() : m_status->text();
}

bool NotchOrbView::showsSpinner() const
{
    // Tests the spinner's own hidden flag, so the answer also holds while the panel is not on
    // screen.
    return !m_spinner->isHidden();
}

// Outside listening the orb rests at 0, but m_level is kept: a level of 0.6 received while
// polishing takes effect once listening starts.
float NotchOrbView::orbLevel() const
{
    return m_phase == PushToTalkPhase::listening ? m_level : 0.0f;
}

void NotchOrbView::placeOrb()
{
    m_orb->setGeometry(rect());
    // The orb starts at the view's origin, so the slot's geometry is valid in the orb's
    // coordinates without mapping.
    m_orb->setOrbRect(QRectF(m_orbSlot->geometry()));
}

void NotchOrbView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOrb();
}

// The layout can move the slot without resizing the view, which resizeEvent would miss.
bool NotchOrbView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_orbSlot && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeOrb();
    return QWidget::eventFilter(watched, event);
}

void NotchOrbView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

PushToTalkPanel::PushToTalkPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Zelm listening"));
    setFixedSize(kWidth, kHeight);

    m_view = new NotchOrbView(this);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The pill changes size with its status; whatever the cause, it is centred and shaped anew.
    m_view->installEventFilter(this);
    m_pillTop = pillTop(false);
    m_slide = new QVariantAnimation(this);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pillTop = value.toInt();
        updatePillGeometry();
    });
    updatePillGeometry();
}

// Centred across the area and flush with its top. The area's own x is added, so a screen that
// starts at 1920 gets the panel on itself and not on its neighbour.
QRect PushToTalkPanel::frameOn(const QRect& screenArea)
{
    return QRect(screenArea.x() + (screenArea.width() - kWidth) / 2, screenArea.top(), kWidth, kHeight);
}

// The pointer can lie outside every screen, hence the primary one as fallback; the result is null
// when there is no screen at all.
QScreen* PushToTalkPanel::activeScreen()
{
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

// Returns false with nothing moved when no screen exists. The available geometry keeps the panel
// clear of areas the desktop reserves, such as a menu bar.
bool PushToTalkPanel::place()
{
    QScreen* screen = activeScreen();
    if (!screen)
        return false;
    setScreen(screen);
    setGeometry(frameOn(screen->availableGeometry()));
    updatePillGeometry();
    return true;
}

void PushToTalkPanel::orderFront()
{
    show();
    raise();
}

void PushToTalkPanel::orderOut()
{
    // Stopped before the reset, or a further animation step would move the pill away from its
    // hidden place.
    m_slide->stop();
    hide();
    m_pillTop = pillTop(false);
    updatePillGeometry();
}

// The top in the panel's coordinates; the hidden place is measured upward from the window's edge,
// where the window clips the pill.
int PushToTalkPanel::pillTop(bool visible)
{
    return visible ? NotchOrbView::kRestGap : -NotchOrbView::kHiddenTravel;
}

// A repeated request leaves a running slide alone. A reversed one starts from the pill's present
// top, so turning back midway does not make it jump.
void PushToTalkPanel::setOrbVisible(bool visible)
{
    if (m_orbVisible == visible)
        return;
    m_orbVisible = visible;
    m_slide->stop();
    m_slide->setStartValue(m_pillTop);
    m_slide->setEndValue(pillTop(visible));
    // Springy on the way in, settled on the way out.
    m_slide->setDuration(visible ? 420 : 340);
    // OutBack runs past its end value before settling, so the pill briefly drops below its resting
    // gap.
    m_slide->setEasingCurve(visible ? QEasingCurve::OutBack : QEasingCurve::OutCubic);
    m_slide->start();
}

// Updating the geometry can itself resize the view and come back here; the nested call finds the
// size already right, so the recursion ends.
bool PushToTalkPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        updatePillGeometry();
    return QWidget::eventFilter(watched, event);
}

void PushToTalkPanel::updatePillGeometry()
{
    const QSize size = m_view->sizeHint();
    m_view->setGeometry(QRect(QPoint((kWidth - size.width()) / 2, m_pillTop), size));
    // The shape keeps the panel to the pill where no compositor draws the transparent rest.
    QPainterPath path;
    path.addRoundedRect(QRectF(m_view->geometry()), kCornerRadius, kCornerRadius);
    QRegion region(path.toFillPolygon().toPolygon());
    region &= QRegion(rect());
    // Qt treats an empty mask as no mask, which would uncover the whole window; a pill entirely
    // outside leaves a single pixel instead.
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

} // namespace zelm
