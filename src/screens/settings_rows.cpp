/*
 * Paints the rows and small controls of the settings cards and reports clicks through the signals
 * of QAbstractButton. A control's sizeHint() and paintEvent() rely on the same fonts and paddings,
 * so a change to one has to be made in the other. Rows based on SettingsRow call beginPaint()
 * first, then drawSymbol() and drawLine(), which take their shaped lines in the order of the
 * calls. Setters store the new state and repaint. The choice button and the switch also run a
 * spring between 0 and 1, and each step of it causes a paint. A change of appearance repaints them
 * all.
 */
#include "screens/settings_rows.h"

#include "desktop/hover_row_highlight.h"
#include "desktop/key_labels.h"
#include "desktop/theme.h"
#include "ui/cached_shape.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/spring_animation.h"
#include "ui/symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zelm {

namespace {

// The spring of the choice rows' selection.
constexpr Spring kChoiceSpring{0.32, 0.72};

// Serves text and symbol fonts alike. For symbols the paint code also uses it as the width of the
// box, so a glyph gets a square to be centred in.
qreal lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

// Filling a path takes the brush as an argument, so the painter's own pen and brush stay as the
// caller set them.
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, brush);
}

// A 1-point border drawn inside the edge of a rounded rectangle.
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    if (color.alpha() == 0)
        return;
    painter.save();
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so a path on the edge itself would put half the line outside.
    // Moved in by 0.5, a rectangle from 0 to 100 has its path at 0.5 and 99.5, and the line covers
    // 0 to 1 and 99 to 100. The radius shrinks by the same 0.5 to keep the corners parallel.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

} // namespace

// --- SettingsSectionHeader ---------------------------------------------------------------------

namespace {
// These two are added to the text height in sizeHint() and taken off again in paintEvent(), which
// leaves exactly one line for the text.
constexpr int kHeaderTop = 16;
constexpr int kHeaderBottom = 10;

// One source for measuring and painting: the letter spacing widens the text, so measuring with an
// untracked font would give too small a hint.
QFont headerFont()
{
    return Fonts::tracked(Fonts::text(12, QFont::Bold), 1.2);
}
} // namespace

