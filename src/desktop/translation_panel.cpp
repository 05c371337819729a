/*
 * Builds the translation card and the frameless window it slides in. The card takes what it shows
 * from the manager: signals of the manager and the settings lead to refresh(), which reads
 * everything again, shows one of three bodies and rebuilds the language cells if their list
 * changed. A click on a cell goes back to the manager as a queued call. Sizes travel outward
 * through two event filters: a resize of the content stack drives the card's height, and a move or
 * resize of the card reshapes the window's mask. orderFront() does not position the window;
 * place() does.
 */
#include "desktop/translation_panel.h"

#include "desktop/mac_translation_manager.h"
#include "desktop/rotating_status_text.h"
#include "desktop/theme.h"
#include "settings/app_settings.h"
#include "ui/animations.h"
#include "ui/fonts.h"
#include "ui/symbols.h"

#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zelm {

namespace {

constexpr int kCardRadius = 22;
constexpr int kHorizontalPadding = 18;
constexpr int kVerticalPadding = 14;
// 308 - 2 * 18 = 272 pixels, the width shared by the header, the three bodies and the selection
// box.
constexpr int kInnerWidth = NotchTranslationView::kCardWidth - 2 * kHorizontalPadding;
constexpr int kSelectionPaddingH = 10;
constexpr int kSelectionPaddingV = 7;
constexpr int kCellSpacing = 14;
constexpr int kRowSpacing = 12;

QColor white(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The text in typographic quotation marks on at most `lines` lines of this width; a longer text
// is cut with an ellipsis before the closing mark.
QString quotedWithin(const QString& text, const QFont& font, int width, int lines)
{
    const QString open(QChar(0x201C));
    const QString close(QChar(0x201D));
    const QString quoted = open + text + close;
    QTextLayout layout(quoted, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList kept;
    const QFontMetrics metrics(font);
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // A short text ends here: once the first line has taken all of it, the next createLine()
        // is invalid.
        if (!line.isValid())
            break;
        // The width is what breaks the line, so it has to be set before textLength() is read.
        line.setLineWidth(width);
        if (i + 1 < lines) {
            kept.append(quoted.mid(line.textStart(), line.textLength()).trimmed());
            continue;
        }
        // The last allowed line takes all the remaining text, not just its wrapped part, so that
        // an overflow can be measured.
        const QString rest = quoted.mid(line.textStart()).trimmed();
        if (metrics.horizontalAdvance(rest) <= width) {
            kept.append(rest);
        } else {
            // The closing mark comes off before the cut and goes back on after it, with its width
            // set aside: for a width of 252 and a mark of 5, the body is elided to 247.
            const QString body = rest.left(rest.size() - close.size());
            kept.append(metrics.elidedText(body, Qt::ElideRight, width - metrics.horizontalAdvance(close)) + close);
        }
    }
    layout.endLayout();
    return kept.join(QLatin1Char('\n'));
}

// The header's symbol, filled with the accent gradient.
class GradientSymbol : public QWidget {
public:
    GradientSymbol(const QString& glyph, const QFont& font, QWidget* parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_font(font)
    {
        const QFontMetrics metrics(m_font);
        // The two extra pixels leave one on each side; paintEvent() starts the glyph at x = 1 to
        // match.
        setFixedSize(metrics.horizontalAdvance(m_glyph) + 2, metrics.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QFontMetrics metrics(m_font);
        // addText() takes the baseline, so the ascent puts the top of the line at the widget's top
        // edge.
        path.addText(1, metrics.ascent(), m_font, m_glyph);
        // The card is black whatever the system's appearance, so the dark colours are asked for
        // unconditionally.
        painter.fillPath(path, Theme::accentGradient().resolved(QRectF(rect()), true));
    }

private:
    QString m_glyph;
    QFont m_font;
};

// A symbol button without a background.
class PlainSymbolButton : public QAbstractButton {
public:
    PlainSymbolButton(const QString& glyph, const QFont& font, const QColor& color, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(color)
    {
        setText(glyph);
        setFont(font);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        const QFontMetrics metrics(font);
        setFixedSize(metrics.horizontalAdvance(glyph) + 4, metrics.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = m_color;
        // A pressed button fades relative to its own colour: the close button's 0.45 becomes 0.27.
        if (isDown())
            color.setAlphaF(color.alphaF() * 0.6f);
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_color;
};

// The quoted selection on its faint rounded background.
class SelectionBox : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before QLabel::paintEvent() opens its own, since a
            // widget can have only one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(white(0.08));
            painter.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

// --- TranslationLanguageCell ---

TranslationLanguageCell::TranslationLanguageCell(TranslationLanguage language, QWidget* parent)
    : QAbstractButton(parent)
    , m_language(std::move(language))
{
    setFixedSize(kDiameter, kDiameter);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_language.name);
    setObjectName(QStringLiteral("languageCell_") + m_language.code);
    setAccessibleName(m_language.name);
}

void TranslationLanguageCell::setHovered(bool hovered)
{
    // The view calls this on all its cells at each hover change; only those whose state differs
    // repaint.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

void TranslationLanguageCell::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The cell does not light up by itself. It reports the pointer, and the view answers through
    // setHovered(), which keeps the highlight and the name line in step.
    Q_EMIT hoverChanged(true);
}

void TranslationLanguageCell::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    Q_EMIT hoverChanged(false);
}

void TranslationLanguageCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ring = 1.5;
    // A pen is centred on its path, so the circle is inset by half the ring, 0.75 pixels a side.
    // The 50 pixel cell holds a circle 48.5 across and the stroke is not cut off.
    const QRectF circle = QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    painter.setBrush(white(m_hovered ? 0.2 : 0.09));
    painter.setPen(QPen(m_hovered ? Theme::accent().current() : white(0.16), ring));
    painter.drawEllipse(circle);
    painter.setFont(Fonts::emoji(26));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_language.flag);
}

// --- NotchTranslationView ---

NotchTranslationView::NotchTranslationView(MacTranslationManager& manager, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_height(m_animator, 0, [this](double height) { setFixedHeight(qRound(height)); })
    , m_change(m_animator, 1, [this](double progress) { showChangeProgress(progress); })
{
    setObjectName(QStringLiteral("notchTranslationCard"));
    setFixedWidth(kCardWidth);
    // The stack is a plain child in no layout of the card, so it keeps its natural size while the
    // card's height is still easing, and the card clips what does not fit yet.
    m_stack = new QWidget(this);
    m_stack->installEventFilter(this);
    auto* column = new QVBoxLayout(m_stack);
    column->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    column->setSpacing(14);
    // The layout holds the stack at its size hint. Showing or hiding a body therefore resizes the
    // stack, and the event filter installed above passes that on to followContent().
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Header: the title centred over a row with the symbol and the close button at its ends.
    auto* header = new QWidget(m_stack);
    auto* headerGrid = new QGridLayout(header);
    headerGrid->setContentsMargins(0, 0, 0, 0);
    QFont iconFont = Fonts::symbol(14);
    iconFont.setBold(true);
    headerGrid->addWidget(new GradientSymbol(Symbols::text(u"character.bubble.fill"), iconFont, header), 0, 0,
                          Qt::AlignLeft | Qt::AlignVCenter);
    auto* title = makeLabel(QStringLiteral("Translate Text"), Fonts::text(15, QFont::DemiBold), Qt::white, header);
    // The title shares one grid cell with the symbol and the close button, so it is centred on the
    // full inner width even though those two differ in width.
    headerGrid->addWidget(title, 0, 0, Qt::AlignCenter);
    auto* close = new PlainSymbolButton(Symbols::text(u"xmark.circle.fill"), Fonts::symbol(16), white(0.45), header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(QStringLiteral("Close"));
    // The button only tells the manager; the card does not hide itself.
    connect(close, &QAbstractButton::clicked, this, [this] { m_manager.dismiss(); });
    headerGrid->addWidget(close, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    header->setFixedWidth(kInnerWidth);
    column->addWidget(header);

    m_progress = makeLabel(QString(), Fonts::text(12, QFont::Medium), white(0.9), m_stack);
    m_progress->setObjectName(QStringLiteral("progressLine"));
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setContentsMargins(0, 10, 0, 10);
    m_progress->setFixedWidth(kInnerWidth);
    column->addWidget(m_progress);

    m_errorRow = new QWidget(m_stack);
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 6, 0, 6);
    errorLayout->setSpacing(8);
    errorLayout->addStretch();
    errorLayout->addWidget(makeLabel(Symbols::text(u"exclamationmark.triangle.fill"), Fonts::symbol(13),
                                     QColor(255, 149, 0), m_errorRow));
    m_errorText = makeLabel(QString(), Fonts::text(12), white(0.9), m_errorRow);
    m_errorText->setObjectName(QStringLiteral("errorMessage"));
    errorLayout->addWidget(m_errorText);
    errorLayout->addStretch();
    m_errorRow->setFixedWidth(kInnerWidth);
    column->addWidget(m_errorRow);

    m_content = new QWidget(m_stack);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);

    m_selection = new SelectionBox(m_content);
    m_selection->setObjectName(QStringLiteral("selectedText"));
    m_selection->setFont(Fonts::text(12));
    QPalette selectionPalette = m_selection->palette();
    selectionPalette.setColor(QPalette::WindowText, white(0.75));
    m_selection->setPalette(selectionPalette);
    m_selection->setAlignment(Qt::AlignCenter);
    // The side paddings also come off the width to which refresh() fits the quote: 272 - 2 * 10 =
    // 252. The label itself does not wrap; its line break comes from quotedWithin().
    m_selection->setContentsMargins(kSelectionPaddingH, kSelectionPaddingV, kSelectionPaddingH, kSelectionPaddingV);
    m_selection->setFixedWidth(kInnerWidth);
    m_selection->setMinimumHeight(46);
    content->addWidget(m_selection);

    m_hint = new QWidget(m_content);
    m_hint->setObjectName(QStringLiteral("emptySelectionHint"));
    auto* hint = new QHBoxLayout(m_hint);
    hint->setContentsMargins(0, 4, 0, 4);
    hint->setSpacing(6);
    hint->addStretch();
    hint->addWidget(makeLabel(Symbols::text(u"info.circle"), Fonts::symbol(11), white(0.5), m_hint));
    hint->addWidget(makeLabel(QStringLiteral("No text selected. Select text first in any app."), Fonts::text(11),
                              white(0.5), m_hint));
    hint->addStretch();
    content->addWidget(m_hint);

    m_languageBlock = new QWidget(m_content);
    auto* block = new QVBoxLayout(m_languageBlock);
    block->setContentsMargins(0, 2, 0, 0);
    block->setSpacing(4);
    auto* gridHolder = new QWidget(m_languageBlock);
    m_grid = new QGridLayout(gridHolder);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kCellSpacing);
    m_grid->setVerticalSpacing(kRowSpacing);
    // A full row is 4 * 50 + 3 * 14 = 242 pixels wide, less than the inner 272. Centring the
    // holder keeps the cells together instead of spreading them, also when a single row has fewer
    // than four.
    block->addWidget(gridHolder, 0, Qt::AlignHCenter);
    // A single space keeps the line's height while no cell is under the pointer.
    m_nameLine = new FadingTextLine(QStringLiteral(" "), Fonts::text(11, QFont::Medium), white(0.8), m_languageBlock);
    m_nameLine->setObjectName(QStringLiteral("nameLine"));
    block->addWidget(m_nameLine);
    content->addWidget(m_languageBlock);

    m_noLanguages = makeLabel(QStringLiteral("No languages enabled in Settings."), Fonts::text(11), white(0.5), m_content);
    m_noLanguages->setObjectName(QStringLiteral("noLanguagesLine"));
    m_noLanguages->setAlignment(Qt::AlignCenter);
    m_noLanguages->setContentsMargins(0, 4, 0, 4);
    content->addWidget(m_noLanguages);
    column->addWidget(m_content);

    // Both signals may share one slot because refresh() reads the whole state again and does not
    // need to know what changed.
    connect(&m_manager, &MacTranslationManager::changed, this, &NotchTranslationView::refresh);
    connect(&m_manager.settings(), &AppSettings::enabledTranslationLanguagesChanged, this,
            &NotchTranslationView::refresh);
    // This first call only fills the card: m_shownTranslating is still empty, so nothing counts as
    // a change to animate.
    refresh();
}

void NotchTranslationView::refresh()
{
    const bool translating = m_manager.isTranslating();
    const bool failed = !translating && m_manager.errorMessage().has_value();
    // Only the start or end of a translation starts a fade. An error message that appears or
    // clears while no translation runs swaps the body without one.
    const bool bodyChanges = m_shownTranslating && *m_shownTranslating != translating;
    m_shownTranslating = translating;
    const bool animated = bodyChanges && animates();
    if (animated && m_outgoing.isNull()) {
        // The body on show now, to fade out under the new one (one already fading keeps fading).
        QWidget* body = visibleBody();
        // The picture is made in device pixels: at a ratio of 2, a body 272 wide gives a pixmap
        // 544 wide that is still drawn 272 wide. It has to be taken before the setVisible() and
        // setText() calls below alter the old body.
        const qreal ratio = devicePixelRatioF();
        m_outgoing = QPixmap(body->size() * ratio);
        m_outgoing.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and only the children are rendered into it, so the
        // rest must be cleared first.
        m_outgoing.fill(Qt::transparent);
        body->render(&m_outgoing, QPoint(), QRegion(), QWidget::DrawChildren);
        // Kept in the card's coordinates, because the card's own paintEvent() draws the picture.
        m_outgoingAt = body->mapTo(this, QPoint());
    }
    // The three conditions exclude each other and cover all cases, so exactly one body is shown;
    // visibleBody() relies on that. A running translation hides an error message.
    m_progress->setVisible(translating);
    m_errorRow->setVisible(failed);
    m_content->setVisible(!translating && !failed);
    m_progress->setText(QStringLiteral("Translating to ") + m_manager.targetLanguageName() + QChar(0x2026));
    m_errorText->setText(m_manager.errorMessage().value_or(QString()));

    const QString selected = m_manager.currentSelectedText();
    m_selection->setVisible(!selected.isEmpty());
    m_hint->setVisible(selected.isEmpty());
    // Paragraphs run on as one text: only its opening fits anyway.
    m_selection->setText(quotedWithin(selected.simplified(), m_selection->font(), kInnerWidth - 2 * kSelectionPaddingH, 2));

    const QList<TranslationLanguage> languages = m_manager.offeredLanguages();
    // refresh() runs often, and a rebuild deletes the cells, even one under the pointer, so an
    // unchanged list leaves them alone.
    if (languages != m_shownLanguages)
        rebuildCells(languages);
    m_languageBlock->setVisible(!languages.isEmpty());
    m_noLanguages->setVisible(languages.isEmpty());

    if (animated) {
        QWidget* body = visibleBody();
        // If the translation state flips back during a fade, another body comes in. The earlier
        // one must lose its effect or it would stay half transparent. A body that is already the
        // incoming one keeps its effect and just starts over from 0.
        if (m_incomingBody != body) {
            if (m_incomingBody)
                m_incomingBody->setGraphicsEffect(nullptr);
            m_incomingBody = body;
            m_incomingOpacity = new QGraphicsOpacityEffect(body);
            // The widget owns the effect and deletes it when it is replaced or cleared, so
            // m_incomingOpacity must be replaced or reset along with it.
            body->setGraphicsEffect(m_incomingOpacity);
        }
        m_change.set(0);
        m_change.easeTo(1, kLayoutChangeSeconds, Easing::easeInOut);
    }
    // Nested layouts settle on the event loop's next turn; the stack's resize then moves the card
    // on to the final height.
    m_stack->adjustSize();
    // This comes after m_change has started, so followContent() finds a change running and eases
    // the height instead of jumping.
    followContent();
}

void NotchTranslationView::followContent()
{
    const double natural = m_stack->height();
    // The easing restarts only for a new target: on the way to 180, another resize at 180 leaves
    // it alone, while one at 200 sends it on to 200.
    if (m_change.isAnimating() || m_height.isAnimating()) {
        // A change of content while the card moves: the move carries on to the new height.
        if (!m_height.isAnimating() || m_height.target() != natural)
            m_height.easeTo(natural, kLayoutChangeSeconds, Easing::easeInOut);
        return;
    }
    // The animated value is kept equal to the real height at rest too, so that the two agree when
    // the next easing begins.
    m_height.set(natural);
    setFixedHeight(m_stack->height());
}

bool NotchTranslationView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stack && event->type() == QEvent::Resize)
        followContent();
    return QWidget::eventFilter(watched, event);
}

QWidget* NotchTranslationView::visibleBody() const
{
    // isVisibleTo() reports what setVisible() asked for even while the card itself is hidden, when
    // isVisible() would be false for every body.
    if (m_progress->isVisibleTo(m_stack))
        return m_progress;
    if (m_errorRow->isVisibleTo(m_stack))
        return m_errorRow;
    return m_content;
}

bool NotchTranslationView::animates() const
{
    // A hidden card changes at once: nobody would see the fade, and it should open in its final
    // state.
    return m_animated && Animations::enabled() && isVisible();
}

void NotchTranslationView::setAnimated(bool animated)
{
    m_animated = animated;
    if (!animated) {
        // A change already under way is completed on the spot: progress 1 drops the old picture
        // and the effect, then the height jumps to the content's.
        m_change.set(1);
        showChangeProgress(1);
        m_height.set(m_stack->height());
        setFixedHeight(m_stack->height());
    }
}

void NotchTranslationView::showChangeProgress(double progress)
{
    if (progress >= 1) {
        m_outgoing = QPixmap();
        if (m_incomingBody) {
            // An effect renders its widget off screen on every paint: kept only while fading.
            m_incomingBody->setGraphicsEffect(nullptr);
        }
        m_incomingBody = nullptr;
        // The effect was deleted by setGraphicsEffect(nullptr) above, so the pointer must not
        // outlive it.
        m_incomingOpacity = nullptr;
    } else if (m_incomingBody && m_incomingOpacity) {
        m_incomingOpacity->setOpacity(progress);
    }
    // The old picture is painted by the card with the opposite opacity, so each step needs a
    // repaint: at progress 0.25 the new body stands at 0.25 and the picture at 0.75.
    update();
}

void NotchTranslationView::rebuildCells(const QList<TranslationLanguage>& languages)
{
    // Deleting a widget also takes it out of its layout, so the grid is empty when the new cells
    // are added from row 0.
    qDeleteAll(m_cells);
    m_cells.clear();
    m_shownLanguages = languages;
    for (qsizetype i = 0; i < languages.size(); ++i) {
        auto* cell = new TranslationLanguageCell(languages[i], m_grid->parentWidget());
        // The highlight is carried over by code, so a rebuild under a resting pointer does not
        // lose it.
        cell->setHovered(m_hoveredLangID == languages[i].code);
        // The click handler needs a copy: the list belongs to refresh(), which has long returned
        // when the click comes.
        const TranslationLanguage language = languages[i];
        connect(cell, &QAbstractButton::clicked, this, [this, language] {
            // Queueing also keeps the cell alive through its own signal: a refresh() set off by
            // translate() may rebuild the cells, and that would delete the sender. A manager
            // destroyed before the call is delivered is skipped.
            QPointer<MacTranslationManager> manager(&m_manager);
            // The request runs on its own: the click returns at once.
            QMetaObject::invokeMethod(
                manager, [manager, language] { if (manager) manager->translate(language); }, Qt::QueuedConnection);
        });
        // A leave clears the hover only if this cell still holds it, so a late leave from one cell
        // cannot wipe out the neighbour just entered.
        connect(cell, &TranslationLanguageCell::hoverChanged, this, [this, code = language.code](bool hovered) {
            if (hovered)
                setHoveredLangID(code);
            else if (m_hoveredLangID == code)
                setHoveredLangID(std::nullopt);
        });
        // Cells fill row by row: with four columns, index 5 lands in row 1, column 1.
        m_grid->addWidget(cell, int(i / kColumns), int(i % kColumns));
        // Made while the card may be on screen: shown now, not at the layout's next turn.
        cell->show();
        m_cells.append(cell);
    }
}

void NotchTranslationView::setHoveredLangID(const std::optional<QString>& code)
{
    if (m_hoveredLangID == code)
        return;
    m_hoveredLangID = code;
    for (TranslationLanguageCell* cell : m_cells)
        cell->setHovered(code == cell->language().code);
    // The name is looked up by code. No code, or one the lookup does not find, leaves the single
    // space that keeps the line's height.
    const std::optional<TranslationLanguage> language =
        code ? TranslationLanguage::lookup(*code) : std::optional<TranslationLanguage>();
    m_nameLine->setText(language ? language->name : QStringLiteral(" "), animates());
}

QString NotchTranslationView::progressText() const
{
    return m_progress->isVisibleTo(this) ? m_progress->text() : QString();
}

QString NotchTranslationView::errorText() const
{
    return m_errorRow->isVisibleTo(this) ? m_errorText->text() : QString();
}

QString NotchTranslationView::selectionText() const
{
    return m_content->isVisibleTo(this) && m_selection->isVisibleTo(this) ? m_selection->text() : QString();
}

bool NotchTranslationView::showsEmptySelectionHint() const
{
    return m_content->isVisibleTo(this) && m_hint->isVisibleTo(this);
}

bool NotchTranslationView::showsNoLanguagesLine() const
{
    return m_content->isVisibleTo(this) && m_noLanguages->isVisibleTo(this);
}

QString NotchTranslationView::nameLineText() const
{
    return m_nameLine->text();
}

QSize NotchTranslationView::sizeHint() const
{
    return QSize(kCardWidth, m_stack->sizeHint().height());
}

void NotchTranslationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset keeps the one pixel outline inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(white(0.15), 1));
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(card, kCardRadius, kCardRadius);
    if (!m_outgoing.isNull()) {
        QPainterPath inside;
        inside.addRoundedRect(card, kCardRadius, kCardRadius);
        // The old body may reach below the card's present height or into its corners, so its
        // picture is clipped to the rounded shape.
        painter.setClipPath(inside);
        painter.setOpacity(1 - m_change.value());
        painter.drawPixmap(m_outgoingAt, m_outgoing);
    }
}

