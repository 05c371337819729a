/*
 * Paints the navigation column: a vertical gradient, a pixel title, a stack of clickable rows and
 * a hairline at the trailing edge. A row's shadow reaches past its own rectangle, so the work is
 * split: SidebarRow draws only its symbol and label and animates two progress values, from which
 * Sidebar draws shadow, fill and hover tint beneath it. Each progress step emits highlightChanged,
 * and Sidebar repaints around that row. A click only emits rowClicked; the selection moves when
 * setSelectedIndex is called. Both paintEvent and the title's backdrop call ensureBackground, then
 * paintBand.
 */
#include "app/sidebar.h"

#include "desktop/pixel_text.h"
#include "desktop/theme.h"
#include "ui/animations.h"
#include "ui/blur.h"
#include "ui/fonts.h"
#include "ui/row_bands.h"
#include "ui/symbols.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <vector>

namespace zelm {

namespace {
constexpr qreal kRowRadius = 10;
constexpr int kRowPaddingH = 11;
constexpr int kRowPaddingV = 9;
constexpr int kSymbolWidth = 22;
constexpr int kRowSpacing = 11;
constexpr qreal kShadowOpacity = 0.28;
constexpr qreal kShadowRadius = 7;
constexpr qreal kShadowOffsetY = 3;
constexpr int kSelectDurationMs = 140;
constexpr int kHoverDurationMs = 120;

// Without an appearance of its own, a widget follows the shared one.
bool resolvedDark(const Appearance* appearance)
{
    return appearance ? appearance->isDark() : Appearance::shared().isDark();
}

QPainterPath rowPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, kRowRadius, kRowRadius);
    return path;
}

// The row's silhouette blurred, in black; tinted when drawn. Cached by size.
// The selected row's blurred shadow in `tint`, kept: the pixel title above repaints it with every
// frame of its shimmer.
QImage rowShadow(QSize size, qreal dpr, const QColor& tint)
{
    struct Kept {
        QSize size;
        qreal dpr;
        QRgb tint;
        QImage image;
    };
    // Shared by all callers and unlocked, so calls must stay on one thread. Light and dark need no
    // separate flag in the key, as they differ here only through the tint.
    static std::vector<Kept> kept;
    for (const Kept& k : kept) {
        if (k.size == size && k.dpr == dpr && k.tint == tint.rgba())
            return k.image;
    }
    // The blur runs in device pixels with half the radius as its sigma: at a ratio of 2 that is 7
    // / 2 * 2 = 7. The margin on each side gives the blur room to fade out.
    const qreal sigma = kShadowRadius / 2 * dpr;
    const int margin = Blur::margin(sigma);
    QImage image(qCeil(size.width() * dpr) + 2 * margin, qCeil(size.height() * dpr) + 2 * margin,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.fillPath(rowPath(QRectF(margin / dpr, margin / dpr, size.width(), size.height())), Qt::black);
    }
    image = Blur::gaussian(image, sigma);
    {
        // SourceIn keeps the blurred alpha and swaps the black for the tint.
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), tint);
    }
    // Set only now: the first painter scales by dpr itself, and an image already carrying the
    // ratio would be scaled twice.
    image.setDevicePixelRatio(dpr);
    // At most four shadows are kept; the one added first makes room.
    if (kept.size() >= 4)
        kept.erase(kept.begin());
    kept.push_back({size, dpr, tint.rgba(), image});
    return image;
}
} // namespace

SidebarRow::SidebarRow(const QString& symbolName, const QString& label, Appearance* appearance, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(Symbols::text(symbolName))
    , m_label(label)
    , m_appearance(appearance)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The label is painted by hand, not set as the button's text, so assistive tools get it here.
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (QVariantAnimation* animation : {&m_selectedAnimation, &m_hoveredAnimation})
        animation->setEasingCurve(QEasingCurve::OutCubic);
    // The row repaints itself as well, because its symbol and label colours follow this progress.
    // The hover progress below changes only what Sidebar draws.
    connect(&m_selectedAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_selectedProgress = value.toReal();
        update();
        Q_EMIT highlightChanged();
    });
    connect(&m_hoveredAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoveredProgress = value.toReal();
        Q_EMIT highlightChanged();
    });
}

// Moves `progress` to 1 or 0 from wherever it stands, so a change of mind halfway does not jump:
// deselected at 0.6, a row runs from 0.6 to 0 over the full duration. With animations off or the
// row not visible it takes the end value at once, still emitting highlightChanged. The stop comes
// first so that a running animation cannot overwrite that value.
void SidebarRow::animate(QVariantAnimation& animation, qreal& progress, bool on, int durationMs)
{
    const qreal target = on ? 1.0 : 0.0;
    animation.stop();
    if (!Animations::enabled() || !isVisible()) {
        progress = target;
        update();
        Q_EMIT highlightChanged();
        return;
    }
    animation.setDuration(durationMs);
    animation.setStartValue(progress);
    animation.setEndValue(target);
    animation.start();
}

void SidebarRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    animate(m_selectedAnimation, m_selectedProgress, selected, kSelectDurationMs);
}

void SidebarRow::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    animate(m_hoveredAnimation, m_hoveredProgress, hovered, kHoverDurationMs);
}

QSize SidebarRow::sizeHint() const
{
    // Measured in the selected weight whether or not the row is selected, so selecting it leaves
    // the hint unchanged. The width is 2 * 11 + 22 + 11 = 55 plus the label.
    const QFontMetrics label(Fonts::text(14.5, QFont::DemiBold));
    const QFontMetrics symbol(Fonts::symbol(15));
    const int height = std::max(label.height(), symbol.height()) + 2 * kRowPaddingV;
    return {2 * kRowPaddingH + kSymbolWidth + kRowSpacing + label.horizontalAdvance(m_label), height};
}

void SidebarRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The row does not mark itself hovered: Sidebar does, so that one row at a time holds the
    // hover.
    Q_EMIT hoverEntered();
}

void SidebarRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    Q_EMIT hoverLeft();
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    const bool dark = resolvedDark(m_appearance);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal t = m_selectedProgress;
    const QColor white(Qt::white);

    const QRectF content = QRectF(rect()).adjusted(kRowPaddingH, kRowPaddingV, -kRowPaddingH, -kRowPaddingV);
    // Full row height, for vertical centring. The symbol spans x 11 to 33 and the label starts at
    // 44; in a row 200 wide the label gets 189 - 44 = 145 before it is elided.
    const QRectF symbolRect(content.left(), rect().top(), kSymbolWidth, height());
    p.setFont(Fonts::symbol(15));
    p.setPen(mixColors(Theme::accent().resolved(dark), white, t));
    m_shapedSymbol.draw(p, symbolRect, Qt::AlignCenter, m_symbol);

    // The weight switches at once with m_selected, while the colours follow the animated progress.
    QFont font = Fonts::text(14.5, m_selected ? QFont::DemiBold : QFont::Medium);
    p.setFont(font);
    p.setPen(mixColors(Theme::ink().resolved(dark), white, t));
    const QRectF labelRect(symbolRect.right() + kRowSpacing, rect().top(), content.right() - symbolRect.right() - kRowSpacing,
                           height());
    m_shapedLabel[m_selected ? 1 : 0].drawElided(p, labelRect, Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

Sidebar::Sidebar(Appearance* appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(appearance)
{
    setObjectName(QStringLiteral("sidebar"));
    // Every pixel is painted: the window's own background is not filled under it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(2);

    m_title = new PixelText(QStringLiteral("ZELM"), Theme::ink(), 1.0, this);
    m_title->setObjectName(QStringLiteral("sidebarTitle"));
    m_title->setAppearance(appearance);
    m_title->setFixedSize(72, m_title->heightForWidth(72));
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(11, 24, 0, 14);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    // The title paints the sidebar under itself, so each frame of its shimmer repaints the title
    // alone, not the sidebar and its rows around it.
    m_title->setBackdrop([this](QPainter& p, const QRect& rect) {
        const bool dark = resolvedDark(m_appearance);
        const qreal dpr = devicePixelRatioF();
        // The title can repaint without the sidebar's paintEvent running, so the background is
        // brought up to date here too.
        ensureBackground(dark, dpr);
        const QPoint at = m_title->pos();
        const QRect band = rect.translated(at);
        // Shifts the painter from the title's coordinates to the sidebar's, which paintBand
        // expects.
        p.translate(-at);
        p.setClipRect(band, Qt::IntersectClip);
        p.setRenderHint(QPainter::Antialiasing);
        paintBand(p, band, dark, dpr);
    });
    layout->addLayout(titleRow);
    layout->addStretch(1);

    if (appearance)
        connect(appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
}

SidebarRow* Sidebar::addRow(const QString& symbolName, const QString& label)
{
    auto* row = new SidebarRow(symbolName, label, m_appearance, this);
    const int index = int(m_rows.size());
    row->setObjectName(QStringLiteral("sidebarRow_%1").arg(index));
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Goes in before the closing stretch, which keeps the rows packed at the top: the first row
    // lands at position 1, after the title row, the next at 2.
    layout->insertWidget(layout->count() - 1, row);
    m_rows.append(row);
    connect(row, &QAbstractButton::clicked, this, [this, index] { Q_EMIT rowClicked(index); });
    // Entering a row claims the hover; leaving clears it only while it still names that row, so
    // moving to the next row works whichever of the two events arrives first.
    connect(row, &SidebarRow::hoverEntered, this, [this, index] {
        m_hovered = index;
        for (int i = 0; i < m_rows.size(); ++i)
            m_rows[i]->setHovered(i == index);
    });
    connect(row, &SidebarRow::hoverLeft, this, [this, index] {
        if (m_hovered != index)
            return;
        m_hovered = -1;
        m_rows[index]->setHovered(false);
    });
    connect(row, &SidebarRow::highlightChanged, this, [this, row] {
        // Covers the blur's reach and the shadow's downward shift, with 2 to spare; a repaint of
        // the row's rectangle alone would leave stale shadow around it.
        const int spill = Blur::margin(kShadowRadius) + int(kShadowOffsetY) + 2;
        update(row->geometry().adjusted(-spill, -spill, spill, spill));
    });
    return row;
}

// An index that matches no row, such as -1, deselects them all. No signal goes out to say the
// selection changed.
void Sidebar::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == index);
}

AdaptiveColor Sidebar::gradientTop()
{
    return adaptiveHexColor(QStringLiteral("#1C1A16"), QStringLiteral("#F2ECE4"));
}

AdaptiveColor Sidebar::gradientBottom()
{
    return adaptiveHexColor(QStringLiteral("#141210"), QStringLiteral("#EAE2D7"));
}

void Sidebar::ensureBackground(bool dark, qreal dpr)
{
    // The size check uses the same rounded product as the allocation, so a fractional ratio does
    // not cause a rebuild at every paint.
    if (m_background.isNull() || m_backgroundDark != dark || m_background.size() != size() * dpr
        || m_background.devicePixelRatio() != dpr) {
        // Opaque: each exposed part is then a plain copy, not a blend.
        m_background = QImage(size() * dpr, QImage::Format_RGB32);
        m_background.setDevicePixelRatio(dpr);
        m_backgroundDark = dark;
        QPainter g(&m_background);
        // A new QImage holds undefined pixels, so the gradient replaces them instead of blending.
        g.setCompositionMode(QPainter::CompositionMode_Source);
        QLinearGradient background(0, 0, 0, height());
        background.setColorAt(0, gradientTop().resolved(dark));
        background.setColorAt(1, gradientBottom().resolved(dark));
        g.fillRect(rect(), background);
    }
}

void Sidebar::paintEvent(QPaintEvent* event)
{
    const bool dark = resolvedDark(m_appearance);
    const qreal dpr = devicePixelRatioF();
    ensureBackground(dark, dpr);
    // In bands of rows: a row's highlight and the hairline are fills as tall as the sidebar.
    constexpr int kBandRows = 32;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    forEachRowBand(event->region(), kBandRows, [&](const QRect& band) {
        // paintBand draws whole highlights; the clip cuts them to this band. Without it, a
        // translucent fill crossing two bands would be blended twice.
        p.setClipRect(band);
        paintBand(p, band, dark, dpr);
    });
}

// Expects a painter in sidebar coordinates, already clipped to `band`, and a background made by
// ensureBackground for the same `dark` and `dpr`.
void Sidebar::paintBand(QPainter& p, const QRect& band, bool dark, qreal dpr)
{
    // The source rectangle is in device pixels: at a ratio of 2, a band at y 32 is copied from y
    // 64.
    p.drawImage(band.topLeft(), m_background, QRectF(QPointF(band.topLeft()) * dpr, QSizeF(band.size()) * dpr));
    for (const SidebarRow* row : m_rows) {
        const QRectF rect = row->geometry();
        const qreal selected = row->selectedProgress();
        // The hover tint gives way to the selection: fully hovered and a quarter selected leaves
        // 0.75, fully selected leaves none.
        const qreal hovered = row->hoveredProgress() * (1 - selected);
        QImage shadow;
        QPointF shadowAt;
        QRectF drawn = rect;
        if (selected > 0) {
            shadow = rowShadow(row->size(), dpr, Theme::accent().resolved(dark));
            // The margin is worked back from the image's width, which centres the shadow on the
            // row before it is shifted down by 3.
            const qreal margin = (shadow.width() / dpr - rect.width()) / 2;
            shadowAt = QPointF(rect.left() - margin, rect.top() - margin + kShadowOffsetY);
            drawn |= QRectF(shadowAt, shadow.deviceIndependentSize());
        }
        // Rows whose highlight and shadow lie away from the repainted part are left as they are.
        if (!band.intersects(drawn.toAlignedRect()))
            continue;
        // The shadow goes first, so the accent fill covers its middle and only the rim shows. Half
        // selected, it is drawn at 0.28 * 0.5 = 0.14.
        if (selected > 0) {
            p.setOpacity(kShadowOpacity * selected);
            p.drawImage(shadowAt, shadow);
            p.setOpacity(selected);
            p.fillPath(rowPath(rect), Theme::accentGradient().resolved(rect, dark));
            p.setOpacity(1);
        }
        if (hovered > 0) {
            p.setOpacity(hovered);
            p.fillPath(rowPath(rect), Theme::hairlineSoft().resolved(dark));
            p.setOpacity(1);
        }
    }
    // The hairline along the trailing edge.
    if (band.right() >= width() - 1) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(width() - 1, band.top(), 1, band.height()), Theme::hairline().resolved(dark));
        // Turned back on because the same painter goes on to the next band's rounded rows.
        p.setRenderHint(QPainter::Antialiasing);
    }
}

} // namespace zelm