SettingsSectionHeader::SettingsSectionHeader(const QString& title, Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_text(title.toUpper())
    , m_appearance(&appearance)
{
    // The name is the upper-case text, the same string that is measured and drawn.
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

QSize SettingsSectionHeader::sizeHint() const
{
    const QFontMetricsF metrics(headerFont());
    return {qCeil(metrics.horizontalAdvance(m_text)) + 2 * SettingsRow::kPaddingH,
            qCeil(metrics.height()) + kHeaderTop + kHeaderBottom};
}

void SettingsSectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF text = QRectF(rect()).adjusted(SettingsRow::kPaddingH, kHeaderTop, -SettingsRow::kPaddingH,
                                                -kHeaderBottom);
    painter.setFont(headerFont());
    painter.setPen(Theme::inkTertiary().resolved(m_appearance && m_appearance->isDark()));
    m_shapedText.draw(painter, text, Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// --- SettingsRowDivider ------------------------------------------------------------------------

SettingsRowDivider::SettingsRowDivider(Appearance& appearance, QWidget* parent)
    : ListDivider(appearance, kInset, Theme::hairline(), parent)
{
}

// --- SettingsRow -------------------------------------------------------------------------------

SettingsRow::SettingsRow(Appearance& appearance, QWidget* parent)
    : QAbstractButton(parent)
    , m_appearance(&appearance)
{
    // A click on a row leaves the keyboard focus where it was, and Tab passes the rows by.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Derived rows need no connection of their own: update() leads to their paintEvent().
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

bool SettingsRow::isDark() const
{
    return m_appearance && m_appearance->isDark();
}

// Has to be the first call of each paint. It sends nextShapedLine() back to the start; without
// that, every paint would add new lines to the list instead of using the kept ones. The pressed
// opacity set here applies to all that is drawn after it.
void SettingsRow::beginPaint(QPainter& painter)
{
    m_nextShaped = 0;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (isDown())
        painter.setOpacity(kPressedOpacity);
}

ShapedLine& SettingsRow::nextShapedLine()
{
    if (m_nextShaped == m_shaped.size())
        m_shaped.emplace_back();
    return m_shaped[m_nextShaped++];
}

void SettingsRow::drawSymbol(QPainter& painter, const QRectF& rect, const QString& name, qreal size,
                             const QColor& color)
{
    painter.setFont(Fonts::symbol(size));
    painter.setPen(color);
    // The painter keeps this font and pen afterwards, so code that follows must set its own.
    nextShapedLine().draw(painter, rect, Qt::AlignCenter, Symbols::text(name));
}

void SettingsRow::drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                           const QColor& color, Qt::Alignment alignment)
{
    painter.setFont(font);
    painter.setPen(color);
    // The width of the rectangle is also the limit for eliding, so callers pass only the space
    // that is really free.
    nextShapedLine().drawElided(painter, rect, alignment, text, rect.width());
}

// --- SettingsValueRow --------------------------------------------------------------------------

namespace {
QFont valueTitleFont() { return Fonts::text(16); }
QFont valueFont() { return Fonts::text(15); }
constexpr qreal kValueSymbolSize = 18;
constexpr qreal kIndicatorSize = 14;
} // namespace

SettingsValueRow::SettingsValueRow(const QString& symbolName, const QString& title, const QString& value,
                                   bool showsDisclosure, Appearance& appearance, QWidget* parent)
    : SettingsRow(appearance, parent)
    , m_symbol(symbolName)
    , m_title(title)
    , m_value(value)
    , m_showsDisclosure(showsDisclosure)
{
    setAccessibleName(title);
    setAccessibleDescription(value);
}

// The title's width is part of sizeHint(), so the layout is told as well as the painter. Setting
// the same title again costs neither.
void SettingsValueRow::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void SettingsValueRow::setValue(const QString& value)
{
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleDescription(value);
    update();
}

QString SettingsValueRow::indicatorSymbol() const
{
    return m_showsDisclosure ? QStringLiteral("chevron.right") : QStringLiteral("chevron.up.chevron.down");
}

QSize SettingsValueRow::sizeHint() const
{
    // The tallest of the three fonts sets the height, so neither the symbol nor either text is
    // cut, whichever font is largest.
    const qreal content = std::max({lineHeight(valueTitleFont()), lineHeight(valueFont()),
                                    lineHeight(Fonts::symbol(kValueSymbolSize))});
    const int width = 2 * kPaddingH + kSymbolFrame + kSpacing
        + qCeil(QFontMetricsF(valueTitleFont()).horizontalAdvance(m_title)) + kSpacing
        + qCeil(QFontMetricsF(valueFont()).horizontalAdvance(m_value)) + kSpacing + qCeil(kIndicatorSize);
    return {width, qCeil(content) + 2 * kPaddingV};
}

// Lets a layout squeeze the row down to its symbol: the texts elide, so only the height has to be
// kept.
QSize SettingsValueRow::minimumSizeHint() const
{
    return {2 * kPaddingH + kSymbolFrame, sizeHint().height()};
}

void SettingsValueRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    beginPaint(painter);
    const bool dark = isDark();
    const QRectF content = QRectF(rect()).adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV);

    drawSymbol(painter, QRectF(content.left(), content.top(), kSymbolFrame, content.height()), m_symbol,
               kValueSymbolSize, Theme::accent().resolved(dark));

    // The indicator: the symbol font has one weight, so it stands a little larger than the text.
    const qreal indicatorWidth = lineHeight(Fonts::symbol(kIndicatorSize));
    // Placed from the right edge, because the title and the value share what is left between the
    // symbol and this box.
    const QRectF indicator(content.right() - indicatorWidth, content.top(), indicatorWidth, content.height());
    drawSymbol(painter, indicator, indicatorSymbol(), kIndicatorSize, Theme::inkTertiary().withOpacity(0.6).resolved(dark));

    const qreal titleLeft = content.left() + kSymbolFrame + kSpacing;
    const qreal titleWidth = QFontMetricsF(valueTitleFont()).horizontalAdvance(m_title);
    const qreal valueRight = indicator.left() - kSpacing;
    // The value starts after the title but never beyond its own right end, so its width cannot be
    // negative. With valueRight at 300, a title that needs room up to 120 leaves the value 180,
    // and one that needs 320 leaves it 0.
    const qreal valueLeft = std::min(valueRight, titleLeft + titleWidth + kSpacing);
    // The title may run as far as valueRight, so in a narrow row the value gives way first and the
    // title is elided only after that. The lower bound of 0 covers a row too narrow for even the
    // start of the title.
    drawLine(painter, QRectF(titleLeft, content.top(), std::max<qreal>(0, valueRight - titleLeft), content.height()),
             m_title, valueTitleFont(), Theme::ink().resolved(dark));
    // Flags are drawn by the emoji font that text fonts fall back on.
    drawLine(painter, QRectF(valueLeft, content.top(), valueRight - valueLeft, content.height()), m_value, valueFont(),
             Theme::inkTertiary().resolved(dark), Qt::AlignRight | Qt::AlignVCenter);
}

// --- SettingsActionRow -------------------------------------------------------------------------

namespace {
QFont actionFont() { return Fonts::text(15, QFont::Medium); }
constexpr qreal kActionSymbolSize = 18;
} // namespace

SettingsActionRow::SettingsActionRow(const QString& symbolName, const QString& title, const AdaptiveColor& tint,
                                     Appearance& appearance, QWidget* parent)
    : SettingsRow(appearance, parent)
    , m_symbol(symbolName)
    , m_title(title)
    , m_tint(tint)
{
    setAccessibleName(title);
    setText(title);
}

QSize SettingsActionRow::sizeHint() const
{
    const qreal content = std::max(lineHeight(actionFont()), lineHeight(Fonts::symbol(kActionSymbolSize)));
    return {2 * kPaddingH + SettingsValueRow::kSymbolFrame + SettingsValueRow::kSpacing
                + qCeil(QFontMetricsF(actionFont()).horizontalAdvance(m_title)),
            qCeil(content) + 2 * kPaddingV};
}

void SettingsActionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    beginPaint(painter);
    // One colour for symbol and title, so a tint marks the row as a whole.
    const QColor tint = m_tint.resolved(isDark());
    const QRectF content = QRectF(rect()).adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV);
    drawSymbol(painter, QRectF(content.left(), content.top(), SettingsValueRow::kSymbolFrame, content.height()),
               m_symbol, kActionSymbolSize, tint);
    // Built from the value row's symbol column and spacing, so titles line up when both kinds of
    // row stand in one card.
    const qreal left = content.left() + SettingsValueRow::kSymbolFrame + SettingsValueRow::kSpacing;
    drawLine(painter, QRectF(left, content.top(), content.right() - left, content.height()), m_title, actionFont(), tint);
}

