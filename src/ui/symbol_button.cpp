/*
 * Paints two widgets in colours that follow an Appearance: a button showing one glyph and a text
 * label that wraps or elides. Both subscribe through follow and resolve their colour while
 * painting, so a change of appearance needs a repaint and no cache reset. The label gets its lines
 * from linesFor, which heightForWidth and paintEvent share and which remembers one width. A change
 * to the text, wrap mode or font must therefore go through forgetLines.
 */
#include "ui/symbol_button.h"

#include "ui/fonts.h"
#include "ui/symbols.h"
#include "ui/text_lines.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace zelm {

namespace {
// Follows `appearance` with a repaint of `widget`; Appearance::shared() stands in for none.
QMetaObject::Connection follow(QWidget* widget, QPointer<Appearance>& slot, QMetaObject::Connection old,
                               Appearance* appearance)
{
    // Dropped first, or the widget would go on repainting for an appearance it no longer shows.
    QObject::disconnect(old);
    slot = appearance;
    widget->update();
    // Without an appearance there is nothing to connect; the widgets then resolve their colour as
    // not dark.
    if (!appearance)
        return {};
    // The widget is the context object, so the connection ends when it is destroyed.
    return QObject::connect(appearance, &Appearance::appearanceChanged, widget, [widget] { widget->update(); });
}
} // namespace

SymbolButton::SymbolButton(const QString& symbolName, qreal size, const AdaptiveColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbolName)
    , m_size(size)
    , m_color(color)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(Fonts::symbol(size));
    setAppearance(&Appearance::shared());
}

void SymbolButton::setSymbolName(const QString& symbolName)
{
    if (m_symbol == symbolName)
        return;
    m_symbol = symbolName;
    update();
}

void SymbolButton::setAppearance(Appearance* appearance)
{
    m_appearanceConnection = follow(this, m_appearance, m_appearanceConnection, appearance);
}

QSize SymbolButton::sizeHint() const
{
    const int side = qCeil(m_size);
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (isDown())
        painter.setOpacity(kPressedOpacity);
    // setOpacity replaces the earlier value instead of multiplying it: a disabled button held down
    // is drawn at 0.4, not 0.22.
    if (!isEnabled())
        painter.setOpacity(0.4);
    painter.setFont(font());
    // The QPointer turns null when the appearance is deleted, which reads as not dark.
    painter.setPen(m_color.resolved(m_appearance && m_appearance->isDark()));
    painter.drawText(rect(), Qt::AlignCenter, Symbols::text(m_symbol));
}

AdaptiveLabel::AdaptiveLabel(const QString& text, const QFont& font, const AdaptiveColor& color, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAppearance(&Appearance::shared());
}

void AdaptiveLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Must come before the next measuring, which would otherwise reuse lines of the old text.
    forgetLines();
    updateGeometry();
    update();
}

void AdaptiveLabel::setColor(const AdaptiveColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void AdaptiveLabel::setWordWrap(bool wrap)
{
    m_wrap = wrap;
    forgetLines();
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    // A fixed height would cap the label at one line, whatever its height for the width.
    policy.setVerticalPolicy(wrap ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    setSizePolicy(policy);
    updateGeometry();
}

void AdaptiveLabel::setLineSpacing(qreal spacing)
{
    // The cached lines stay valid: spacing moves lines apart but does not change where they break.
    m_lineSpacing = spacing;
    updateGeometry();
}

void AdaptiveLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void AdaptiveLabel::setAppearance(Appearance* appearance)
{
    m_appearanceConnection = follow(this, m_appearance, m_appearanceConnection, appearance);
}

bool AdaptiveLabel::isDark() const
{
    return m_appearance && m_appearance->isDark();
}

QSize AdaptiveLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal width = 0;
    // A wrapping label is measured at its own newlines, as if the width were unlimited; otherwise
    // the text counts as one line.
    const QStringList lines = m_wrap ? m_text.split(QLatin1Char('\n')) : QStringList{m_text};
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const int height = qCeil(lines.size() * metrics.height() + (lines.size() - 1) * m_lineSpacing);
    // The spare pixel keeps a label laid out at exactly its hint from eliding or wrapping through
    // rounding.
    return {qCeil(width) + 1, height};
}

QSize AdaptiveLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    // A wrapping label may narrow to about four average characters, while a single line may shrink
    // to nothing because it elides.
    if (m_wrap)
        return {qCeil(metrics.averageCharWidth() * 4), qCeil(metrics.height())};
    return {0, qCeil(metrics.height())};
}

int AdaptiveLabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    if (!m_wrap)
        return qCeil(metrics.height());
    const qsizetype lines = std::max<qsizetype>(1, linesFor(width).size());
    return qCeil(lines * metrics.height() + (lines - 1) * m_lineSpacing);
}

const QStringList& AdaptiveLabel::linesFor(int width) const
{
    if (width != m_linesWidth) {
        // The half pixel lets a line that exceeds the width by a rounding error, say 80.3 in 80,
        // stay whole.
        m_lines = m_wrap ? wrappedLines(m_text, font(), width)
                         : QStringList{QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, width + 0.5)};
        m_linesWidth = width;
    }
    return m_lines;
}

// -1 matches no real widget width, so the next linesFor lays the text out again.
void AdaptiveLabel::forgetLines()
{
    m_linesWidth = -1;
    m_lines.clear();
}

// Covers fonts set on the label and those inherited from a parent, as Qt reports both with this
// event.
void AdaptiveLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        forgetLines();
    QWidget::changeEvent(event);
}

void AdaptiveLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_color.resolved(isDark()));
    const QFontMetricsF metrics(font());
    const QStringList& lines = linesFor(width());
    // Entries that remain keep their shaped text, and prepare redoes those whose line differs. A
    // list that shrinks drops its tail.
    m_shaped.resize(lines.size());
    const qreal blockHeight = lines.size() * metrics.height() + (lines.size() - 1) * m_lineSpacing;
    qreal y = 0;
    // A block taller than the widget gives a negative y and loses as much at the top as at the
    // bottom: 56 in a height of 40 starts at -8.
    if (m_alignment & Qt::AlignVCenter)
        y = (height() - blockHeight) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - blockHeight;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // No elide width is passed, since linesFor has already cut the line to fit.
        const qreal advance = m_shaped[i].prepare(font(), lines[i]);
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width() - advance) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width() - advance;
        m_shaped[i].drawPrepared(painter, QPointF(x, y));
        y += metrics.height() + m_lineSpacing;
    }
}

} // namespace zelm
