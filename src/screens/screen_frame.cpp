/*
 * Builds a scrolling column of cards over a painted gradient, with a scroll indicator laid on top
 * of the content's right edge. The scroll area's own bar stays hidden but remains the source of
 * the range and position, which updateIndicator() copies to the visible one. Cards go through
 * addCard() into the column's layout. Mouse presses reach eventFilter() through the viewport and
 * leave as backgroundClicked().
 */
#include "screens/screen_frame.h"

#include "desktop/app_look.h"
#include "desktop/background_gradient.h"
#include "desktop/card_column_layout.h"
#include "desktop/theme.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/symbol_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelm {

ScreenFrame::ScreenFrame(Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(&appearance)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_column(new CardColumnLayout(m_content))
    , m_indicator(new QScrollBar(Qt::Vertical, this))
{
    // Every pixel is painted: what lies under the frame is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_column->setMaxColumnWidth(kColumnWidth);
    // The bottom padding is 16 + 100 = 116, so the last card can be scrolled well clear of the
    // lower edge.
    m_column->setPadding(kPaddingH, kPaddingTop, kSpacing + kBottomSpacer);
    m_column->setSpacing(kSpacing);

    m_content->setObjectName(QStringLiteral("screenContent"));

    m_scroll->setObjectName(QStringLiteral("screenScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Clicks on the column's buttons leave the focus in the fields.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The content follows the width of the viewport, so the column is laid out anew when the frame
    // is resized.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area takes ownership of the content here. It also turns the content's background fill
    // on, so the calls that turn it off have to come after this one.
    m_scroll->setWidget(m_content);
    // The gradient behind shows through: the scroll area fills its content by default.
    m_content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // The indicator mirrors the area's own (hidden) scroll bar, both ways.
    m_indicator->setObjectName(QStringLiteral("scrollIndicator"));
    m_indicator->setFocusPolicy(Qt::NoFocus);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this] { updateIndicator(); });
    // The two connections do not loop: setValue() emits nothing when the value is already the one
    // given.
    connect(bar, &QScrollBar::valueChanged, m_indicator, &QScrollBar::setValue);
    connect(m_indicator, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    updateIndicator();

    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { applyAppearance(); });
    // The signal reports only later changes, so the first style is applied by hand.
    applyAppearance();
}

void ScreenFrame::applyAppearance()
{
    styleScrollIndicator(*m_indicator, m_appearance && m_appearance->isDark(), kIndicatorWidth);
    update();
}

void ScreenFrame::setShowsScrollIndicator(bool shows)
{
    m_showsIndicator = shows;
    updateIndicator();
}

void ScreenFrame::updateIndicator()
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // The range goes first because setValue() clamps to it: a value of 500 set while the maximum
    // is still 300 would end at 300.
    m_indicator->setRange(bar->minimum(), bar->maximum());
    m_indicator->setPageStep(bar->pageStep());
    m_indicator->setSingleStep(bar->singleStep());
    m_indicator->setValue(bar->value());
    m_indicator->setVisible(m_showsIndicator && bar->maximum() > bar->minimum());
    // The indicator overlaps the scroll area, its sibling, and would be hidden if it lay below it.
    m_indicator->raise();
}

void ScreenFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The indicator is not in the layout, so it is placed by hand at each resize.
    m_indicator->setGeometry(width() - kIndicatorWidth, 0, kIndicatorWidth, height());
    updateIndicator();
}

void ScreenFrame::addCard(QWidget* card)
{
    m_column->addWidget(card);
}

AdaptiveLabel* ScreenFrame::addTitle(const QString& title)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("titleRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 26, 0, 2);
    layout->setSpacing(6);
    auto* label = new AdaptiveLabel(title, Fonts::text(30, QFont::Bold), Theme::ink());
    label->setObjectName(QStringLiteral("screenTitle"));
    label->setAppearance(m_appearance);
    layout->addWidget(label);
    // The stretch takes the spare width and keeps the title at the left.
    layout->addStretch(1);
    addCard(row);
    return label;
}

void ScreenFrame::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Only the exposed region is handed on. With the opaque attribute set, Qt clears nothing
    // beforehand, so that region has to be covered in full.
    paintBackgroundGradient(painter, size(), m_appearance && m_appearance->isDark(), event->region());
}

bool ScreenFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Presses that no control took bubble up through the content to the viewport; they end the
    // editing of fields.
    if (watched == m_scroll->viewport() && event->type() == QEvent::MouseButtonPress)
        Q_EMIT backgroundClicked();
    // The press is only observed: the base returns false, so the viewport still gets the event.
    return QWidget::eventFilter(watched, event);
}

} // namespace zelm
