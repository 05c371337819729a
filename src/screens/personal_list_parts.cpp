/*
 * Builds the labels, cards and divider line from which the list screens are put together. The
 * label helpers create a label with its font and colour and attach the appearance; the two card
 * helpers stack such labels in a plain body widget and wrap it in a glass card. What the helpers
 * return has no parent yet, so the caller has to place it somewhere that takes ownership. The
 * divider paints itself and repaints when the appearance changes.
 */
#include "screens/personal_list_parts.h"

#include "desktop/glass_card.h"
#include "desktop/theme.h"
#include "ui/fonts.h"
#include "ui/symbol_button.h"
#include "ui/symbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace zelm {
namespace personal {

AdaptiveLabel* sectionLabel(const QString& text, Appearance& appearance)
{
    auto* label = new AdaptiveLabel(text, Fonts::tracked(Fonts::text(10, QFont::Bold), 2), Theme::inkTertiary());
    label->setAppearance(&appearance);
    return label;
}

AdaptiveLabel* symbolLabel(const QString& symbolName, qreal size, const AdaptiveColor& color, Appearance& appearance,
                           int frameWidth)
{
    auto* label = new AdaptiveLabel(Symbols::text(symbolName), Fonts::symbol(size), color);
    label->setAppearance(&appearance);
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The font's line height is the side, so a `frameWidth` of 0 gives a square, and a positive
    // one changes only the width. Rounding up keeps fractional metrics from clipping the glyph.
    const int side = qCeil(QFontMetricsF(label->font()).height());
    label->setFixedSize(frameWidth > 0 ? frameWidth : side, side);
    return label;
}

AdaptiveLabel* textLabel(const QString& text, qreal size, QFont::Weight weight, const AdaptiveColor& color,
                         Appearance& appearance, bool wrap)
{
    auto* label = new AdaptiveLabel(text, Fonts::text(size, weight), color);
    label->setAppearance(&appearance);
    label->setWordWrap(wrap);
    return label;
}

GlassCard* headerCard(const QString& symbolName, const QString& title, const QString& explanation, QWidget* examples,
                      Appearance& appearance)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(symbolLabel(symbolName, 16, Theme::accent(), appearance));
    // The stretch of 1 hands the title all the width that the fixed-size symbol leaves.
    titleRow->addWidget(textLabel(title, 17, QFont::Bold, Theme::ink(), appearance), 1);
    column->addLayout(titleRow);

    AdaptiveLabel* text = textLabel(explanation, 13, QFont::Normal, Theme::inkSecondary(), appearance, true);
    text->setLineSpacing(2);
    column->addWidget(text);
    // Adding `examples` to the layout makes it a child of the body, so the card owns it from here
    // on.
    column->addWidget(examples);

    auto* card = new GlassCard(body, 20);
    card->setAppearance(&appearance);
    return card;
}

GlassCard* emptyStateCard(const QString& symbolName, const QString& title, const QString& message,
                          Appearance& appearance)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);
    // The symbol has a fixed size and is centred by the layout; the labels below span the width
    // and centre their text inside themselves.
    column->addWidget(symbolLabel(symbolName, 24, Theme::inkTertiary(), appearance), 0, Qt::AlignHCenter);
    AdaptiveLabel* heading = textLabel(title, 14, QFont::DemiBold, Theme::inkSecondary(), appearance);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    AdaptiveLabel* text = textLabel(message, 12.5, QFont::Normal, Theme::inkTertiary(), appearance, true);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(text);

    auto* card = new GlassCard(body, 20);
    card->setAppearance(&appearance);
    return card;
}

} // namespace personal

ListDivider::ListDivider(Appearance& appearance, QWidget* parent)
    : ListDivider(appearance, kInset, Theme::ink().withOpacity(kOpacity), parent)
{
}

ListDivider::ListDivider(Appearance& appearance, int inset, const AdaptiveColor& color, QWidget* parent)
    : QWidget(parent)
    , m_appearance(&appearance)
    , m_inset(inset)
    , m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Colours are resolved while painting, so a repaint is all that a change of appearance needs.
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

void ListDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The leading side is the left or the right one, depending on the layout direction. At a width
    // of 300 and an inset of 16 the line covers 16 to 300, or 0 to 284 from right to left.
    const QRect line = layoutDirection() == Qt::RightToLeft ? QRect(0, 0, width() - m_inset, 1)
                                                            : QRect(m_inset, 0, width() - m_inset, 1);
    // The pointer turns null if the appearance is destroyed first; the line then takes its light
    // colour.
    painter.fillRect(line, m_color.resolved(m_appearance && m_appearance->isDark()));
}

} // namespace zelm