// --- TranslationPanel ---

TranslationPanel::TranslationPanel(MacTranslationManager& manager, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("translationPanel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Zelm translation"));
    // The window keeps this size throughout; only the card inside it moves and grows, and the mask
    // hides the rest.
    setFixedSize(kWidth, kHeight);

    m_view = new NotchTranslationView(manager, this);
    m_view->move(cardPosition(false));
    // The mask follows the card as it slides and as its height follows its content.
    m_view->installEventFilter(this);
    // Animating "pos" sends the card Move events, and through the filter above these update the
    // mask at each step.
    m_slide = new QPropertyAnimation(m_view, "pos", this);
    updateMask();
}

void TranslationPanel::setAnimated(bool animated)
{
    m_animated = animated;
    m_view->setAnimated(animated);
}

bool TranslationPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        updateMask();
    return QWidget::eventFilter(watched, event);
}

QRect TranslationPanel::frameOn(const QRect& screenArea)
{
    // On a screen 1920 wide starting at x = 0 this gives 960 - 170 = 790. Adding the screen's own
    // x keeps it right on a second screen.
    return QRect(screenArea.x() + screenArea.width() / 2 - kWidth / 2, screenArea.top(), kWidth, kHeight);
}

QScreen* TranslationPanel::targetScreen()
{
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

bool TranslationPanel::place()
{
    QScreen* screen = targetScreen();
    // Without a screen the window keeps its old geometry and the caller gets false.
    if (!screen)
        return false;
    setScreen(screen);
    setGeometry(frameOn(screen->availableGeometry()));
    return true;
}

QPoint TranslationPanel::cardPosition(bool shown) const
{
    // The card is centred at x = (340 - 308) / 2 = 16. Hidden, it sits a full window height above
    // the top edge, out of view at any height up to 380.
    return QPoint((kWidth - NotchTranslationView::kCardWidth) / 2, shown ? 0 : -kHeight);
}

void TranslationPanel::orderFront()
{
    // A slide out still running would otherwise keep pulling the card away.
    m_slide->stop();
    // Refreshed before show(), so a panel that was hidden appears with current content and no
    // fade.
    m_view->refresh();
    show();
    raise();
    if (!m_animated) {
        m_view->move(cardPosition(true));
        // A move to the place the card already has sends no event, so the mask is updated
        // directly.
        updateMask();
        return;
    }
    // From its hidden place every time, also when it was still sliding out.
    m_view->move(cardPosition(false));
    m_slide->setStartValue(cardPosition(false));
    m_slide->setEndValue(cardPosition(true));
    m_slide->setDuration(kEntranceMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    m_slide->start();
}

void TranslationPanel::slideOut()
{
    m_slide->stop();
    if (!m_animated || !isVisible()) {
        m_view->move(cardPosition(false));
        updateMask();
        return;
    }
    // Starts from wherever the card is, so an entrance cut short turns back without a jump.
    m_slide->setStartValue(m_view->pos());
    m_slide->setEndValue(cardPosition(false));
    m_slide->setDuration(kExitMs);
    m_slide->setEasingCurve(QEasingCurve::InCubic);
    m_slide->start();
}

void TranslationPanel::orderOut()
{
    m_slide->stop();
    // The window is hidden first, so the card's return to its starting place is not seen.
    hide();
    m_view->move(cardPosition(false));
}

void TranslationPanel::updateMask()
{
    // Only the card takes clicks and is drawn where no compositor blends the transparent rest.
    QPainterPath path;
    path.addRoundedRect(QRectF(m_view->geometry()), kCardRadius, kCardRadius);
    QRegion region(path.toFillPolygon().toPolygon());
    // While sliding, part of the card lies above the window: a card 180 tall at y = -100 leaves
    // only the rows from 0 to 80.
    region &= QRegion(rect());
    // Qt takes an empty mask as no mask at all, which would let the whole transparent window catch
    // clicks. With the card fully out, a single pixel stands in.
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

} // namespace zelm