// --- Links ---------------------------------------------------------------------------------------

void openSettingsLink(const QString& link, const std::function<void(const QUrl&)>& open)
{
    // Strict parsing makes a malformed link invalid, where the default mode would try to repair
    // it.
    const QUrl url(link, QUrl::StrictMode);
    // A bare "help/page" parses as a valid relative URL, so the scheme is checked as well. An
    // empty function is ruled out here because calling one throws. In each of these cases nothing
    // happens and the caller is not told.
    if (!url.isValid() || url.scheme().isEmpty() || !open)
        return;
    open(url);
}

namespace {
QFont linkTitleFont() { return Fonts::text(16); }
QFont linkSubtitleFont() { return Fonts::text(13); }
constexpr qreal kLinkSymbolSize = 18;
constexpr qreal kArrowSize = 14;
constexpr int kLinkLineSpacing = 2;
} // namespace

SettingsLinkRow::SettingsLinkRow(const QString& symbolName, const QString& title, const QString& subtitle,
                                 const QString& link, Appearance& appearance, QWidget* parent)
    : SettingsRow(appearance, parent)
    , m_symbol(symbolName)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_link(link)
{
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    // With this attribute Qt repaints the row when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
    HoverRowHighlight::apply(this)->setAppearance(&appearance);
}

QSize SettingsLinkRow::sizeHint() const
{
    const qreal texts = lineHeight(linkTitleFont()) + kLinkLineSpacing + lineHeight(linkSubtitleFont());
    // The texts stand one above the other, so the wider one counts. The two spacings in the sum
    // are the gaps before and after this block.
    const qreal width = std::max(QFontMetricsF(linkTitleFont()).horizontalAdvance(m_title),
                                 QFontMetricsF(linkSubtitleFont()).horizontalAdvance(m_subtitle));
    return {2 * kPaddingH + SettingsValueRow::kSymbolFrame + 2 * SettingsValueRow::kSpacing + qCeil(width)
                + qCeil(kArrowSize),
            qCeil(std::max(texts, lineHeight(Fonts::symbol(kLinkSymbolSize)))) + 2 * kPaddingV};
}

void SettingsLinkRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    beginPaint(painter);
    const bool dark = isDark();
    const QRectF content = QRectF(rect()).adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV);
    drawSymbol(painter, QRectF(content.left(), content.top(), SettingsValueRow::kSymbolFrame, content.height()),
               m_symbol, kLinkSymbolSize, Theme::accent().resolved(dark));
    const qreal arrowWidth = lineHeight(Fonts::symbol(kArrowSize));
    drawSymbol(painter, QRectF(content.right() - arrowWidth, content.top(), arrowWidth, content.height()),
               QStringLiteral("arrow.up.right"), kArrowSize, Theme::inkTertiary().resolved(dark));

    const qreal left = content.left() + SettingsValueRow::kSymbolFrame + SettingsValueRow::kSpacing;
    // Both texts end one spacing before the arrow and are elided there.
    const qreal width = content.right() - arrowWidth - SettingsValueRow::kSpacing - left;
    const qreal titleHeight = lineHeight(linkTitleFont());
    const qreal subtitleHeight = lineHeight(linkSubtitleFont());
    // The two lines are centred as one block. With heights of 20 and 16 and the gap of 2 the block
    // is 38 high; around a centre of 30 it starts at 11, and the subtitle starts at 11 + 20 + 2 =
    // 33.
    const qreal top = content.center().y() - (titleHeight + kLinkLineSpacing + subtitleHeight) / 2;
    drawLine(painter, QRectF(left, top, width, titleHeight), m_title, linkTitleFont(), Theme::ink().resolved(dark));
    drawLine(painter, QRectF(left, top + titleHeight + kLinkLineSpacing, width, subtitleHeight), m_subtitle,
             linkSubtitleFont(), Theme::inkTertiary().resolved(dark));
}

// --- SettingsKeyRow ----------------------------------------------------------------------------

namespace {
// The space for the mark is reserved at this size for both kinds, although the kind that is not
// dictationKey draws its mark at 16.
constexpr qreal kMarkSize = 20;
} // namespace

SettingsKeyRow::SettingsKeyRow(Kind kind, const QString& glyphSymbol, const QString& glyphText, const QString& name,
                               Appearance& appearance, QWidget* parent)
    : SettingsRow(appearance, parent)
    , m_kind(kind)
    , m_glyphSymbol(glyphSymbol)
    , m_glyphText(glyphText)
    , m_name(name)
{
    setAccessibleName(name);
    setText(name);
}

void SettingsKeyRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// A dictation key always has a mark, filled or empty, while the other kind has one only when
// selected. An empty string means that there is nothing to draw, and paintEvent() tests for it.
QString SettingsKeyRow::markSymbol() const
{
    if (m_kind == Kind::dictationKey)
        return m_selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    return m_selected ? QStringLiteral("checkmark") : QString();
}

// A negative width stands for not measured yet. The result depends on the kind alone, so the rows
// of one kind get equal caps and their names start at the same x.
int SettingsKeyRow::capWidth() const
{
    // Measured once: each paint asks.
    if (m_capWidth < 0)
        m_capWidth = capWidthFor(m_kind);
    return m_capWidth;
}

int SettingsKeyRow::capWidthFor(Kind kind)
{
    // The keys are named in words here, so every cap of a list widens to the longest name,
    // never below the width the signs had.
    const bool dictation = kind == Kind::dictationKey;
    // The same sizes and weight as the cap's text in paintEvent(). If they drifted apart, the
    // longest name could be elided inside its cap.
    const QFontMetricsF metrics(Fonts::text(dictation ? 15 : 14, QFont::DemiBold));
    qreal widest = 0;
    if (dictation) {
        for (MacDictationKey key : allCases<MacDictationKey>())
            widest = std::max(widest, metrics.horizontalAdvance(dictationKeyCap(key)));
    } else {
        for (MacTranslationKey key : allCases<MacTranslationKey>())
            widest = std::max(widest, metrics.horizontalAdvance(translationKeyCap(key)));
    }
    // The minimum applies to the sum, padding included. A widest name of 61.3 counts as 62 before
    // the padding of both sides is added.
    return std::max(dictation ? 40 : 54, qCeil(widest) + 2 * kCapPadding);
}

// Used for the height in sizeHint() and for the inset in paintEvent(): the row is the cap's height
// plus 24 for a dictation key and plus 20 otherwise.
int SettingsKeyRow::paddingV() const
{
    return m_kind == Kind::dictationKey ? 12 : 10;
}

