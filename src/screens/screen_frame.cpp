#include "screens/screen_frame.h"

#include "desktop/card_column_layout.h"
#include "desktop/theme.h"
#include "ui/color.h"

#include <QEvent>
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
{
    m_column->setMaxColumnWidth(kColumnWidth);
    m_column->setPadding(kPaddingH, kPaddingTop, kSpacing + kBottomSpacer);
    m_column->setSpacing(kSpacing);

    m_content->setObjectName(QStringLiteral("screenContent"));

    m_scroll->setObjectName(QStringLiteral("screenScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Clicks on the column's buttons leave the focus in the fields.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(m_content);
    // The gradient behind shows through: the scroll area fills its content by default.
    m_content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { applyAppearance(); });
    applyAppearance();
}

void ScreenFrame::applyAppearance()
{
    // A slim scroll indicator in the ink colour, with no track, that fits the cards.
    const bool dark = m_appearance && m_appearance->isDark();
    const QColor handle = Theme::ink().withOpacity(0.22).resolved(dark);
    const QColor pressed = Theme::ink().withOpacity(0.4).resolved(dark);
    const auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    m_scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 11px; margin: 2px 2px 2px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px;"
                       " margin: 0 2px 0 2px; }"
                       "QScrollBar::handle:vertical:pressed { background: %2; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(rgba(handle), rgba(pressed)));
    update();
}

void ScreenFrame::addCard(QWidget* card)
{
    m_column->addWidget(card);
}

void ScreenFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = m_appearance && m_appearance->isDark();
    painter.fillRect(rect(), Theme::backgroundGradient().resolved(QRectF(rect()), dark));
}

bool ScreenFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Presses that no control took bubble up through the content to the viewport; they end the
    // editing of fields.
    if (watched == m_scroll->viewport() && event->type() == QEvent::MouseButtonPress)
        Q_EMIT backgroundClicked();
    return QWidget::eventFilter(watched, event);
}

} // namespace zelm
