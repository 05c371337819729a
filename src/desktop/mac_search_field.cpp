/*
 * Lays out a glass label, a line edit and a clear button in a row and paints the rounded card
 * behind them. The line edit holds the text: typing, setText and clear all end in its textChanged
 * signal, which shows or hides the clear button before it is passed on. Focus changes arrive
 * through an event filter and cause a repaint, since the border colour depends on them. The widget
 * is larger than the shape it draws, and layout, painting and clicks all take the difference from
 * shadowMargins.
 */
#include "desktop/mac_search_field.h"

#include "desktop/theme.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/rounded_shadow.h"
#include "ui/symbol_button.h"
#include "ui/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zelm {

MacSearchField::MacSearchField(const QString& prompt, QWidget* parent)
    : QWidget(parent)
    , m_glass(new QLabel(this))
    , m_edit(new QLineEdit(this))
    , m_clear(new SymbolButton(QStringLiteral("xmark.circle.fill"), 14, Theme::inkTertiary(), this))
    , m_prompt(prompt)
{
    setObjectName(QStringLiteral("macSearchField"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);

    m_glass->setObjectName(QStringLiteral("searchGlass"));
    m_glass->setFont(Fonts::symbol(14));
    m_glass->setText(Symbols::text(u"magnifyingglass"));
    m_glass->setAlignment(Qt::AlignCenter);
    m_glass->setFixedSize(14, 14);

    m_edit->setObjectName(QStringLiteral("searchText"));
    m_edit->setFrame(false);
    m_edit->setFont(Fonts::text(15));
    m_edit->setPlaceholderText(prompt);
    // Focus is shown by the border in paintEvent; macOS would otherwise draw its own ring around
    // the inner text field.
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setClearButtonEnabled(false);
    m_edit->setAccessibleName(prompt);
    m_edit->installEventFilter(this);

    m_clear->setObjectName(QStringLiteral("searchClear"));
    m_clear->setAccessibleName(tr("Clear"));
    // Without its own cursor the button would inherit the I-beam set on the whole widget.
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setVisible(false);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(kSpacing);
    layout->setContentsMargins(shadowMargins() + QMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV));
    layout->addWidget(m_glass, 0, Qt::AlignVCenter);
    layout->addWidget(m_edit, 1, Qt::AlignVCenter);
    layout->addWidget(m_clear, 0, Qt::AlignVCenter);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        Q_EMIT textChanged(text);
    });
    connect(m_clear, &QAbstractButton::clicked, this, &MacSearchField::clear);
    // Comes last because it colours the glass and the text field and hands the appearance to the
    // clear button.
    setAppearance(&Appearance::shared());
}

MacSearchField::~MacSearchField()
{
    // The text field outlives this part of the object; its last focus change is not ours to report.
    m_edit->removeEventFilter(this);
}

QString MacSearchField::text() const
{
    return m_edit->text();
}

void MacSearchField::setText(const QString& text)
{
    // QLineEdit::setText moves the caret to the end and drops selection and undo history, so a
    // caller that echoes textChanged back must not reach it.
    if (text != m_edit->text())
        m_edit->setText(text);
}

void MacSearchField::setPrompt(const QString& prompt)
{
    m_prompt = prompt;
    m_edit->setPlaceholderText(prompt);
    m_edit->setAccessibleName(prompt);
}

void MacSearchField::clear()
{
    setText(QString());
}

QWidget* MacSearchField::clearButton() const
{
    return m_clear;
}

void MacSearchField::setAppearance(Appearance* appearance)
{
    // The former appearance must stop triggering repaints here. Null is accepted: nothing is
    // connected and the colours resolve as light.
    disconnect(m_appearanceConnection);
    m_appearance = appearance;
    if (appearance)
        m_appearanceConnection = connect(appearance, &Appearance::appearanceChanged, this, [this] { applyAppearance(); });
    m_clear->setAppearance(appearance);
    applyAppearance();
}

bool MacSearchField::isDark() const
{
    return m_appearance && m_appearance->isDark();
}

void MacSearchField::applyAppearance()
{
    const bool dark = isDark();
    QPalette glass = m_glass->palette();
    glass.setColor(QPalette::WindowText, Theme::inkTertiary().resolved(dark));
    m_glass->setPalette(glass);

    QPalette edit = m_edit->palette();
    // Lets the card painted by paintEvent show through the text field.
    edit.setColor(QPalette::Base, Qt::transparent);
    edit.setColor(QPalette::Text, Theme::ink().resolved(dark));
    edit.setColor(QPalette::PlaceholderText, Theme::inkTertiary().resolved(dark));
    // A factor below 100 darkens: 80 turns a brightness of 200 into 160. Selected text keeps the
    // ink colour, so the highlight moves away from it in both modes.
    edit.setColor(QPalette::Highlight, Theme::accent().resolved(dark).lighter(dark ? 80 : 160));
    edit.setColor(QPalette::HighlightedText, Theme::ink().resolved(dark));
    m_edit->setPalette(edit);
    update();
}

QMargins MacSearchField::shadowMargins()
{
    const int spread = RoundedShadow::spread(kShadowRadius);
    const int dy = qRound(kShadowOffsetY);
    // The shadow is shifted down by 3, so that much room moves from top to bottom: a spread of 16
    // gives 13 above and 19 below.
    return QMargins(spread, std::max(0, spread - dy), spread, spread + dy);
}

QRect MacSearchField::fieldRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

void MacSearchField::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    // Set before the signal, so a listener that asks isFocused gets the new value.
    m_focused = focused;
    update();
    Q_EMIT focusedChanged(focused);
}

bool MacSearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn)
            setFocused(true);
        else if (event->type() == QEvent::FocusOut)
            setFocused(false);
    }
    // Focus events are only observed; the text field still handles them itself.
    return QWidget::eventFilter(watched, event);
}

void MacSearchField::mousePressEvent(QMouseEvent* event)
{
    // A click on the padding or the glass focuses the text, as on the rounded shape as a whole.
    if (fieldRect().contains(event->position().toPoint())) {
        m_edit->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    // Presses on the shadow band around the shape do not focus the text.
    QWidget::mousePressEvent(event);
}

void MacSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const QRectF shape = fieldRect();
    QColor shadow(Qt::black);
    shadow.setAlphaF(float(kShadowOpacity));
    RoundedShadow::paint(painter, shape, kCornerRadius, kShadowRadius, QPointF(0, kShadowOffsetY), shadow);

    QPainterPath path;
    path.addRoundedRect(shape, kCornerRadius, kCornerRadius);
    painter.fillPath(path, Theme::card().resolved(dark));
    const QColor border = m_focused ? Theme::accent().withOpacity(kFocusedBorderOpacity).resolved(dark)
                                    : Theme::hairline().resolved(dark);
    // Stroked inside the shape: the line's outer edge is the shape's edge.
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // A pen of width 1 is centred on its path: with a left edge at 10 the path runs at 10.5 and
    // the line covers 10 to 11. The radius shrinks by the same half to keep the corners
    // concentric.
    painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
}

} // namespace zelm