QSize SettingsKeyRow::sizeHint() const
{
    const QFont nameFont = Fonts::text(m_kind == Kind::dictationKey ? 16 : 15);
    return {2 * kPaddingH + capWidth() + 2 * kSpacing + qCeil(QFontMetricsF(nameFont).horizontalAdvance(m_name))
                + qCeil(kMarkSize),
            kCapHeight + 2 * paddingV()};
}

void SettingsKeyRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    beginPaint(painter);
    const bool dark = isDark();
    const bool dictation = m_kind == Kind::dictationKey;
    const QRectF content = QRectF(rect()).adjusted(kPaddingH, paddingV(), -kPaddingH, -paddingV());

    // The width is shared by all rows of the kind, and the cap stays centred if the row is given
    // more height than it asked for.
    const QRectF cap(content.left(), content.center().y() - kCapHeight / 2.0, capWidth(), kCapHeight);
    if (m_selected) {
        fillRounded(painter, cap, kCapRadius, Theme::accentGradient().resolved(cap, dark));
    } else {
        fillRounded(painter, cap, kCapRadius, Theme::surfaceMuted().resolved(dark));
        strokeInside(painter, cap, kCapRadius, Theme::hairline().resolved(dark));
    }
    const QColor glyphColor = m_selected ? QColor(Qt::white) : Theme::ink().resolved(dark);
    const qreal glyphSize = dictation ? 15 : 14;
    // A symbol wins over the text when both are given. It is drawn 2 larger than text would be, at
    // 17 for a dictation key and 16 otherwise.
    if (!m_glyphSymbol.isEmpty())
        drawSymbol(painter, cap, m_glyphSymbol, glyphSize + 2, glyphColor);
    else
        drawLine(painter, cap, m_glyphText, Fonts::text(glyphSize, QFont::DemiBold), glyphColor, Qt::AlignCenter);

    // The box is set aside even when there is no mark, so the name keeps its width when the
    // selection changes.
    const qreal markWidth = lineHeight(Fonts::symbol(kMarkSize));
    const QRectF mark(content.right() - markWidth, content.top(), markWidth, content.height());
    const QString markName = markSymbol();
    if (!markName.isEmpty()) {
        QColor markColor = Theme::accent().resolved(dark);
        // Reached only for a dictation key, the one kind with a mark while unselected. The alpha
        // is multiplied rather than set, which keeps any transparency the colour already has: 0.5
        // becomes 0.2.
        if (!m_selected) {
            markColor = Theme::inkTertiary().resolved(dark);
            markColor.setAlphaF(markColor.alphaF() * 0.4f);
        }
        drawSymbol(painter, mark, markName, dictation ? kMarkSize : 16, markColor);
    }

    const qreal nameLeft = cap.right() + kSpacing;
    drawLine(painter, QRectF(nameLeft, content.top(), mark.left() - kSpacing - nameLeft, content.height()), m_name,
             Fonts::text(dictation ? 16 : 15), Theme::ink().resolved(dark));
}

// --- SettingsChoiceButton ----------------------------------------------------------------------

namespace {
QFont choiceFont() { return Fonts::text(13, QFont::Medium); }
constexpr qreal kChoiceSymbolSize = 19;
constexpr int kChoiceSymbolSpacing = 6;
} // namespace

SettingsChoiceButton::SettingsChoiceButton(const QString& symbolName, const QString& title, Appearance& appearance,
                                           QWidget* parent)
    : SettingsRow(appearance, parent)
    , m_symbol(symbolName)
    , m_title(title)
    , m_blend(new SpringAnimation(0, kChoiceSpring, this))
{
    setAccessibleName(title);
    setText(title);
    // The spring reports each step, and each step needs a paint to be seen.
    connect(m_blend, &SpringAnimation::valueChanged, this, [this] { update(); });
}

void SettingsChoiceButton::setSelected(bool selected)
{
    // Returning early keeps a spring that is already on its way from being started again.
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Built already selected: no animation on the first frame.
    if (!isVisible())
        m_blend->setValue(selected ? 1 : 0);
    else
        m_blend->setTarget(selected ? 1 : 0);
    update();
}

// The raw value of the spring, which may lie outside 0 to 1; paintEvent() clamps its own copy.
qreal SettingsChoiceButton::selection() const
{
    return m_blend->value();
}

