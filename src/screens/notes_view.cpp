/*
 * Shows the notes library as a searchable grid of cards, with a way into the trash and a round
 * button for new voice notes. Actions such as pinning or trashing write to the store and leave the
 * grid's contents alone; live queries over the store signal the change, and refresh() then
 * recomputes cards, counts and empty state. The editor and the trash open as sheets, one at a
 * time, both checked through the sheet pointers. Closing the editor queues a flush of the store
 * followed by a sweep of blank notes, in that order, so that text just written is not mistaken for
 * a blank note.
 */
#include "screens/notes_view.h"


#include "desktop/app_look.h"
#include "desktop/card_column_layout.h"
#include "desktop/mac_search_field.h"
#include "desktop/sheet_overlay.h"
#include "desktop/theme.h"
#include "desktop/zelm_siri_orb.h"
#include "platform/clipboard/clipboard.h"
#include "platform/clock/clock.h"
#include "screens/note_editor_view.h"
#include "screens/note_sharing.h"
#include "screens/notes_grid.h"
#include "screens/notes_trash_view.h"
#include "screens/screen_frame.h"
#include "settings/note_live_query.h"
#include "settings/note_store.h"
#include "ui/fonts.h"
#include "ui/rounded_shadow.h"
#include "ui/symbol_button.h"
#include "ui/symbols.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelm {

namespace {

// Gaps in pixels from the orb's circle, not from its larger widget, to the right and bottom edges
// of the screen; placeOrb() does the conversion.
constexpr int kOrbTrailing = 22;
constexpr int kOrbBottom = 24;

// A symbol of the icon font as a menu icon, in the menu's text colour.
QIcon symbolIcon(const QString& name, const QColor& color)
{
    QPixmap pixmap(QSize(32, 32));
    // A new pixmap holds undefined pixels, so it is cleared before the glyph is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(Fonts::symbol(26));
    painter.setPen(color);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, Symbols::text(name));
    // The painter has to let go of the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}

// The two queries for untrashed notes differ only in the pinned flag, so a note belongs to one of
// them and moves to the other when its pin is toggled.
NoteQuery activeQuery(bool pinned)
{
    return {NoteTrashFilter::NotTrashed, {}, NoteSortOrder::Updated, true, pinned};
}

} // namespace

// ---- NotesTrashButton

