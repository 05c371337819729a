/*
 * Supplies the parts the language pickers share: a header with a back button and search field, a
 * card of selectable rows, and the page that holds them. A picker's refresh() turns its data into
 * entries for setRows(), which matches them to existing rows by key. Clicks travel back as
 * rowClicked(key), and rows never mark themselves; the mark changes when the next entries say so.
 * The page works as a popup or embedded in another widget, and in both cases dismissed() reports
 * that it is to go away.
 */
#include "screens/language_picker_parts.h"

#include "desktop/card_column_layout.h"
#include "desktop/glass_card.h"
#include "desktop/hover_row_highlight.h"
#include "desktop/mac_search_field.h"
#include "desktop/selection_mark.h"
#include "desktop/theme.h"
#include "screens/screen_frame.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/rounded_shadow.h"
#include "ui/spring_animation.h"
#include "ui/symbols.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace zelm {

namespace {

constexpr qreal kBackShadowRadius = 6;
constexpr qreal kBackShadowOffsetY = 2;
constexpr qreal kBackShadowOpacity = 0.06;
constexpr int kDividerInset = 56;
constexpr qreal kBadgeSpacing = 8;
constexpr qreal kBadgePaddingH = 7;
constexpr qreal kBadgePaddingV = 3;
// The chosen mark turns on this spring.
constexpr Spring kMarkSpring{0.3, 0.8};

// An appearance that no longer exists counts as light, so painting needs no check of its own.
bool isDark(const QPointer<Appearance>& appearance)
{
    return appearance && appearance->isDark();
}

QFont flagFont()
{
    return Fonts::emoji(22);
}
QFont nameFont()
{
    return Fonts::text(16);
}
QFont markFont()
{
    // The symbol font's circles sit inside a margin: one size up matches an 18-point circle.
    return Fonts::symbol(21);
}
QFont badgeFont()
{
    return Fonts::tracked(Fonts::text(9, QFont::Black), 0.8);
}
QString badgeText()
{
    return QCoreApplication::translate("LanguagePicker", "PRIMARY");
}

// The hairline after a row, starting where the names start.
class PickerDivider : public QWidget {
public:
    PickerDivider(Appearance& appearance, QWidget* parent)
        : QWidget(parent)
        , m_appearance(&appearance)
    {
        setFixedHeight(1);
        // The line takes no part in clicks; they go to whatever lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect().adjusted(kDividerInset, 0, 0, 0), Theme::hairline().resolved(isDark(m_appearance)));
    }

private:
    QPointer<Appearance> m_appearance;
};

} // namespace

// ---- PickerBackButton ----