QSize SettingsChoiceButton::sizeHint() const
{
    const qreal text = lineHeight(choiceFont());
    // Without a symbol the button is one line of text with 18 added; with one, the symbol and a
    // gap stand above the text and 24 is added.
    if (m_symbol.isEmpty())
        return {qCeil(QFontMetricsF(choiceFont()).horizontalAdvance(m_title)) + 24, qCeil(text) + 18};
    return {qCeil(QFontMetricsF(choiceFont()).horizontalAdvance(m_title)) + 24,
            qCeil(text + kChoiceSymbolSpacing + lineHeight(Fonts::symbol(kChoiceSymbolSize))) + 24};
}

QSize SettingsChoiceButton::minimumSizeHint() const
{
    // The 24 is just the side padding from sizeHint(), so several buttons can share a narrow row
    // and elide their titles.
    return {24, sizeHint().height()};
}

void SettingsChoiceButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    beginPaint(painter);
    const bool dark = isDark();
    const qreal radius = m_symbol.isEmpty() ? 10 : 12;
    const QRectF shape = QRectF(rect());
    // A spring can swing past its target, and this value is used below as an opacity and an alpha
    // factor, which must stay within 0 to 1.
    const qreal t = std::clamp<qreal>(m_blend->value(), 0, 1);

    QColor border = Theme::hairline().resolved(dark);
    // The border fades out as the gradient comes in: at t = 0.25 it keeps three quarters of its
    // alpha.
    border.setAlphaF(border.alphaF() * float(1 - t));
    if (t > 0 && t < 1) {
        // A selection on its way changes with every frame: drawn in place.
        fillRounded(painter, shape, radius, Theme::surfaceMuted().resolved(dark));
        painter.save();
        // Multiplied with the opacity already set, so a held button stays dimmed during the
        // change. The restore below brings that opacity back for the border and the text.
        painter.setOpacity(painter.opacity() * t);
        fillRounded(painter, shape, radius, Theme::accentGradient().resolved(shape, dark));
        painter.restore();
        strokeInside(painter, shape, radius, border);
    } else {
        // At rest each layer comes from its own kept image, so each blends as it would in place.
        const qreal opacity = painter.opacity();
        // Whatever changes the look of a layer has to be in this key or in the size, or a stale
        // image would be shown. The selection needs no entry, because here t is exactly 0 or 1 and
        // each layer has its own name.
        const QString key = QStringLiteral("choice|%1|%2|%3").arg(radius).arg(dark).arg(opacity);
        const auto layer = [&](const QString& name, const std::function<void(QPainter&)>& draw) {
            drawCachedShape(painter, {}, size(), key + name, [&](QPainter& p) {
                // The image has a painter of its own, which starts with default settings, so hints
                // and opacity are handed over.
                p.setRenderHints(painter.renderHints());
                p.setOpacity(opacity);
                draw(p);
            });
        };
        // The images already contain the opacity. Left in place here it would count twice, and 0.5
        // would come out as 0.25.
        painter.setOpacity(1);
        layer(QStringLiteral("|muted"), [&](QPainter& p) { fillRounded(p, shape, radius, Theme::surfaceMuted().resolved(dark)); });
        // At 1 the gradient goes over the muted fill; at 0 the border does, at its full alpha.
        if (t > 0)
            layer(QStringLiteral("|accent"), [&](QPainter& p) { fillRounded(p, shape, radius, Theme::accentGradient().resolved(shape, dark)); });
        else
            layer(QStringLiteral("|border"), [&](QPainter& p) { strokeInside(p, shape, radius, border); });
        // The symbol and the text are drawn directly, so they need the pressed opacity again.
        painter.setOpacity(opacity);
    }

    // Follows the same t as the fill, so the text turns white in step with the gradient behind it.
    const QColor ink = mixColors(Theme::inkSecondary().resolved(dark), QColor(Qt::white), t);
    if (m_symbol.isEmpty()) {
        drawLine(painter, shape, m_title, choiceFont(), ink, Qt::AlignCenter);
        return;
    }
    const qreal symbolHeight = lineHeight(Fonts::symbol(kChoiceSymbolSize));
    const qreal textHeight = lineHeight(choiceFont());
    // Symbol, gap and text are centred as one block, so extra height is split evenly above and
    // below.
    const qreal top = shape.center().y() - (symbolHeight + kChoiceSymbolSpacing + textHeight) / 2;
    drawSymbol(painter, QRectF(shape.left(), top, shape.width(), symbolHeight), m_symbol, kChoiceSymbolSize, ink);
    // The text keeps 6 clear on each side, hence 12 off the width at which it is elided.
    drawLine(painter, QRectF(shape.left() + 6, top + symbolHeight + kChoiceSymbolSpacing, shape.width() - 12, textHeight),
             m_title, choiceFont(), ink, Qt::AlignCenter);
}

