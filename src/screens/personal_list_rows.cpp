/*
 * Lays out and draws the rows of the dictionary and snippets lists. A row pairs an edit button
 * with a remove button and turns their clicks into virtual requests, which the concrete rows emit
 * as signals carrying the current item. An edit button derives the places of its texts from its
 * item and a width alone, and the same calculation serves the height, the painting and, for
 * snippets, the hit test, so these agree. An item is changed through the row's setter, which
 * updates both the edit button and the label of the remove button.
 */
#include "screens/personal_list_rows.h"

#include "desktop/hover_row_highlight.h"
#include "desktop/theme.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/symbol_button.h"
#include "ui/symbols.h"
#include "ui/text_lines.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace zelm {

namespace {
constexpr int kRowPaddingH = 16;
constexpr int kRowPaddingV = 11;
constexpr int kRowSpacing = 12;
// The least of a replacement that stays visible beside a long word.
constexpr qreal kMinReplacementWidth = 64;

QFont wordFont()
{
    return Fonts::text(15, QFont::Medium);
}
QFont arrowFont()
{
    return Fonts::symbol(10);
}
QFont replacementFont()
{
    return Fonts::text(14);
}
QFont triggerFont()
{
    return Fonts::text(14, QFont::DemiBold);
}
QFont snippetTextFont()
{
    return Fonts::text(13);
}
} // namespace