PickerBackButton::PickerBackButton(Appearance& appearance, QWidget* parent)
    : QAbstractButton(parent)
    , m_appearance(&appearance)
{
    setObjectName(QStringLiteral("backButton"));
    setAccessibleName(QCoreApplication::translate("LanguagePicker", "Back"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(&appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

// The shadow is shifted down, so the space above shrinks by the offset and the space below grows
// by it. With a spread of 12 and an offset of 2 the margins are 12 at the sides, 10 above and 14
// below. The widget must be this much larger than the disc or the shadow would be cut off at its
// edge.
QMargins PickerBackButton::shadowMargins()
{
    const int spread = RoundedShadow::spread(kBackShadowRadius);
    const int dy = qRound(kBackShadowOffsetY);
    return QMargins(spread, std::max(0, spread - dy), spread, spread + dy);
}

// Undoes the growth added in sizeHint(), which gives back a disc of exactly kDiameter because the
// widget's size is fixed.
QRect PickerBackButton::discRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

QSize PickerBackButton::sizeHint() const
{
    return QSize(kDiameter, kDiameter).grownBy(shadowMargins());
}

void PickerBackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(m_appearance);
    const QRectF disc = discRect();
    QColor shadow(Qt::black);
    shadow.setAlphaF(float(kBackShadowOpacity));
    RoundedShadow::paint(painter, disc, kDiameter / 2.0, kBackShadowRadius, QPointF(0, kBackShadowOffsetY), shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::card().resolved(dark));
    painter.drawEllipse(disc);
    painter.setPen(QPen(Theme::hairline().resolved(dark), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a point inwards, so the hairline, centred on its path, stays within the disc.
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    // Set after the disc and its shadow are drawn, so a press fades the chevron alone.
    if (isDown())
        painter.setOpacity(0.55);
    // The symbol font has no bold face: a chevron a few sizes up reads as the bold 19-point one.
    painter.setFont(Fonts::symbol(27));
    painter.setPen(Theme::accent().resolved(dark));
    painter.drawText(disc, Qt::AlignCenter, Symbols::text(u"chevron.left"));
}

// ---- LanguagePickerHeader ----

LanguagePickerHeader::LanguagePickerHeader(Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(&appearance)
    , m_back(new PickerBackButton(appearance, this))
    , m_search(new MacSearchField(QCoreApplication::translate("LanguagePicker", "Search languages…"), this))
{
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setAppearance(&appearance);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

// Counts the search field by its visible shape. Its shadow margins are taken off here and put back
// in resizeEvent(), so the two calculations must stay in step.
QSize LanguagePickerHeader::sizeHint() const
{
    const int field = m_search->sizeHint().height() - MacSearchField::shadowMargins().top()
        - MacSearchField::shadowMargins().bottom();
    return {320, kPaddingTop + std::max(PickerBackButton::kDiameter, field) + kPaddingBottom};
}

QSize LanguagePickerHeader::minimumSizeHint() const
{
    return sizeHint();
}

void LanguagePickerHeader::resizeEvent(QResizeEvent*)
{
    // The shapes are placed; the widgets keep their shadow margins around them.
    const int field = m_search->sizeHint().height() - MacSearchField::shadowMargins().top()
        - MacSearchField::shadowMargins().bottom();
    const int row = std::max(PickerBackButton::kDiameter, field);
    const int centreY = kPaddingTop + row / 2;
    const QRect disc(kPaddingH, centreY - PickerBackButton::kDiameter / 2, PickerBackButton::kDiameter,
                     PickerBackButton::kDiameter);
    // Positions are worked out for the visible disc, then widened by the margins that discRect()
    // removes again when painting.
    m_back->setGeometry(disc.marginsAdded(PickerBackButton::shadowMargins()));
    // QRect::right() is the last column inside the rectangle, not the edge after it: a disc
    // starting at 16 and 40 wide has right() 55, and the added 1 gives the true edge, 56.
    const int left = disc.right() + 1 + kSpacing;
    // In a very narrow header the width stops at 0 instead of turning negative.
    const QRect fieldShape(left, centreY - field / 2, std::max(0, width() - kPaddingH - left), field);
    m_search->setGeometry(fieldShape.marginsAdded(MacSearchField::shadowMargins()));
}

void LanguagePickerHeader::paintEvent(QPaintEvent*)
{
    // The page's gradient, continued from the top of the window.
    QPainter painter(this);
    const QWidget* page = parentWidget() ? parentWidget() : this;
    // Expresses the parent's rectangle in the header's own coordinates.
    // LanguagePicker::paintEvent() resolves the same gradient over that same area, so the colours
    // meet without a seam where the header ends; resolving over the header's rect() would squeeze
    // the whole gradient into it.
    const QRectF pageRect(mapFrom(page, QPoint(0, 0)), page->size());
    painter.fillRect(rect(), Theme::backgroundGradient().resolved(pageRect, isDark(m_appearance)));
}

// ---- LanguagePickerRow ----

LanguagePickerRow::LanguagePickerRow(QString key, QString flag, QString name, Look look, Appearance& appearance,
                                     QWidget* parent)
    : QAbstractButton(parent)
    , m_key(std::move(key))
    , m_flag(std::move(flag))
    , m_name(std::move(name))
    , m_look(look)
    , m_appearance(&appearance)
{
    setObjectName(QStringLiteral("row:") + m_key);
    setAccessibleName(m_name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    // Lets layouts ask heightForWidth(), which a wrapped name needs: the narrower the row, the
    // more lines it takes.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (look.hoverHighlight) {
        m_highlight = HoverRowHighlight::apply(this);
        m_highlight->setAppearance(&appearance);
    }
    // Without this look m_mark stays null, and markProgress() and setMarked() fall back to the
    // plain m_marked flag.
    if (look.animatesSelection) {
        m_mark = new SpringAnimation(0, kMarkSpring, this);
        connect(m_mark, &SpringAnimation::valueChanged, this, [this] { update(); });
    }
    connect(&appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

LanguagePickerRow::~LanguagePickerRow() = default;

// The clamp holds the value between 0 and 1 even if the spring swings past its target, so 1.04 is
// painted as 1.
qreal LanguagePickerRow::markProgress() const
{
    return m_mark ? std::clamp(m_mark->value(), 0.0, 1.0) : (m_marked ? 1.0 : 0.0);
}

void LanguagePickerRow::setMarked(bool marked, bool animated)
{
    // setRows() repeats the state of each shown row on every refresh, so an unchanged state must
    // not disturb a mark that is still moving.
    if (marked == m_marked)
        return;
    m_marked = marked;
    if (m_mark) {
        if (animated)
            m_mark->setTarget(marked ? 1 : 0);
        else
            m_mark->setValue(marked ? 1 : 0);
    }
    update();
}

void LanguagePickerRow::setBadge(bool badge)
{
    if (badge == m_badge)
        return;
    m_badge = badge;
    // The badge takes room from the name and can change the row's height, so the layout has to
    // measure again; a changed mark only needs repainting.
    updateGeometry();
    update();
}

LanguagePickerRow::Geometry LanguagePickerRow::geometry(qreal width) const
{
    // Layouts ask for the height many times over; the answer only changes with the width and the badge.
    if (m_geometryWidth == width && m_geometryBadge == m_badge)
        return m_geometry;
    // g refers to the cached member, so everything written below is also the answer to the next
    // call. Any further input that can change after construction has to join the check above, or
    // stale rectangles would be painted.
    Geometry& g = m_geometry;
    g = Geometry{};
    m_geometryWidth = width;
    m_geometryBadge = m_badge;
    const QFontMetricsF flagMetrics(flagFont());
    const QFontMetricsF nameMetrics(nameFont());
    const QFontMetricsF markMetrics(markFont());
    const qreal flagWidth = flagMetrics.horizontalAdvance(m_flag);
    const qreal markSide = markMetrics.height();
    const qreal left = kPaddingH;
    const qreal right = width - kPaddingH;
    const qreal nameLeft = left + flagWidth + kSpacing;
    // The room left between the flag and the mark. With the right edge at 400, a mark of 24, a
    // spacing of 12 and names starting at 56, it is 400 - 24 - 12 - 56 = 308; a row too narrow for
    // any name gets 0.
    const qreal nameRoom = std::max<qreal>(0, right - markSide - kSpacing - nameLeft);

    qreal badgeWidth = 0;
    qreal badgeHeight = 0;
    if (m_badge) {
        const QFontMetricsF badgeMetrics(badgeFont());
        badgeWidth = badgeMetrics.horizontalAdvance(badgeText()) + 2 * kBadgePaddingH;
        badgeHeight = badgeMetrics.height() + 2 * kBadgePaddingV;
    }
    // The badge follows the name, so its width and gap are set aside before the name is measured.
    // From a room of 308, a badge of 60 and its gap of 8 leave 240.
    const qreal textRoom = std::max<qreal>(0, nameRoom - (m_badge ? badgeWidth + kBadgeSpacing : 0));
    qreal nameHeight = nameMetrics.height();
    qreal nameWidth = 0;
    if (m_look.wrapsName) {
        // Measures the wrapped name with a practically unlimited height and a width of at least 1,
        // so a row without room still yields usable bounds.
        const QRectF bounds = nameMetrics.boundingRect(QRectF(0, 0, std::max<qreal>(1, textRoom), 1e6),
                                                       Qt::TextWordWrap | Qt::AlignLeft, m_name);
        nameHeight = std::max(nameHeight, bounds.height());
        // One long word may be wider than the room; the limit keeps the badge from being pushed
        // into the mark.
        nameWidth = std::min(textRoom, bounds.width());
        g.nameText = m_name;
    } else {
        g.nameText = nameMetrics.elidedText(m_name, Qt::ElideRight, textRoom);
        nameWidth = nameMetrics.horizontalAdvance(g.nameText);
    }
    const qreal content = std::max({flagMetrics.height(), nameHeight, markSide, badgeHeight});
    // The tallest part decides, and rounding up keeps a fraction from being cut: 47.2 becomes 48.
    // sizeHint() and heightForWidth() turn this into an int without losing anything.
    g.height = std::ceil(content + 2 * kPaddingV);
    const qreal centreY = g.height / 2;
    g.flag = QRectF(left, centreY - flagMetrics.height() / 2, flagWidth, flagMetrics.height());
    // A wrapped name gets the full room it was measured with, so the painter breaks the lines in
    // the same places. nameWidth, the width the text really takes, only decides where the badge
    // goes.
    g.name = QRectF(nameLeft, centreY - nameHeight / 2, m_look.wrapsName ? textRoom : nameWidth, nameHeight);
    if (m_badge)
        g.badge = QRectF(nameLeft + nameWidth + kBadgeSpacing, centreY - badgeHeight / 2, badgeWidth, badgeHeight);
    g.mark = QRectF(right - markSide, centreY - markSide / 2, markSide, markSide);
    return g;
}

QSize LanguagePickerRow::sizeHint() const
{
    const qreal width = 420;
    return QSize(int(width), int(geometry(width).height));
}

QSize LanguagePickerRow::minimumSizeHint() const
{
    return QSize(2 * kPaddingH + 120, int(geometry(2 * kPaddingH + 120).height));
}

int LanguagePickerRow::heightForWidth(int width) const
{
    return int(geometry(width).height);
}

void LanguagePickerRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = isDark(m_appearance);
    const Geometry g = geometry(width());
    // Set before anything is drawn, so a pressed row fades as a whole.
    if (isDown())
        painter.setOpacity(0.75);

    painter.setFont(flagFont());
    painter.setPen(Theme::ink().resolved(dark));
    painter.drawText(g.flag, Qt::AlignLeft | Qt::AlignVCenter, m_flag);

    painter.setFont(nameFont());
    painter.setPen(Theme::ink().resolved(dark));
    painter.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter | (m_look.wrapsName ? Qt::TextWordWrap : 0), g.nameText);

    if (m_badge && !g.badge.isEmpty()) {
        QPainterPath capsule;
        capsule.addRoundedRect(g.badge, g.badge.height() / 2, g.badge.height() / 2);
        painter.fillPath(capsule, Theme::accentGradient().resolved(g.badge, dark));
        painter.setFont(badgeFont());
        painter.setPen(Qt::white);
        painter.drawText(g.badge, Qt::AlignCenter, badgeText());
    }

    // Both colours are passed along with the progress, so a mark still in motion can be drawn
    // between its two states.
    paintSelectionMark(painter, g.mark, markFont(), markProgress(), Theme::accent().resolved(dark),
                       Theme::inkTertiary().withOpacity(m_look.unmarkedOpacity).resolved(dark));
}

// ---- LanguagePickerList ----

LanguagePickerList::LanguagePickerList(LanguagePickerRow::Look look, Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
    , m_appearance(&appearance)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("languageList"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// Shows exactly these entries in this order. Rows are created once per key and kept in m_rows; for
// an existing row only the mark and the badge are updated, while its flag and name stay those of
// the entry that first brought the key.
void LanguagePickerList::setRows(const QList<Entry>& entries)
{
    // Rows a search hides are kept for when it lets them through again: typing stays quick.
    QList<LanguagePickerRow*> order;
    QSet<QString> shown;
    for (const Entry& entry : entries) {
        // A row can stand in the layout only once, so the first entry with a key wins and later
        // ones are dropped.
        if (shown.contains(entry.key))
            continue;
        LanguagePickerRow* row = m_rows.value(entry.key);
        if (!row) {
            row = new LanguagePickerRow(entry.key, entry.flag, entry.name, m_look, *m_appearance, this);
            // A new row shows its state at once; only changes of a row on screen move.
            row->setMarked(entry.marked, false);
            // The key is copied into the lambda, because entry lives only as long as this call.
            connect(row, &QAbstractButton::clicked, this, [this, key = entry.key] { Q_EMIT rowClicked(key); });
            m_rows.insert(entry.key, row);
        }
        // Does nothing for a row just created, which already has this state. A known row moves its
        // mark only while on screen; one returning from a search, or refreshed while the picker is
        // closed, jumps straight to it.
        row->setMarked(entry.marked, row->isVisible());
        row->setBadge(entry.badge);
        shown.insert(entry.key);
        order.append(row);
    }
    m_order = order;

    // Empties the layout, including the stretch of the previous call, which would otherwise pile
    // up. Deleting an item does not delete its widget: rows and dividers remain children of the
    // list.
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    // A row outside the layout would stay visible at its last position, so it has to be hidden
    // explicitly.
    for (LanguagePickerRow* row : std::as_const(m_rows)) {
        if (!shown.contains(row->key()))
            row->hide();
    }
    // Dividers stand between rows, one fewer than there are rows: five rows need four, one needs
    // none. The lower limit of 0 covers the empty list, where the size minus one is -1.
    while (m_dividers.size() < std::max<qsizetype>(0, order.size() - 1))
        m_dividers.append(new PickerDivider(*m_appearance, this));
    while (m_dividers.size() > std::max<qsizetype>(0, order.size() - 1))
        delete m_dividers.takeLast();
    for (qsizetype i = 0; i < order.size(); ++i) {
        m_layout->addWidget(order[i]);
        // Needed for rows hidden by an earlier search and for rows created after the list was
        // already on screen, which Qt leaves hidden.
        order[i]->show();
        if (i < m_dividers.size()) {
            m_layout->addWidget(m_dividers[i]);
            m_dividers[i]->show();
        }
    }
    // Rows keep their own height while the card is still as tall as an earlier, longer list.
    m_layout->addStretch(1);
    // An empty list still shows an (empty) card.
    setMinimumHeight(order.isEmpty() ? 1 : 0);
}

int LanguagePickerList::dividerCount() const
{
    return int(m_dividers.size());
}

// ---- LanguagePicker ----

LanguagePicker::LanguagePicker(LanguagePickerRow::Look look, Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(&appearance)
    , m_header(new LanguagePickerHeader(appearance, this))
    , m_frame(new ScreenFrame(appearance, this))
    , m_list(new LanguagePickerList(look, appearance))
{
    m_frame->column()->setPadding(16, 8, 8);
    m_frame->column()->setSpacing(10);
    // Lets the gradient painted by the page show behind the cards.
    m_frame->setAutoFillBackground(false);
    auto* card = new GlassCard(m_list, 0);
    card->setObjectName(QStringLiteral("listCard"));
    card->setAppearance(&appearance);
    m_frame->addCard(card);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_frame, 1);

    connect(m_header->backButton(), &QAbstractButton::clicked, this, &LanguagePicker::dismiss);
    // The lambda makes a virtual call at the time of typing and so reaches the subclass's
    // refresh(). Nothing here calls it during construction, so a subclass has to fill the list
    // itself.
    connect(m_header->searchField(), &MacSearchField::textChanged, this, [this] { refresh(); });
    connect(&appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

MacSearchField* LanguagePicker::searchField() const
{
    return m_header->searchField();
}

QString LanguagePicker::searchText() const
{
    return m_header->searchField()->text();
}

void LanguagePicker::addAboveList(QWidget* widget)
{
    m_frame->column()->insertWidget(0, widget);
}

void LanguagePicker::popUp(QWidget* over)
{
    // Arms hideEvent() to report the coming closing; left true from the last one, it would keep
    // that closing silent.
    m_dismissed = false;
    searchField()->setText({});
    // Qt hides a widget whose window flags are set, so show() has to come after this.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    QRect area;
    // A popup is placed in screen coordinates, hence the mapping; the picker then covers the given
    // widget exactly. Without one it is centred by subtracting half its size: a screen centre of
    // (960, 540) puts the corner at (700, 200).
    if (over)
        area = QRect(over->mapToGlobal(QPoint(0, 0)), over->size());
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = QRect(screen->availableGeometry().center() - QPoint(260, 340), QSize(520, 680));
    setGeometry(area);
    // The picker may be reused, and would otherwise open where it was last scrolled to.
    m_frame->scrollArea()->verticalScrollBar()->setValue(0);
    show();
    activateWindow();
    searchField()->lineEdit()->setFocus(Qt::PopupFocusReason);
}

void LanguagePicker::dismiss()
{
    // An open window is closed, and hideEvent() sends the signal, so sending it here too would
    // report it twice. An embedded picker has nothing to close and only tells its host.
    if (isWindow() && isVisible()) {
        close(); // says dismissed() as it hides
        return;
    }
    Q_EMIT dismissed();
}

// Catches closings that bypass dismiss(), such as a click outside the popup, which Qt closes by
// itself. m_dismissed limits the signal to one per popUp(). An embedded picker is not a window, so
// being hidden along with its host sends nothing.
void LanguagePicker::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (isWindow() && !m_dismissed) {
        m_dismissed = true;
        Q_EMIT dismissed();
    }
}

void LanguagePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::backgroundGradient().resolved(QRectF(rect()), isDark(m_appearance)));
}

} // namespace zelm