NotesTrashButton::NotesTrashButton(Appearance& appearance, bool alwaysCount, QWidget* parent)
    : QAbstractButton(parent)
    , m_appearance(&appearance)
    , m_alwaysCount(alwaysCount)
{
    setObjectName(alwaysCount ? QStringLiteral("emptyStateTrashButton") : QStringLiteral("trashButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(Fonts::text(13, QFont::Medium));
    setAccessibleName(labelText());
    // qOverload<> picks the update() without arguments, as the name alone is ambiguous between its
    // overloads.
    connect(&appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
}

QString NotesTrashButton::labelText(int count, bool alwaysCount)
{
    // A count of 3 gives "Trash · 3" in both variants; a count of 0 gives "Trash", or "Trash · 0"
    // with alwaysCount.
    if (count == 0 && !alwaysCount)
        return QStringLiteral("Trash");
    return QStringLiteral("Trash · %1").arg(count);
}

QString NotesTrashButton::labelText() const
{
    return labelText(m_count, m_alwaysCount);
}

void NotesTrashButton::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    setAccessibleName(labelText());
    // The width follows the label and the size policy is fixed, so the layout has to ask for the
    // size hint again; a repaint alone would squeeze "Trash · 12" into the room of "Trash".
    updateGeometry();
    update();
}

QSize NotesTrashButton::sizeHint() const
{
    const QFontMetricsF text(font());
    const QFontMetricsF symbol(Fonts::symbol(m_alwaysCount ? 12 : 13));
    // Padding 13, glyph, gap 6, label, padding 13: the same numbers paintEvent() draws with, so
    // change them together. A glyph of 14.2 and a label of 40.5 make 86.7, rounded up to 87 so the
    // text is not clipped.
    const qreal width = 13 + symbol.horizontalAdvance(Symbols::text(u"trash")) + 6 + text.horizontalAdvance(labelText()) + 13;
    return QSizeF(std::ceil(width), std::ceil(8 + std::max(text.height(), symbol.height()) + 8)).toSize();
}

void NotesTrashButton::paintEvent(QPaintEvent*)
{
    const bool dark = m_appearance && m_appearance->isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    // Inset by half a pixel so that the 1 px outline, which is centred on the path, stays inside
    // the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = shape.height() / 2;
    painter.setPen(QPen(Theme::hairline().resolved(dark), 1));
    painter.setBrush(Theme::card().resolved(dark));
    painter.drawRoundedRect(shape, radius, radius);
    if (m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::ink().withOpacity(0.04).resolved(dark));
        painter.drawRoundedRect(shape, radius, radius);
    }
    // Only focusInEvent() writes m_keyboardFocus, so it keeps its value after the focus has left;
    // hasFocus() has to be checked with it.
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(Theme::accent().withOpacity(0.6).resolved(dark), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 px ring is moved in by 1 px and its radius shortened by as much, which keeps it
        // parallel to the capsule's edge.
        painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    const QFont symbolFont = Fonts::symbol(m_alwaysCount ? 12 : 13);
    const QString glyph = Symbols::text(u"trash");
    const qreal glyphWidth = QFontMetricsF(symbolFont).horizontalAdvance(glyph);
    const QRectF inner = QRectF(rect()).adjusted(13, 0, -13, 0);
    painter.setPen(Theme::inkSecondary().resolved(dark));
    painter.setFont(symbolFont);
    painter.drawText(QRectF(inner.left(), inner.top(), glyphWidth, inner.height()), Qt::AlignCenter, glyph);
    painter.setFont(font());
    painter.drawText(inner.adjusted(glyphWidth + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, labelText());
}

void NotesTrashButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NotesTrashButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NotesTrashButton::focusInEvent(QFocusEvent* event)
{
    // The ring is for keyboard users; a window that gives the button focus on opening shows none.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

// Narrows the clickable area from the widget's rectangle to the painted capsule, so a press in one
// of the cut-off corners does nothing.
bool NotesTrashButton::hitButton(const QPoint& pos) const
{
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    return capsule.contains(pos);
}

// ---- NotesOrbButton

namespace {
class OrbBadge : public QWidget {
public:
    OrbBadge(Appearance& appearance, QWidget* parent)
        : QWidget(parent)
        , m_appearance(&appearance)
    {
        setFixedSize(NotesOrbButton::kBadgeSize, NotesOrbButton::kBadgeSize);
        // Presses on the badge fall through to the orb button beneath, which owns the click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Drawn once: it sits over the orb and is repainted with every frame of it.
        const bool dark = m_appearance && m_appearance->isDark();
        const qreal dpr = devicePixelRatioF();
        // The image depends on the look and the pixel ratio, and either can change while the
        // widget lives, for instance when the window moves to another screen. The size is fixed
        // and needs no check.
        if (m_image.isNull() || m_imageDark != dark || m_image.devicePixelRatio() != dpr) {
            // Allocated in device pixels, 52 × 52 for the 26 px badge at a ratio of 2; setting the
            // ratio on the pixmap lets the drawing below stay in logical units.
            m_image = QPixmap(size() * dpr);
            m_image.setDevicePixelRatio(dpr);
            m_image.fill(Qt::transparent);
            m_imageDark = dark;
            QPainter painter(&m_image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::accentGradient().resolved(QRectF(rect()), dark));
            painter.drawEllipse(QRectF(rect()));
            painter.setPen(Qt::white);
            QFont font = Fonts::symbol(15);
            painter.setFont(font);
            painter.drawText(rect(), Qt::AlignCenter, Symbols::text(u"plus"));
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_image);
    }

private:
    QPointer<Appearance> m_appearance;
    QPixmap m_image;
    bool m_imageDark = false;
};

constexpr int kOrbMargin = 30; // room for the glow around the orb
} // namespace

NotesOrbButton::NotesOrbButton(Appearance& appearance, QWidget* parent)
    : QAbstractButton(parent)
    , m_appearance(&appearance)
    , m_orb(new ZelmSiriOrb(OrbColors::warm(), this))
    , m_badge(new OrbBadge(appearance, this))
{
    setObjectName(QStringLiteral("newVoiceNoteButton"));
    setAccessibleName(QStringLiteral("New voice note"));
    setToolTip(QStringLiteral("New voice note"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // Has to come before the orb is placed, because rect() below must already be the final 132 ×
    // 132.
    setFixedSize(sizeHint());
    // The orb covers the whole button and would otherwise swallow its mouse events.
    m_orb->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The orb fills the button so its halos spread into the margins instead of being cut square.
    m_orb->setGeometry(rect());
    m_orb->setOrbRect(QRectF(orbRect()));
    // The badge sticks out 2 px beyond the orb's square at the bottom right. QRect::right() is the
    // last pixel inside, hence the + 1: 101 + 1 - 26 + 2 puts its left edge at 78 and its right
    // edge at 104, where the orb ends at 102.
    m_badge->move(orbRect().right() + 1 - kBadgeSize + 2, orbRect().bottom() + 1 - kBadgeSize + 2);
    m_badge->raise();
    // Updating the button repaints the children lying over it as well, which is how the badge,
    // with no connection of its own, takes on the new look.
    connect(&appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
}

QRect NotesOrbButton::orbRect() const
{
    // Raised by half the shadow's offset: 27 px stay free above the orb and 33 below, which evens
    // out the room for a glow that is shifted 6 px down.
    return {kOrbMargin, kOrbMargin - kShadowOffsetY / 2, kOrbSize, kOrbSize};
}

QSize NotesOrbButton::sizeHint() const
{
    return {kOrbSize + 2 * kOrbMargin, kOrbSize + 2 * kOrbMargin};
}

void NotesOrbButton::paintEvent(QPaintEvent*)
{
    const bool dark = m_appearance && m_appearance->isDark();
    const bool down = isDown();
    const qreal dpr = devicePixelRatioF();
    // Size in device pixels; comparing it with the cached image also catches the first paint, when
    // that image is still null.
    const QSize device = (QSizeF(size()) * dpr).toSize();
    // The glow lies under the orb and is repainted with each of its frames: drawn once per look.
    if (m_glow.size() != device || m_glow.devicePixelRatio() != dpr || m_glowDark != dark || m_glowDown != down) {
        m_glow = QImage(device, QImage::Format_ARGB32_Premultiplied);
        m_glow.setDevicePixelRatio(dpr);
        m_glow.fill(Qt::transparent);
        m_glowDark = dark;
        m_glowDown = down;
        QPainter glow(&m_glow);
        glow.setRenderHint(QPainter::Antialiasing);
        const QColor color = Theme::accent().withOpacity(down ? 0.22 : 0.35).resolved(dark);
        RoundedShadow::paint(glow, QRectF(orbRect()), kOrbSize / 2.0, kShadowRadius, QPointF(0, kShadowOffsetY), color);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_glow);
    if (hasFocus()) {
        // Over the glow as it lies on the screen, not baked into it: the same pixels either way.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::accent().withOpacity(0.6).resolved(dark), 2));
        painter.setBrush(Qt::NoBrush);
        // Centred 3 px outside the circle, so the 2 px ring leaves a 2 px gap and is not covered
        // by the orb, a child painted after this.
        painter.drawEllipse(QRectF(orbRect()).adjusted(-3, -3, 3, 3));
    }
}

// Measures from the orb's centre, (66, 63) in the widget, so the wide glow margins do not take
// clicks: a press at (66, 99) is 36 px away and counts, one at (66, 100) does not.
bool NotesOrbButton::hitButton(const QPoint& pos) const
{
    const QPointF centre = QRectF(orbRect()).center();
    return QLineF(centre, QPointF(pos)).length() <= kOrbSize / 2.0;
}

// ---- NotesView

NotesView::NotesView(QWidget* parent)
    : NotesView(NoteStore::shared(), Clock::system(), Appearance::shared(), Clipboard::shared(), parent)
{
}

// The store and the appearance are held by QPointer, which turns null when they are destroyed; the
// clock and the clipboard are plain references and have to outlive the view.
NotesView::NotesView(NoteStore& store, const Clock& clock, Appearance& appearance, Clipboard& clipboard, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_clock(clock)
    , m_appearance(&appearance)
    , m_clipboard(clipboard)
    , m_editorFactory([&store](qint64 recordId, QWidget* p) { return new NoteEditorView(store, recordId, p); })
    , m_dictationInFlight(noteDictationInFlight)
    , m_pinned(new NoteLiveQuery(store, activeQuery(true), this))
    , m_others(new NoteLiveQuery(store, activeQuery(false), this))
    , m_trashed(new NoteLiveQuery(store, {NoteTrashFilter::Trashed, {}, NoteSortOrder::Updated}, this))
    , m_frame(new ScreenFrame(appearance, this))
{
    setObjectName(QStringLiteral("notesView"));
    setWindowTitle(QStringLiteral("Notes"));
    // Its frame, always shown and always as large as the screen, paints every pixel: what lies
    // under the screen is not painted first, neither by Qt nor under the orb's frames.
    setAttribute(Qt::WA_OpaquePaintEvent);

    CardColumnLayout* column = m_frame->column();
    column->setMaxColumnWidth(kColumnWidth);
    column->setPadding(kPaddingH, kPaddingTop, kPaddingBottom);
    column->setSpacing(kSpacing);
    m_frame->setShowsScrollIndicator(false);

    m_header = new QWidget(m_frame->content());
    m_header->setObjectName(QStringLiteral("notesHeader"));
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(0, 18, 0, 0);
    auto* title = new AdaptiveLabel(QStringLiteral("Notes"), Fonts::text(30, QFont::Bold), Theme::ink(), m_header);
    title->setAppearance(&appearance);
    m_trashButton = new NotesTrashButton(appearance, false, m_header);
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_trashButton, 0, Qt::AlignVCenter);

    m_search = new MacSearchField(QStringLiteral("Search notes…"), m_frame->content());
    m_search->setAppearance(&appearance);
    m_grid = new NotesGrid(appearance, m_frame->content());
    column->addWidget(m_header);
    column->addWidget(m_search);
    column->addWidget(m_grid);

    // A child of the view itself and not of the frame, since refresh() hides the frame's scroll
    // area just when this is to be seen.
    m_emptyState = new QWidget(this);
    m_emptyState->setObjectName(QStringLiteral("notesEmptyState"));
    auto* emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->setSpacing(8);
    // This stretch and the one at the end share the spare height equally and so centre the text
    // vertically.
    emptyLayout->addStretch(1);
    auto* emptyTitle = new AdaptiveLabel(QStringLiteral("No notes yet"), Fonts::text(24, QFont::Bold), Theme::ink(), m_emptyState);
    emptyTitle->setAppearance(&appearance);
    auto* emptyText = new AdaptiveLabel(QStringLiteral("Tap the orb in the corner and just speak \nZelm will write the note for you."),
                                        Fonts::text(15), Theme::inkSecondary(), m_emptyState);
    emptyText->setAppearance(&appearance);
    emptyText->setWordWrap(true);
    emptyText->setLineSpacing(3);
    emptyText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    emptyText->setFixedWidth(420);
    m_emptyTrashButton = new NotesTrashButton(appearance, true, m_emptyState);
    emptyLayout->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    // Comes to 10 px with the spacing of 8 set above.
    emptyLayout->addSpacing(10 - emptyLayout->spacing() + 8);
    emptyLayout->addWidget(m_emptyTrashButton, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);

    // Created after the frame and the empty state, so it is stacked above both of them.
    m_orbButton = new NotesOrbButton(appearance, this);

    connect(m_search, &MacSearchField::textChanged, this, &NotesView::setSearchText);
    // The line edit is the context object, so the connection ends with it. A click beside the
    // cards takes the keyboard focus out of the search.
    connect(m_frame, &ScreenFrame::backgroundClicked, m_search->lineEdit(), [this] { m_search->lineEdit()->clearFocus(); });
    connect(m_trashButton, &QAbstractButton::clicked, this, &NotesView::showTrash);
    connect(m_emptyTrashButton, &QAbstractButton::clicked, this, &NotesView::showTrash);
    connect(m_orbButton, &QAbstractButton::clicked, this, &NotesView::newVoiceNote);
    connect(m_grid, &NotesGrid::noteClicked, this, [this](const Note& note) { openEditor(note.recordId()); });
    connect(m_grid, &NotesGrid::noteContextMenuRequested, this, [this](const Note& note, QPoint at) {
        QMenu* menu = makeContextMenu(note, this);
        // popup() returns at once, so the menu has to delete itself on closing; otherwise one
        // would pile up under the view with every right click.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    // The cards of the first screens show at once; the rest of a long library follows from a
    // read off the main thread.
    m_others->setFirstPage(kFirstPage);
    // A note that is pinned, trashed or restored leaves one query and enters another, so one
    // action can call refresh() more than once; it has to stay repeatable.
    for (NoteLiveQuery* query : {m_pinned, m_others, m_trashed})
        connect(query, &NoteLiveQuery::changed, this, &NotesView::refresh);
    // Started before the first read, so that read (done off the main thread after it) already
    // finds the expired notes gone; the purge as the screen shows then has nothing left to do.
    purgeExpiredTrash();
    refresh();
}

NotesView::~NotesView()
{
    // A sheet lives in the window, not in this screen: close it, and tidy up as its close would.
    const bool hadEditor = !m_editorSheet.isNull();
    for (SheetOverlay* sheet : {m_editorSheet.data(), m_trashSheet.data()}) {
        if (sheet) {
            // Cuts the dismissed handler off before the sheet closes: it would queue work on a
            // view that is being destroyed, and Qt would drop it. The sweep is done directly below
            // instead.
            sheet->disconnect(this);
            sheet->dismissNow();
        }
    }
    if (hadEditor)
        deleteEmptyNotes();
}

// An empty factory is accepted and turns openEditor() into a no-op.
void NotesView::setEditorFactory(EditorFactory factory)
{
    m_editorFactory = std::move(factory);
}

// With an empty function no blank note is spared by the sweep.
void NotesView::setDictationInFlight(DictationInFlight inFlight)
{
    m_dictationInFlight = std::move(inFlight);
}

void NotesView::setSearchText(const QString& text)
{
    // Ends the loop between field and view: setText() below may signal textChanged, which calls
    // back here with the text already stored in m_searchText. That is why the member is set before
    // the field.
    if (text == m_searchText)
        return;
    m_searchText = text;
    if (m_search->text() != text)
        m_search->setText(text);
    // The trash query is left unfiltered, as the search covers active notes only.
    m_pinned->setSearchText(text);
    m_others->setSearchText(text);
    // What matches starts at the top, under the field being typed in.
    m_frame->scrollArea()->verticalScrollBar()->setValue(0);
    refresh();
}

QList<Note> NotesView::pinnedNotes() const
{
    return m_pinned->notes();
}

QList<Note> NotesView::otherNotes() const
{
    return m_others->notes();
}

QList<Note> NotesView::trashedNotes() const
{
    return m_trashed->notes();
}

bool NotesView::hasActiveNotes() const
{
    // Asks the store, because the live queries are narrowed by the search: when nothing matches,
    // both lists are empty although the library is not.
    return m_store && m_store->hasNotes(NoteTrashFilter::NotTrashed);
}

bool NotesView::isShowingEmptyState() const
{
    // Reads the flag set by refresh(). isVisible() would also be false whenever the window itself
    // is not shown.
    return !m_emptyState->isHidden();
}

void NotesView::refresh()
{
    m_hasActiveNotes = hasActiveNotes();
    // Counted by the store: the trashed notes themselves are read only when the trash opens.
    const int trashed = m_store ? m_store->count(NoteTrashFilter::Trashed) : 0;
    m_trashButton->setCount(trashed);
    m_emptyTrashButton->setCount(trashed);
    // With no active notes and 2 in the trash it reads "Trash · 2"; with none in the trash it
    // disappears.
    m_emptyTrashButton->setVisible(trashed > 0);
    // The empty state speaks of the library, not of the search.
    m_emptyState->setVisible(!m_hasActiveNotes);
    m_frame->scrollArea()->setVisible(m_hasActiveNotes);
    m_grid->setSections(m_pinned->notes(), m_others->notes());
}

void NotesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Repeated on every show, so notes whose time ran out while the app stayed open are deleted
    // too.
    purgeExpiredTrash();
}

void NotesView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden itself, not with its window: the user went to another tab. Its sheets close as they
    // would with the screen, so an editor no one sees stops listening (one still polishing
    // finishes on its own).
    if (!isHidden())
        return;
    // Unlike in the destructor the connections stay, so the dismissed handler set up in
    // openEditor() can still clear the record id and queue the sweep.
    for (SheetOverlay* sheet : {m_editorSheet.data(), m_trashSheet.data()})
        if (sheet)
            sheet->dismissNow();
}

void NotesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Frame and empty state are in no layout; both fill the view, one over the other, and
    // refresh() chooses which is seen.
    m_frame->setGeometry(rect());
    m_emptyState->setGeometry(rect());
    placeOrb();
}

void NotesView::placeOrb()
{
    const QRect orb = m_orbButton->orbRect();
    // In a view 800 px wide, x is 800 - 22 - 101 - 1 = 676; the orb ends 102 px further at 778,
    // which leaves the 22 px wanted. The widget's glow margin reaches past the view's edge and is
    // clipped there.
    m_orbButton->move(width() - kOrbTrailing - orb.right() - 1, height() - kOrbBottom - orb.bottom() - 1);
}

void NotesView::newVoiceNote()
{
    if (!m_store || m_editorSheet)
        return;
    // The blank note is stored first because the editor is given nothing but a record id. If it
    // stays blank, the sweep after the editor closes removes it.
    Note note = Note::create(m_clock);
    if (!m_store->insert(note))
        return;
    openEditor(note.recordId());
}

void NotesView::openEditor(qint64 recordId)
{
    // An open sheet of either kind blocks another, so m_editingRecordId cannot be overwritten
    // while its editor is still up.
    if (m_editorSheet || m_trashSheet || !m_editorFactory)
        return;
    QWidget* editor = m_editorFactory(recordId, nullptr);
    if (!editor)
        return;
    m_editingRecordId = recordId;
    SheetOverlay* sheet = SheetOverlay::present(this, editor, SheetOverlay::Options{}, m_appearance);
    m_editorSheet = sheet;
    connect(sheet, &SheetOverlay::dismissRequested, sheet, &SheetOverlay::dismiss);
    // The factory returns a plain QWidget, so the signal is looked up by name; an editor without
    // it is accepted and leaves closing to the sheet. The request is passed on as the sheet's own
    // dismissRequested and takes the same path as any other.
    if (editor->metaObject()->indexOfSignal("closeRequested()") >= 0)
        connect(editor, SIGNAL(closeRequested()), sheet, SIGNAL(dismissRequested()));
    connect(sheet, &SheetOverlay::dismissed, this, [this] {
        m_editingRecordId = 0;
        // After the editor is gone, so that its last words are in the store before the sweep.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Pending writes go out first, since the sweep judges a note by the content it
                // fetches from the store.
                if (m_store)
                    m_store->flush();
                deleteEmptyNotes();
            },
            Qt::QueuedConnection);
    });
}

void NotesView::showTrash()
{
    if (m_trashSheet || m_editorSheet || !m_store)
        return;
    auto* trash = new NotesTrashView(*m_store, m_clock, *m_appearance);
    SheetOverlay* sheet = SheetOverlay::present(this, trash, SheetOverlay::Options{}, m_appearance);
    m_trashSheet = sheet;
    connect(sheet, &SheetOverlay::dismissRequested, sheet, &SheetOverlay::dismiss);
    // No clean-up follows this sheet: restoring and deleting change the store, and the live
    // queries report that to refresh().
    connect(trash, &NotesTrashView::closeRequested, sheet, &SheetOverlay::dismiss);
}

void NotesView::togglePin(const Note& note)
{
    if (!m_store)
        return;
    // The note passed in is a copy from when its card or menu was made. Saving that copy would
    // overwrite text written since, so the stored note is read again and just its pin is changed.
    std::optional<Note> current = m_store->note(note.recordId());
    if (!current)
        return;
    current->isPinned = !current->isPinned;
    m_store->save(*current);
}

void NotesView::copyText(const Note& note)
{
    // Prefers the stored text and falls back on the caller's copy when the note or the store is
    // gone, so there is still something to paste.
    const std::optional<Note> current = m_store ? m_store->note(note.recordId()) : std::nullopt;
    m_clipboard.setText(current ? current->content : note.content);
}

void NotesView::moveToTrash(const Note& note)
{
    if (!m_store)
        return;
    std::optional<Note> current = m_store->note(note.recordId());
    if (!current)
        return;
    // Trashing is only a time stamp; the note keeps its content, and purgeExpiredTrash() counts
    // its days from here.
    current->deletedAt = m_clock.now();
    // Has to precede the save, whose change signal leads to the grid update that is to be
    // animated.
    m_grid->animateNextChange();
    m_store->save(*current);
}

void NotesView::deleteEmptyNotes()
{
    if (!m_store)
        return;
    // Works on a fetched list, so removing notes from the store does not disturb the loop. Trashed
    // notes are included.
    const QList<Note> notes = m_store->fetch({NoteTrashFilter::All, {}, NoteSortOrder::Updated});
    for (const Note& note : notes) {
        // A note of spaces and line breaks counts as blank too.
        if (!note.content.trimmed().isEmpty())
            continue;
        // A dictation still on its way into the note would find it gone.
        if (m_dictationInFlight && m_dictationInFlight(note.recordId()))
            continue;
        m_store->remove(note);
    }
}

void NotesView::purgeExpiredTrash()
{
    if (!m_store)
        return;
    const QDateTime now = m_clock.now();
    // Thirty calendar days back at the same wall-clock time, however long the days in between.
    QDateTime cutoff = now.toLocalTime().addDays(-Note::kTrashDays);
    if (!cutoff.isValid())
        cutoff = now;
    m_store->purgeTrashedBefore(cutoff);
}

QMenu* NotesView::makeContextMenu(const Note& note, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("noteContextMenu"));
    const bool dark = m_appearance && m_appearance->isDark();
    // The icons are painted in a fixed colour, so they are made anew for each menu to match the
    // look of the moment.
    const QColor iconColor = Theme::ink().resolved(dark);
    QPointer<NotesView> self(this);
    // Adds an entry that runs a method of the view on the note, which is captured by value because
    // the card may be gone by the time the entry is chosen. The entry is returned so that its icon
    // can be changed.
    const auto act = [&](const QString& text, const QString& symbol, auto action) {
        QAction* entry = menu->addAction(symbolIcon(symbol, iconColor), text);
        connect(entry, &QAction::triggered, this, [self, note, action] {
            if (self)
                (self->*action)(note);
        });
        return entry;
    };
    // Both labels lead to togglePin(), which flips whatever the store holds at that time.
    if (note.isPinned)
        act(QStringLiteral("Unpin"), QStringLiteral("pin.slash"), &NotesView::togglePin);
    else
        act(QStringLiteral("Pin"), QStringLiteral("pin"), &NotesView::togglePin);
    act(QStringLiteral("Copy text"), QStringLiteral("doc.on.doc"), &NotesView::copyText);
    QMenu* share = menu->addMenu(symbolIcon(QStringLiteral("square.and.arrow.up"), iconColor), QStringLiteral("Share"));
    // Shares the content as it was when the menu was built, whereas copyText() reads the store
    // again on the click.
    addNoteShareActions(share, note.content, window());
    menu->addSeparator();
    QAction* trash = act(QStringLiteral("Move to Trash"), QStringLiteral("trash"), &NotesView::moveToTrash);
    // Replaces the ink-coloured icon that act() gave it with one in the danger colour.
    trash->setIcon(symbolIcon(QStringLiteral("trash"), Theme::danger()));
    styleAppMenu(*menu, dark);
    return menu;
}

} // namespace zelm

