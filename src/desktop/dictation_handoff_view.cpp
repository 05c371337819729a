/*
 * Shows the screen for a running dictation session: texts, an orb driven by the audio level, an
 * offline banner, an error line, a stop button and an animated swipe hint. The constructor builds
 * the column and connects the session, the network monitor and the appearance to small update
 * methods, then runs those once to set the first state. Each update rereads its source instead of
 * relying on signal arguments. The orb is kept out of the layout and follows a placeholder through
 * an event filter, so that its halos can spread under the texts. Session and monitor are not
 * owned, and the updates allow for either being gone.
 */
#include "desktop/dictation_handoff_view.h"

#include "desktop/theme.h"
#include "desktop/zelm_siri_orb.h"
#include "dictation/dictation_session.h"
#include "settings/network_monitor.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/symbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zelm {

namespace {

// The platform's default side padding of the banner and the error line.
constexpr int kDefaultPadding = 16;

QFont titleFont()
{
    // The generic family and the style hint together let font matching settle on a serif face
    // available on the system. The size is in pixels, so it does not follow the point-to-pixel
    // scale.
    QFont font(QStringLiteral("serif"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(28);
    font.setWeight(QFont::DemiBold);
    return font;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Starts from the widget's own palette so its other roles survive, and sets all three text
    // roles because different widget types draw their text with different ones.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* centredLabel(const QString& text, const QFont& font, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Plain text keeps messages from being read as markup, while line breaks in them still count.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The quaternary style: the faintest ink, for shapes that only hint.
QColor quaternaryColor(bool dark)
{
    QColor color = Theme::inkTertiary().resolved(dark);
    // Replaces the ink's own alpha rather than multiplying it.
    color.setAlphaF(0.45);
    return color;
}

OrbColors handoffOrbColors()
{
    return OrbColors{QColor::fromRgbF(0.96f, 0.80f, 0.65f), QColor::fromRgbF(0.94f, 0.72f, 0.55f),
                     QColor::fromRgbF(0.97f, 0.82f, 0.72f), QColor::fromRgbF(0.99f, 0.96f, 0.91f),
                     QColor::fromRgbF(0.76f, 0.42f, 0.24f)};
}

} // namespace

// --- Swipe hint ------------------------------------------------------------------------------

SwipeHint::SwipeHint(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("handoffSwipeHint"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kPeriodMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Loops without end. The jump back to the left goes unseen, because the chevron is fully
    // transparent at the end of each run.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    connect(&Appearance::shared(), &Appearance::appearanceChanged, this, [this] { update(); });
    setFixedSize(sizeHint());
}

QSize SwipeHint::sizeHint() const
{
    // 240 wide: the chevron's 20 px box runs from x 10 to x 230, which leaves 10 px free at either
    // end.
    return QSize(2 * kTravel + 40, 20);
}

bool SwipeHint::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void SwipeHint::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs only while shown. With animations turned off the progress stays at 0, which leaves a
    // still, opaque chevron at the left.
    if (Animations::enabled() && !isAnimating())
        m_animation->start();
}

void SwipeHint::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
    // Stopping leaves the last value in place, so it is reset here; otherwise the next showing
    // could begin with a half-faded chevron.
    m_progress = 0;
}

void SwipeHint::paintEvent(QPaintEvent*)
{
    const bool dark = Appearance::shared().isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();

    // The capsule reaches 90 px either side of the centre, so the chevron's centre starts and ends
    // 10 px beyond it.
    const QRectF capsule(centre.x() - 90, centre.y() - 3, 180, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(quaternaryColor(dark));
    painter.drawRoundedRect(capsule, 3, 3);

    QFont chevronFont = Fonts::symbol(15);
    chevronFont.setWeight(QFont::Bold);
    painter.setFont(chevronFont);
    painter.setPen(Theme::inkSecondary().resolved(dark));
    // Set after the capsule is drawn, so only the chevron fades.
    painter.setOpacity(1.0 - m_progress);
    // At progress 0.25 the offset is -100 + 50 = -50 px and the opacity 0.75.
    const double x = -kTravel + 2 * kTravel * m_progress;
    const QRectF glyph(centre.x() + x - 10, 0, 20, height());
    painter.drawText(glyph, Qt::AlignCenter, Symbols::text(u"chevron.right.2"));
}

// --- Hand-off screen -------------------------------------------------------------------------

QString DictationHandoffView::titleText()
{
    return QStringLiteral("Swipe back to your app");
}

QString DictationHandoffView::explanationText()
{
    return QStringLiteral("The microphone is already listening.\nGo back to where you were typing \u2014 when\nyou "
                          "stop, Zelm polishes your words and\ntypes them for you.");
}

QString DictationHandoffView::offlineText()
{
    return QStringLiteral("No internet \u2014 Zelm can't polish your words");
}

QString DictationHandoffView::footnoteText()
{
    return QStringLiteral("Apple does not allow keyboards to use the\nmicrophone, so dictation has to start "
                          "here.\nSorry for the extra step!");
}

QString DictationHandoffView::stopButtonText()
{
    return QStringLiteral("Stop dictation");
}

DictationHandoffView::DictationHandoffView(DictationSession& session, NetworkMonitor& network, QWidget* parent)
    : QWidget(parent)
    , m_session(&session)
    , m_network(&network)
{
    setObjectName(QStringLiteral("dictationHandoffView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 6);
    column->setSpacing(0);

    // This stretch and the one before the footnote share the spare height equally, which keeps the
    // main block midway between the top and the footnote.
    column->addStretch(1);
    m_title = centredLabel(titleText(), titleFont(), QStringLiteral("handoffTitle"), this);
    column->addWidget(m_title);
    column->addSpacing(14);
    m_explanation = centredLabel(explanationText(), Fonts::text(15), QStringLiteral("handoffExplanation"), this);
    column->addWidget(m_explanation);
    column->addSpacing(36);

    // The layout holds the orb's square; the orb itself spreads its halos beyond it, under
    // the texts around.
    m_orbSlot = new QWidget(this);
    m_orbSlot->setObjectName(QStringLiteral("handoffOrbSlot"));
    m_orbSlot->setFixedSize(kOrbSide, kOrbSide);
    // The orb is not a layout item, so the slot's moves and resizes are the only cue for placing
    // it.
    m_orbSlot->installEventFilter(this);
    column->addWidget(m_orbSlot, 0, Qt::AlignHCenter);
    m_orb = new ZelmSiriOrb(handoffOrbColors(), this);
    m_orb->setObjectName(QStringLiteral("handoffOrb"));
    // The margins take up the halo room: the orb's widget is 320 px square, with the 200 px square
    // of the slot left inside.
    m_orb->setContentsMargins(kOrbHaloRoom, kOrbHaloRoom, kOrbHaloRoom, kOrbHaloRoom);
    // The halo room overlaps neighbouring widgets, so the orb must let the mouse through to them.
    m_orb->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_orb->setAudioLevel(session.audioLevel());
    // Puts the orb at the bottom of the sibling stack, so the texts are drawn over its halos.
    m_orb->lower();

    // The gap above the banner and the error line belongs to them, so a hidden one takes no space.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("handoffOfflineBanner"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(kDefaultPadding, 16, kDefaultPadding, 0);
    bannerRow->setSpacing(7);
    bannerRow->addStretch(1);
    m_bannerSymbol = new QLabel(Symbols::text(u"wifi.slash"), m_banner);
    QFont symbolFont = Fonts::symbol(13);
    symbolFont.setWeight(QFont::DemiBold);
    m_bannerSymbol->setFont(symbolFont);
    bannerRow->addWidget(m_bannerSymbol, 0, Qt::AlignVCenter);
    m_bannerText = new QLabel(offlineText(), m_banner);
    m_bannerText->setObjectName(QStringLiteral("handoffOfflineText"));
    m_bannerText->setFont(Fonts::text(13, QFont::Medium));
    m_bannerText->setTextFormat(Qt::PlainText);
    bannerRow->addWidget(m_bannerText, 0, Qt::AlignVCenter);
    bannerRow->addStretch(1);
    column->addWidget(m_banner);

    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("handoffErrorRow"));
    auto* errorLayout = new QVBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(kDefaultPadding, 16, kDefaultPadding, 0);
    m_error = centredLabel(QString(), Fonts::text(12), QStringLiteral("handoffError"), m_errorRow);
    m_error->setWordWrap(true);
    // An empty message still keeps its line.
    m_error->setMinimumHeight(QFontMetrics(m_error->font()).height());
    errorLayout->addWidget(m_error);
    column->addWidget(m_errorRow);

    column->addStretch(1);
    m_footnote = centredLabel(footnoteText(), Fonts::text(12), QStringLiteral("handoffFootnote"), this);
    column->addWidget(m_footnote);
    column->addSpacing(18);

    m_stopButton = new QPushButton(stopButtonText(), this);
    m_stopButton->setObjectName(QStringLiteral("handoffStopButton"));
    m_stopButton->setFont(Fonts::text(15, QFont::Medium));
    m_stopButton->setCursor(Qt::PointingHandCursor);
    m_stopButton->setDefault(true);
    column->addWidget(m_stopButton, 0, Qt::AlignHCenter);
    column->addSpacing(26);

    m_swipeHint = new SwipeHint(this);
    column->addWidget(m_swipeHint, 0, Qt::AlignHCenter);

    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->end();
    });
    connect(&session, &DictationSession::audioLevelChanged, this, [this] {
        if (m_session)
            m_orb->setAudioLevel(m_session->audioLevel());
    });
    connect(&session, &DictationSession::errorMessageChanged, this, &DictationHandoffView::updateError);
    connect(&network, &NetworkMonitor::isConnectedChanged, this, &DictationHandoffView::updateOffline);
    connect(&Appearance::shared(), &Appearance::appearanceChanged, this, &DictationHandoffView::applyColors);

    // The signals report only later changes, so the colours and the visibility of both optional
    // rows have to be set once from the current state.
    applyColors();
    updateOffline();
    updateError();
}

bool DictationHandoffView::eventFilter(QObject* watched, QEvent* event)
{
    // Only observes: the event still goes on to the base class and then to the slot itself.
    if (watched == m_orbSlot && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeOrb();
    return QWidget::eventFilter(watched, event);
}

void DictationHandoffView::placeOrb()
{
    // Slot and orb share this widget as parent, so the slot's geometry can be used as it is. A
    // slot at (120, 200) puts the orb at (60, 140), 320 px square.
    m_orb->setGeometry(m_orbSlot->geometry().adjusted(-kOrbHaloRoom, -kOrbHaloRoom, kOrbHaloRoom, kOrbHaloRoom));
}

void DictationHandoffView::updateOffline()
{
    // Once the monitor is gone the banner stays hidden, since nothing reports being offline any
    // more.
    m_banner->setVisible(m_network && !m_network->isConnected());
}

void DictationHandoffView::updateError()
{
    const std::optional<QString> message = m_session ? m_session->errorMessage() : std::nullopt;
    m_error->setText(message.value_or(QString()));
    // Presence decides, not length: no message hides the row together with its gap, while an empty
    // message keeps it visible.
    m_errorRow->setVisible(message.has_value());
}

void DictationHandoffView::applyColors()
{
    const bool dark = Appearance::shared().isDark();
    setTextColor(m_title, Theme::ink().resolved(dark));
    setTextColor(m_explanation, Theme::inkSecondary().resolved(dark));
    setTextColor(m_bannerSymbol, Theme::danger());
    setTextColor(m_bannerText, Theme::danger());
    setTextColor(m_error, Theme::danger());
    setTextColor(m_footnote, Theme::inkTertiary().resolved(dark));

    // Written as #AARRGGBB, which style sheets accept; the default form of the name would drop the
    // alpha.
    const auto css = [](const QColor& color) { return color.name(QColor::HexArgb); };
    // The hairline colour serves twice, as border and as pressed background. The pressed rule must
    // follow the hover rule: both match a button held under the pointer, and the later one wins.
    m_stopButton->setStyleSheet(
        QStringLiteral("QPushButton#handoffStopButton { color: %1; background: %2; border: 1px solid %3;"
                       " border-radius: 10px; padding: 8px 24px; }"
                       "QPushButton#handoffStopButton:hover { background: %4; color: %5; }"
                       "QPushButton#handoffStopButton:pressed { background: %3; }"
                       "QPushButton#handoffStopButton:focus { outline: none; }")
            .arg(css(Theme::inkSecondary().resolved(dark)), css(Theme::surface().resolved(dark)),
                 css(Theme::hairline().resolved(dark)), css(Theme::surfaceMuted().resolved(dark)),
                 css(Theme::ink().resolved(dark))));
    // The background is painted from the theme in paintEvent(), which the palette changes on the
    // child labels do not repaint.
    update();
}

void DictationHandoffView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background().resolved(Appearance::shared().isDark()));
}

} // namespace zelm