PersonalListRow::PersonalListRow(QAbstractButton* editButton, const QString& name, Qt::Alignment alignment,
                                 Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_remove(new SymbolButton(QStringLiteral("xmark.circle.fill"), 17, Theme::inkTertiary(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_remove->setObjectName(QStringLiteral("removeButton"));
    m_remove->setAppearance(&appearance);
    setItemName(name);
    // The edit button was created before the row existed, so it has no parent until the row adopts
    // it here.
    editButton->setParent(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kRowPaddingH, kRowPaddingV, kRowPaddingH, kRowPaddingV);
    layout->setSpacing(kRowSpacing);
    // The stretch gives the edit button all the width beside the remove button. `alignment` is
    // vertical only, so the button still fills that width but gets no more height than its texts
    // need.
    layout->addWidget(editButton, 1, alignment);
    layout->addWidget(m_remove, 0, alignment);
    // Both handlers call pure virtual functions. That works because a click can arrive only after
    // the derived constructor has finished.
    connect(editButton, &QAbstractButton::clicked, this, [this] { requestEdit(); });
    connect(m_remove, &QAbstractButton::clicked, this, [this] { requestRemove(); });
}

void PersonalListRow::setItemName(const QString& name)
{
    m_remove->setAccessibleName(tr("Remove %1").arg(name));
    m_remove->setToolTip(m_remove->accessibleName());
}

// ---- the items' edit buttons ----

PersonalItemButton::PersonalItemButton(const QString& name, const QFont& nameFont, Appearance& appearance,
                                       QWidget* parent)
    : QAbstractButton(parent)
    , m_name(name)
    , m_nameFont(nameFont)
    , m_appearance(&appearance)
{
    setObjectName(QStringLiteral("editButton"));
    // A click leaves the keyboard focus where it was, for example in a text field.
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Agrees with hasHeightForWidth(), so the layout can give a narrower row more height when its
    // texts wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(name);
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

// The derived class must store the changed item before calling this, because the new height comes
// from contentHeight(), which reads that item. updateGeometry() only makes the layout ask again;
// update() is needed too, since a text can change without changing the size.
void PersonalItemButton::itemChanged(const QString& name)
{
    m_name = name;
    setAccessibleName(name);
    updateGeometry();
    update();
}

bool PersonalItemButton::isDark() const
{
    return m_appearance && m_appearance->isDark();
}

QSize PersonalItemButton::sizeHint() const
{
    // The extra 200 leaves room beside the name. The height is then asked for at the rounded
    // width, so that both numbers belong together: a name 60.4 wide gives 261 and the height at
    // 261.
    const qreal width = QFontMetricsF(m_nameFont).horizontalAdvance(m_name) + 200;
    return {qCeil(width), heightForWidth(qCeil(width))};
}

QSize PersonalItemButton::minimumSizeHint() const
{
    // One line of the name is the least height; wrapped texts get their real height through
    // heightForWidth().
    return {80, qCeil(QFontMetricsF(m_nameFont).height())};
}

int PersonalItemButton::heightForWidth(int width) const
{
    // Rounded up, so that a fractional text height does not cut into the last line.
    return qCeil(contentHeight(width));
}

void PersonalItemButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Set before paintContent() runs, so everything it draws is dimmed alike.
    if (isDown())
        painter.setOpacity(0.6);
    paintContent(painter);
}

// ---- dictionary ----

DictionaryEntryButton::DictionaryEntryButton(const DictionaryEntry& entry, Appearance& appearance, QWidget* parent)
    : PersonalItemButton(entry.word, wordFont(), appearance, parent)
    , m_entry(entry)
{
}

void DictionaryEntryButton::setEntry(const DictionaryEntry& entry)
{
    // An equal entry costs neither a new layout nor a repaint.
    if (entry == m_entry)
        return;
    m_entry = entry;
    itemChanged(entry.word);
}

QColor DictionaryEntryButton::wordColor() const
{
    return (m_entry.hasReplacement() ? Theme::accent() : Theme::ink()).resolved(isDark());
}

// Places the parts in a box `width` wide and as high as the taller of word and replacement, each
// centred vertically. The rectangles count from the top of that box, not of the button. Without a
// replacement only the word's fields and the height are filled in.
DictionaryEntryButton::Geometry DictionaryEntryButton::geometry(qreal width) const
{
    Geometry g;
    const QFontMetricsF word(wordFont());
    const QFontMetricsF arrow(arrowFont());
    const QFontMetricsF replacement(replacementFont());
    const bool withReplacement = m_entry.hasReplacement();
    const QString replacementText = withReplacement ? *m_entry.replacement : QString();

    qreal wordWidth = width;
    if (withReplacement) {
        const qreal fixed = kSpacing + arrow.height() + kSpacing;
        const qreal wanted = std::min(replacement.horizontalAdvance(replacementText), kMinReplacementWidth);
        // The word gets what is left after the arrow, its two gaps and up to 64 for the
        // replacement, but at least 40 % of the width. With an arrow 12 high the fixed part is 8 +
        // 12 + 8 = 28: at a width of 300 and a long replacement the word may take 300 - 28 - 64 =
        // 208, while at 100 only 8 would be left and it gets 40.
        wordWidth = std::max(width * 0.4, width - fixed - wanted);
    }
    // The button can be asked for its height at a width of 0, so wrapping is given at least 1.
    g.wordLines = wrappedLines(m_entry.word, wordFont(), std::max<qreal>(wordWidth, 1));
    qreal natural = 0;
    for (const QString& line : g.wordLines)
        natural = std::max(natural, word.horizontalAdvance(line));
    // The word's box is as wide as its longest line, not as its column, so the arrow follows the
    // text directly. The limit keeps an overlong line from pushing the arrow out of place.
    natural = std::min(natural, wordWidth);
    const qreal wordHeight = g.wordLines.size() * word.height();
    g.height = std::max(wordHeight, withReplacement ? replacement.height() : 0.0);
    g.word = QRectF(0, (g.height - wordHeight) / 2, natural, wordHeight);
    if (withReplacement) {
        const qreal side = arrow.height();
        g.arrow = QRectF(g.word.right() + kSpacing, (g.height - side) / 2, side, side);
        const qreal left = g.arrow.right() + kSpacing;
        // A short word passes its unused room on: 50 wide in 300, with an arrow of 12, it puts the
        // replacement at 78 and leaves it 222. In a very narrow button the difference turns
        // negative, hence the 0.
        const qreal available = std::max<qreal>(0, width - left);
        g.replacementText = replacement.elidedText(replacementText, Qt::ElideRight, available);
        g.replacement = QRectF(left, (g.height - replacement.height()) / 2, available, replacement.height());
    }
    return g;
}

QString DictionaryEntryButton::shownReplacement() const
{
    return geometry(width()).replacementText;
}

void DictionaryEntryButton::paintContent(QPainter& painter)
{
    const bool dark = isDark();
    const Geometry g = geometry(width());
    // The layout may make the button taller than its texts; the surplus is split evenly above and
    // below.
    const qreal top = (height() - g.height) / 2;
    painter.translate(0, top);

    const QFontMetricsF word(wordFont());
    painter.setFont(wordFont());
    painter.setPen(wordColor());
    qreal y = g.word.top();
    for (const QString& line : g.wordLines) {
        // Drawing at a point sets the baseline, so the ascent is added to the top of the line.
        painter.drawText(QPointF(0, y + word.ascent()), line);
        y += word.height();
    }
    // Without a replacement this string stays null, and neither the arrow nor the replacement is
    // drawn.
    if (!g.replacementText.isNull()) {
        painter.setFont(arrowFont());
        painter.setPen(Theme::inkTertiary().resolved(dark));
        painter.drawText(g.arrow, Qt::AlignCenter, Symbols::text(u"arrow.right"));
        painter.setFont(replacementFont());
        painter.setPen(Theme::inkSecondary().resolved(dark));
        painter.drawText(g.replacement, Qt::AlignLeft | Qt::AlignVCenter, g.replacementText);
    }
}

// Goes through the private constructor because the base class needs the finished button, and
// `m_button` has to keep the same one.
DictionaryEntryRow::DictionaryEntryRow(const DictionaryEntry& entry, Appearance& appearance, QWidget* parent)
    : DictionaryEntryRow(new DictionaryEntryButton(entry, appearance), appearance, parent)
{
}

DictionaryEntryRow::DictionaryEntryRow(DictionaryEntryButton* button, Appearance& appearance, QWidget* parent)
    : PersonalListRow(button, button->entry().word, Qt::AlignVCenter, appearance, parent)
    , m_button(button)
    , m_highlight(new HoverRowHighlight(this))
{
    setObjectName(QStringLiteral("dictionaryRow"));
    m_highlight->setAppearance(&appearance);
}

void DictionaryEntryRow::setEntry(const DictionaryEntry& entry)
{
    m_button->setEntry(entry);
    setItemName(entry.word);
}

// ---- snippets ----

SnippetButton::SnippetButton(const Snippet& snippet, Appearance& appearance, QWidget* parent)
    : PersonalItemButton(snippet.trigger, triggerFont(), appearance, parent)
    , m_snippet(snippet)
{
}

void SnippetButton::setSnippet(const Snippet& snippet)
{
    if (snippet == m_snippet)
        return;
    m_snippet = snippet;
    itemChanged(snippet.trigger);
}

SnippetButton::Geometry SnippetButton::geometry(qreal width) const
{
    Geometry g;
    const QFontMetricsF trigger(triggerFont());
    const QFontMetricsF text(snippetTextFont());
    width = std::max<qreal>(width, 1);
    g.triggerLines = wrappedLines(m_snippet.trigger, triggerFont(), width);
    qreal y = 0;
    for (const QString& line : g.triggerLines) {
        g.triggerRects.append(QRectF(0, y, std::min(width, trigger.horizontalAdvance(line)), trigger.height()));
        y += trigger.height();
    }
    // An empty text adds no gap, so the height ends with the trigger.
    if (!m_snippet.replacement.isEmpty()) {
        y += kSpacing;
        g.textLines = wrappedLines(m_snippet.replacement, snippetTextFont(), width, kTextLines);
        for (const QString& line : g.textLines) {
            g.textRects.append(QRectF(0, y, std::min(width, text.horizontalAdvance(line)), text.height()));
            y += text.height();
        }
    }
    g.height = y;
    return g;
}

QStringList SnippetButton::shownTextLines() const
{
    return geometry(width()).textLines;
}

// QAbstractButton asks this for mouse presses and moves. A press beside a line or in the gap below
// the trigger is ignored by the button and passes to its parent.
bool SnippetButton::hitButton(const QPoint& pos) const
{
    const Geometry g = geometry(width());
    const QPointF point(pos);
    for (const QRectF& r : g.triggerRects + g.textRects)
        if (r.contains(point))
            return true;
    return false;
}

void SnippetButton::paintContent(QPainter& painter)
{
    const bool dark = isDark();
    // Unlike the dictionary button, this one draws from its top edge without shifting the painter.
    // hitButton() compares positions with the same rectangles, so an offset here would have to be
    // applied there too.
    const Geometry g = geometry(width());
    const QFontMetricsF trigger(triggerFont());
    const QFontMetricsF text(snippetTextFont());
    painter.setFont(triggerFont());
    painter.setPen(Theme::accent().resolved(dark));
    for (qsizetype i = 0; i < g.triggerLines.size(); ++i)
        painter.drawText(QPointF(0, g.triggerRects[i].top() + trigger.ascent()), g.triggerLines[i]);
    painter.setFont(snippetTextFont());
    painter.setPen(Theme::inkSecondary().resolved(dark));
    for (qsizetype i = 0; i < g.textLines.size(); ++i)
        painter.drawText(QPointF(0, g.textRects[i].top() + text.ascent()), g.textLines[i]);
}

SnippetRow::SnippetRow(const Snippet& snippet, Appearance& appearance, QWidget* parent)
    : SnippetRow(new SnippetButton(snippet, appearance), appearance, parent)
{
}

SnippetRow::SnippetRow(SnippetButton* button, Appearance& appearance, QWidget* parent)
    : PersonalListRow(button, button->snippet().trigger, Qt::AlignTop, appearance, parent)
    , m_button(button)
{
    setObjectName(QStringLiteral("snippetRow"));
}

void SnippetRow::setSnippet(const Snippet& snippet)
{
    m_button->setSnippet(snippet);
    // The remove button's label holds its own copy of the trigger and has to be renewed along with
    // the edit button.
    setItemName(snippet.trigger);
}

} // namespace zelm