// --- SettingsGradientButton --------------------------------------------------------------------

SettingsGradientButton::SettingsGradientButton(const QString& text, const QFont& font, int paddingH, int paddingV,
                                               qreal cornerRadius, Appearance& appearance, QWidget* parent)
    : QAbstractButton(parent)
    , m_font(font)
    , m_paddingH(paddingH)
    , m_paddingV(paddingV)
    , m_radius(cornerRadius)
    , m_appearance(&appearance)
{
    setText(text);
    setAccessibleName(text);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

QSize SettingsGradientButton::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    // Measured with m_font, which is not set on the widget itself: font() would give another
    // result, so the paint uses m_font too.
    return {qCeil(metrics.horizontalAdvance(text())) + 2 * m_paddingH, qCeil(metrics.height()) + 2 * m_paddingV};
}

void SettingsGradientButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (isDown())
        painter.setOpacity(0.75);
    const QRectF shape = QRectF(rect());
    fillRounded(painter, shape, m_radius,
                Theme::accentGradient().resolved(shape, m_appearance && m_appearance->isDark()));
    painter.setFont(m_font);
    painter.setPen(Qt::white);
    m_shapedText.draw(painter, shape, Qt::AlignCenter, text());
}

// --- SettingsSwitch ----------------------------------------------------------------------------

SettingsSwitch::SettingsSwitch(Appearance& appearance, QWidget* parent)
    : QAbstractButton(parent)
    , m_appearance(&appearance)
    , m_knob(new SpringAnimation(0, Spring{0.3, 0.8}, this))
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The knob and the colour of the track both follow this one spring.
    connect(m_knob, &SpringAnimation::valueChanged, this, [this] { update(); });
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

// Qt calls this from setChecked(), which covers changes made by code; clicks come in through
// nextCheckState().
void SettingsSwitch::checkStateSet()
{
    // Set from the store: jump while hidden, slide while shown.
    if (isVisible())
        m_knob->setTarget(isChecked() ? 1 : 0);
    else
        m_knob->setValue(isChecked() ? 1 : 0);
}

void SettingsSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    // While it handles a click, QAbstractButton does not call checkStateSet() itself. Without this
    // call the state would change and the knob would stay where it was.
    checkStateSet();
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = m_appearance && m_appearance->isDark();
    const qreal t = std::clamp<qreal>(m_knob->value(), 0, 1);
    // The track has a fixed size and is centred, in case the widget is larger than it.
    const QRectF track = QRectF(0, 0, kWidth, kHeight).translated((width() - kWidth) / 2.0, (height() - kHeight) / 2.0);
    const qreal radius = kHeight / 2.0;

    fillRounded(painter, track, radius, Theme::ink().withOpacity(0.14).resolved(dark));
    // The accent lies over the grey track at opacity t, so the colour crosses over while the knob
    // slides.
    if (t > 0) {
        painter.save();
        painter.setOpacity(t);
        fillRounded(painter, track, radius, Theme::accent().resolved(dark));
        painter.restore();
    }
    const qreal inset = 2;
    const qreal knob = kHeight - 2 * inset;
    // The knob travels the width left after both insets and the knob itself. On a track 44 by 26
    // it is 22 wide and travels 44 - 4 - 22 = 18, so x goes from 2 to 20 and the knob ends at 42,
    // again 2 from the edge.
    const qreal x = track.left() + inset + t * (kWidth - 2 * inset - knob);
    const QRectF knobRect(x, track.top() + inset, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    // The shadow goes first, so that the knob covers all but the sliver that shows below it.
    painter.drawEllipse(knobRect.translated(0, 0.75));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
    // The pressed look is a faint dark layer on the knob alone; the track does not change.
    if (isDown()) {
        painter.setBrush(QColor(0, 0, 0, 20));
        painter.drawEllipse(knobRect);
    }
}

} // namespace zelm
