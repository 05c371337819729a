/*
 * Runs the sheet in which one stored note is read, typed, dictated, coloured, pinned, shared or
 * trashed. The view edits its own copy of the note: keystrokes and buttons change that copy and
 * queue it with the store, and the refresh methods set the widgets from the copy, the typing flag
 * and the engine's phase. Dictated text takes another road: a coroutine that shares ownership of
 * the engine appends it to the stored note, then hands the result to the editors registered for
 * that note, so it lands even after the sheet has gone. Queued edits must be flushed before a note
 * is read back, or older text would be read and then saved over them.
 */
#include "screens/note_editor_view.h"

#include "desktop/app_look.h"
#include "desktop/dictation_engine.h"
#include "desktop/fading_text_line.h"
#include "desktop/glass_card.h"
#include "desktop/progress_spinner.h"
#include "desktop/push_to_talk_panel.h"
#include "desktop/rotating_status_text.h"
#include "desktop/sheet_overlay.h"
#include "desktop/theme.h"
#include "desktop/zelm_siri_orb.h"
#include "dictation/note_dictation_view_model.h"
#include "platform/clock/clock.h"
#include "screens/primary_capsule_button.h"
#include "settings/network_monitor.h"
#include "settings/note_store.h"
#include "ui/color.h"
#include "ui/date_text.h"
#include "ui/fonts.h"
#include "ui/rounded_shadow.h"
#include "ui/symbol_button.h"
#include "ui/symbols.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zelm {

// Which editors are open on which notes, and which notes still wait for a dictation's text. The
// in-flight finishes consult it, never an editor's own state, since the editor may be gone.
struct NoteEditorRegistry {
    // Keyed by record id, with a list for each note because the same note may be open in more than
    // one editor. The map is shared by the whole process and has no lock, so it belongs to the GUI
    // thread.
    static QHash<qint64, QList<QPointer<NoteEditorView>>>& openEditors()
    {
        static QHash<qint64, QList<QPointer<NoteEditorView>>> editors;
        return editors;
    }
    // A count and not a flag, since two dictations can overlap on one note: a sheet closed while
    // its text is polished can be opened again and dictated into before the first text lands.
    static QHash<qint64, int>& inFlight()
    {
        static QHash<qint64, int> counts;
        return counts;
    }
    static void open(NoteEditorView* editor) { openEditors()[editor->m_recordId].append(editor); }
    // Called from the editor's destructor body, where the QPointer still holds the address, so the
    // comparison finds it. Pointers already null are dropped in the same pass.
    static void close(NoteEditorView* editor)
    {
        auto it = openEditors().find(editor->m_recordId);
        if (it == openEditors().end())
            return;
        it->removeIf([editor](const QPointer<NoteEditorView>& open) { return !open || open == editor; });
        // An emptied list goes too, so the map does not keep growing with the ids of closed notes.
        if (it->isEmpty())
            openEditors().erase(it);
    }
    static bool hasOpenEditor(qint64 recordId)
    {
        // value() gives an empty list for an unknown id and, unlike operator[], adds no entry by
        // asking.
        const auto editors = openEditors().value(recordId);
        return std::any_of(editors.begin(), editors.end(), [](const auto& editor) { return !editor.isNull(); });
    }
    static void deliver(const Note& stored)
    {
        // The loop runs over a copy of the list, so an editor opened or closed while another
        // adopts the text cannot invalidate the iteration. One destroyed meanwhile reads as null
        // and is skipped.
        const auto editors = openEditors().value(stored.recordId());
        for (const QPointer<NoteEditorView>& editor : editors) {
            if (editor)
                editor->adoptAppended(stored);
        }
    }
};

// True while at least one dictation still owes the note its text. Until then an empty note must
// not be taken for an abandoned one.
bool noteDictationInFlight(qint64 recordId)
{
    return NoteEditorRegistry::inFlight().value(recordId) > 0;
}

namespace {

constexpr double kPolishingInterval = 1.9;
constexpr int kOrbSide = 66;
// Free space around the orb for its halos, on each side: the orb's widget is 66 + 2 * 34 = 134
// pixels square, while the button stays 66.
constexpr int kOrbHaloRoom = 34;
constexpr int kKeyboardButtonSide = 44;
constexpr int kTrashRetentionDays = Note::kTrashDays;

// Whitespace alone counts as blank: a note of two spaces and a line break is as empty as one with
// no text.
bool isBlankText(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Counts a note as waiting for a dictation for as long as it lives.
class InFlightMark {
public:
    explicit InFlightMark(qint64 recordId)
        : m_recordId(recordId)
    {
        ++NoteEditorRegistry::inFlight()[recordId];
    }
    ~InFlightMark() { release(); }
    // A copy would lower the count a second time for a single increment, so copying is ruled out.
    InFlightMark(const InFlightMark&) = delete;
    InFlightMark& operator=(const InFlightMark&) = delete;

    // Can be called early and more than once; the first call lowers the count, later ones, the
    // destructor's included, do nothing. The entry is erased at zero.
    void release()
    {
        if (std::exchange(m_released, true))
            return;
        auto it = NoteEditorRegistry::inFlight().find(m_recordId);
        if (it != NoteEditorRegistry::inFlight().end() && --*it <= 0)
            NoteEditorRegistry::inFlight().erase(it);
    }

private:
    qint64 m_recordId;
    bool m_released = false;
};

// The dictation's text goes to the note as stored, not to any editor: the editor may have closed
// while the text was being polished. The engine is kept alive by this frame until then.
QCoro::Task<void> appendDictation(std::shared_ptr<DictationEngine> engine, QPointer<NoteStore> store,
                                  qint64 recordId, QString preceding, const Clock* clock)
{
    // Taken before the first suspension. QCoro tasks start running at once, so the note is already
    // counted when the caller gets control back and may close the sheet. Each early return below
    // lowers the count through the destructor.
    InFlightMark mark(recordId);
    QString text;
    try {
        text = co_await engine->finish(std::move(preceding), HostAppContext::generic);
    } catch (...) {
        // A failed dictation is treated as one without words: the note is not written, but the
        // check for a blank note at the end still runs.
        text.clear();
    }
    // The store may have been destroyed during the wait, so the QPointer is tested only after it.
    if (!store)
        co_return;
    // Keystrokes typed while the text was on its way go first, so they are appended to.
    store->savePending();
    // Read back from the store and not rebuilt from the preceding text, because the note may have
    // been edited, recoloured or removed during the wait. With no note left there is nothing to
    // append to.
    std::optional<Note> note = store->note(recordId);
    if (!note)
        co_return;
    if (!text.isEmpty()) {
        // A blank line parts the dictation from what was there: "Buy milk" and "Call home" become
        // "Buy milk", an empty line, "Call home". An empty note takes the text alone.
        note->content = note->content.isEmpty() ? text : note->content + QStringLiteral("\n\n") + text;
        note->updatedAt = clock->now();
        store->save(*note);
        // Saved first, then delivered, so what the open editors adopt is what the store was given.
        NoteEditorRegistry::deliver(*note);
    }
    // Lowered before the test below, which would otherwise count this very dictation as in flight
    // and leave the blank note in place.
    mark.release();
    // The sweep of blank notes skipped this one when its editor closed; it is done here instead.
    if (!NoteEditorRegistry::hasOpenEditor(recordId) && !noteDictationInFlight(recordId) && isBlankText(note->content))
        store->remove(*note);
}

// Arguments are taken by value because they live in the coroutine's frame, which can outlast both
// the call and the view. The shared pointer keeps the engine alive until start() is through.
QCoro::Task<void> startThenCheck(std::shared_ptr<DictationEngine> engine, QPointer<NoteEditorView> editor)
{
    try {
        co_await engine->start();
    } catch (...) {
        // The engine reports its failures through errorMessage.
    }
    // Closed while the microphone was starting: nobody is listening any more.
    if (!editor)
        engine->cancel();
}

// Runs a follow-up step once the dictated text is stored and delivered, so the step sees the note
// with its new text. It also runs when the dictation failed or gave no words, but not when the
// editor has closed meanwhile.
QCoro::Task<void> finishThen(std::shared_ptr<DictationEngine> engine, QPointer<NoteStore> store, qint64 recordId,
                             QString preceding, const Clock* clock, QPointer<NoteEditorView> editor,
                             std::function<void(NoteEditorView&)> then)
{
    co_await appendDictation(std::move(engine), std::move(store), recordId, std::move(preceding), clock);
    if (editor && then)
        then(*editor);
}

// The model is made a child of the engine, so deleting the engine frees both.
std::shared_ptr<DictationEngine> makeEngine()
{
    auto* model = new NoteDictationViewModel;
    auto* engine = new NoteDictationEngine(model);
    model->setParent(engine);
    // Deleted on the event loop: the last owner may let go from inside the engine's own call.
    return std::shared_ptr<DictationEngine>(engine, [](DictationEngine* e) { e->deleteLater(); });
}

// A round header button: one symbol in the accent colour on a faint ink circle.
class HeaderIconButton : public QAbstractButton {
public:
    static constexpr int kSide = 32;

    HeaderIconButton(const QString& symbol, const QString& name, Appearance* appearance, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
        , m_appearance(appearance)
    {
        setFixedSize(kSide, kSide);
        setCursor(Qt::PointingHandCursor);
        // Focus comes by the Tab key only, so a click on the button does not take the caret out of
        // the text box.
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
        // paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        setAccessibleName(name);
        setToolTip(name);
    }
    void setSymbol(const QString& symbol)
    {
        m_symbol = symbol;
        update();
    }
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Without an appearance object the light colours are used.
        const bool dark = m_appearance && m_appearance->isDark();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.4);
        else if (isDown())
            painter.setOpacity(0.7);
        const QColor ink = Theme::ink().resolved(dark);
        const QColor fill = withOpacity(ink, underMouse() && isEnabled() ? 0.1 : 0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        // The ring is inset by 1 and its pen reaches 0.75 to either side, so its outer edge stays
        // a quarter pixel inside the widget and is not clipped.
        if (hasFocus()) {
            painter.setPen(QPen(withOpacity(Theme::accent().resolved(dark), 0.6), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        QFont font = Fonts::symbol(14);
        font.setWeight(QFont::DemiBold);
        const QString glyph = Symbols::text(m_symbol);
        // An exact match: "pin.fill" does not enter here and is drawn as ordinary text further
        // down.
        if (m_symbol == QLatin1String("pin")) {
            // The font has only the filled pin: the unpinned one is its outline.
            const QFontMetricsF metrics(font);
            const QRectF box = metrics.boundingRect(glyph);
            QPainterPath path;
            // addText wants the start of the baseline, while the box is measured from it, so the
            // box's centre is subtracted from the button's. With the box centred at (7, -5) in the
            // 32 pixel button, the text starts at (9, 21) and the glyph's middle falls on (16,
            // 16).
            path.addText(QPointF(width() / 2.0 - box.center().x(), height() / 2.0 - box.center().y()), font, glyph);
            painter.setPen(QPen(Theme::accent().resolved(dark), 1.3));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
            return;
        }
        painter.setFont(font);
        painter.setPen(Theme::accent().resolved(dark));
        painter.drawText(rect(), Qt::AlignCenter, glyph);
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            update();
        QAbstractButton::changeEvent(event);
    }

private:
    QString m_symbol;
    QPointer<Appearance> m_appearance;
};

// One note colour to choose: a filled circle ringed in the accent when it is the note's.
class ColorSwatch : public QAbstractButton {
public:
    static constexpr int kSide = 30;

    ColorSwatch(NoteColor color, Appearance* appearance, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(color)
        , m_appearance(appearance)
    {
        setFixedSize(kSide, kSide);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        QString name = color.name();
        // Needs a colour name of at least one character, since the first is indexed directly. Only
        // the spoken name and the tooltip are capitalised; the object name keeps the original
        // spelling.
        name[0] = name[0].toUpper();
        setAccessibleName(name);
        setToolTip(name);
        setObjectName(QStringLiteral("noteColor_") + color.name());
    }
    NoteColor color() const { return m_color; }
    void setSelected(bool selected)
    {
        if (m_selected == selected)
            return;
        m_selected = selected;
        // The ring is only painted, so the selection is also put into words for screen readers.
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool dark = m_appearance && m_appearance->isDark();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            painter.setOpacity(0.75);
        const QRectF circle(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color.color().resolved(dark));
        painter.drawEllipse(circle);
        // A pen is centred on its path, so the ring is inset by half its width: the selected ring,
        // 2 wide, runs on a circle of 28 and its outer edge meets the swatch's 30.
        const qreal width = m_selected ? 2 : 1;
        QColor ring = m_selected ? Theme::accent().resolved(dark)
                                 : withOpacity(Theme::inkTertiary().resolved(dark), underMouse() || hasFocus() ? 0.7 : 0.35);
        painter.setPen(QPen(ring, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }

private:
    NoteColor m_color;
    QPointer<Appearance> m_appearance;
    bool m_selected = false;
};

// The orb's button: it draws nothing itself, the orb below it is the picture.
class OrbButton : public QAbstractButton {
public:
    explicit OrbButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(kOrbSide, kOrbSide);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setObjectName(QStringLiteral("noteEditorOrb"));
    }

protected:
    // Only the keyboard focus is made visible here.
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 170), 1.5));
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
};

// Common base of the read-only transcript and the typing box. The scroll bars are hidden, but the
// content still scrolls, and the code goes on setting the vertical bar's value to do so.
QTextEdit* makeTextArea(QWidget* parent)
{
    auto* edit = new QTextEdit(parent);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The note is stored as plain text, so formatting in pasted text is dropped on the way in.
    edit->setAcceptRichText(false);
    // Both the edit and its viewport paint a background of their own; with both off, the note's
    // colour shows through.
    edit->setAutoFillBackground(false);
    edit->viewport()->setAutoFillBackground(false);
    edit->setAttribute(Qt::WA_TranslucentBackground);
    edit->setFont(Fonts::text(18));
    // Qt's default margin is removed so that the frame margins alone decide where the text stands.
    edit->document()->setDocumentMargin(0);
    return edit;
}

// Sets the space around the whole text and keeps the frame's other properties. It must be applied
// again after clear() or setPlainText(), since both start the document over with a fresh root
// frame.
void setFrameMargins(QTextDocument* document, qreal left, qreal top, qreal right, qreal bottom)
{
    QTextFrameFormat format = document->rootFrame()->frameFormat();
    format.setLeftMargin(left);
    format.setTopMargin(top);
    format.setRightMargin(right);
    format.setBottomMargin(bottom);
    document->rootFrame()->setFrameFormat(format);
}

QTextBlockFormat spacedBlock()
{
    QTextBlockFormat block;
    block.setLineHeight(6, QTextBlockFormat::LineDistanceHeight);
    return block;
}

// Every paragraph of the document gets the editor's line spacing; new lines inherit it.
void applyLineSpacing(QTextDocument* document)
{
    // Applying a format makes QTextEdit emit textChanged as well, so callers working on the typing
    // box block its signals first.
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    // Merging changes only the properties set in the given format and leaves the paragraphs'
    // others alone.
    cursor.mergeBlockFormat(spacedBlock());
}

// The maximum counts UTF-16 units, and a surrogate pair is not split. With a maximum of 40 and an
// emoji in units 39 and 40, the unit at 40 is a low surrogate, so the cut moves to 39 and the
// emoji is dropped whole.
QString cutAtCharacters(const QString& text, int maximum)
{
    if (text.size() <= maximum)
        return text;
    int end = maximum;
    if (end > 0 && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

} // namespace

// --- Construction ----------------------------------------------------------------------------

NoteEditorView::NoteEditorView(NoteStore& store, qint64 recordId, QWidget* parent)
    : NoteEditorView(store, recordId, Services {}, parent)
{
}

// Each service left out falls back to the shared one of the process, and the engine to a new one
// owned by this view and its coroutines.
NoteEditorView::NoteEditorView(NoteStore& store, qint64 recordId, Services services, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_recordId(recordId)
    , m_engine(services.engine ? std::move(services.engine) : makeEngine())
    , m_network(services.network ? services.network : &NetworkMonitor::shared())
    , m_appearance(services.appearance ? services.appearance : &Appearance::shared())
    , m_clock(services.clock ? services.clock : &Clock::system())
    , m_openUrl(services.openUrl ? std::move(services.openUrl) : UrlOpener(&QDesktopServices::openUrl))
{
    setObjectName(QStringLiteral("noteEditor"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The sheet takes the focus first, so keys reach it (Escape) before the overlay beneath.
    setFocusPolicy(Qt::StrongFocus);

    // A previous editor's last keystrokes may still be queued.
    store.savePending();
    if (std::optional<Note> stored = store.note(recordId)) {
        m_note = std::move(*stored);
        // Set only when the store knew the note. Without it writeSoon, moveToTrash and the
        // destructor save nothing, so an editor on a missing id cannot create a note.
        m_exists = true;
    }
    // The content as it was when the note was last dated. The destructor compares against it to
    // tell whether typing still has to be dated.
    m_datedContent = m_note.content;
    NoteEditorRegistry::open(this);

    // The shadow spreads into the margins around the sheet.
    setContentsMargins(GlassCard::shadowMargins());
    // The layout has to be in place before the three build methods, which fetch it with layout()
    // and append to it from top to bottom. The refresh calls at the end touch widgets from all
    // three.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    buildEditorArea();
    buildBottomPanel();

    connect(m_engine.get(), &DictationEngine::phaseChanged, this, [this] {
        refreshOrb();
        refreshStatus();
        refreshTranscript();
    });
    connect(m_engine.get(), &DictationEngine::audioLevelChanged, this, &NoteEditorView::refreshOrb);
    connect(m_engine.get(), &DictationEngine::errorMessageChanged, this, &NoteEditorView::refreshTranscript);
    connect(m_engine.get(), &DictationEngine::liveTranscriptChanged, this, [this] {
        refreshTranscript();
        // Once the new words are laid out, the newest line is in view.
        if (m_engine->phase() == DictationEngine::Phase::listening)
            QTimer::singleShot(0, m_transcript, [transcript = m_transcript] {
                // The transcript is the timer's context object, so the call is dropped if the
                // widget is destroyed before the event loop gets to it.
                transcript->verticalScrollBar()->setValue(transcript->verticalScrollBar()->maximum());
            });
    });
    if (m_network)
        connect(m_network, &NetworkMonitor::isConnectedChanged, this, &NoteEditorView::refreshStatus);
    connect(m_appearance, &Appearance::appearanceChanged, this, &NoteEditorView::applyAppearance);

    applyAppearance();
    refreshAll();
}

NoteEditorView::~NoteEditorView()
{
    // Leaves the registry first: from here on a finishing dictation counts this editor as closed
    // and does the blank check itself.
    NoteEditorRegistry::close(this);
    // Must come before cancel(): a phase change announced by it would otherwise run the refresh
    // methods on a view being torn down. It also matters afterwards, as a coroutine may keep the
    // engine alive longer than the view.
    m_engine->disconnect(this);
    // A dictation still listening ends with the sheet; one being polished carries on alone.
    m_engine->cancel();
    if (!m_store || !m_exists)
        return;
    if (m_typing && m_note.content != m_datedContent) {
        // Closed in keyboard mode after typing, by Escape or anything but Done: the edits are
        // dated now. A note only looked at keeps its date and its place in the list.
        m_note.updatedAt = now();
        // Saved at once, not queued. Opened with "A" and closed with "AB", the note gets a new
        // date; typed and then deleted back to "A", it takes the other branch and keeps its old
        // one.
        m_store->save(m_note);
    } else {
        m_store->savePending();
    }
}

QSize NoteEditorView::sizeHint() const
{
    // The fixed width and height are those of the visible sheet; the room for the shadow is added
    // around them.
    const QMargins shadow = contentsMargins();
    return {kWidth + shadow.left() + shadow.right(), kHeight + shadow.top() + shadow.bottom()};
}

QDateTime NoteEditorView::now() const
{
    return m_clock->now();
}

bool NoteEditorView::isBlank() const
{
    return isBlankText(m_note.content);
}

void NoteEditorView::buildHeader()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(18, 16, 18, 10);
    row->setSpacing(8);

    m_dateTitle = new AdaptiveLabel(QString(), Fonts::text(17, QFont::Bold), Theme::ink(), this);
    m_dateTitle->setObjectName(QStringLiteral("noteEditorDate"));
    m_dateTitle->setAppearance(m_appearance);
    row->addWidget(m_dateTitle);
    row->addStretch(1);

    auto* trash = new HeaderIconButton(QStringLiteral("trash"), QStringLiteral("Move to Trash"), m_appearance, this);
    trash->setObjectName(QStringLiteral("noteEditorTrash"));
    connect(trash, &QAbstractButton::clicked, this, &NoteEditorView::requestMoveToTrash);
    m_trashButton = trash;
    row->addWidget(trash);

    auto* pin = new HeaderIconButton(QStringLiteral("pin"), QStringLiteral("Pin"), m_appearance, this);
    pin->setObjectName(QStringLiteral("noteEditorPin"));
    connect(pin, &QAbstractButton::clicked, this, &NoteEditorView::togglePin);
    m_pinButton = pin;
    row->addWidget(pin);

    auto* share = new HeaderIconButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Share"), m_appearance,
                                       this);
    share->setObjectName(QStringLiteral("noteEditorShare"));
    connect(share, &QAbstractButton::clicked, this, &NoteEditorView::showShareMenu);
    m_shareButton = share;
    row->addWidget(share);

    m_doneButton = new PrimaryCapsuleButton(QStringLiteral("Done"), this);
    m_doneButton->setObjectName(QStringLiteral("noteEditorDone"));
    m_doneButton->setFont(Fonts::text(13.5, QFont::DemiBold));
    // Measured with the font set just above, so the order matters. The extra 30 leaves 15 pixels
    // on each side of the word.
    m_doneButton->setFixedSize(m_doneButton->fontMetrics().horizontalAdvance(m_doneButton->text()) + 30, 30);
    m_doneButton->setCursor(Qt::PointingHandCursor);
    connect(m_doneButton, &QAbstractButton::clicked, this, &NoteEditorView::done);
    row->addSpacing(4);
    row->addWidget(m_doneButton);

    m_shareMenu = new QMenu(this);
    m_shareMenu->setObjectName(QStringLiteral("noteShareMenu"));
    connect(m_shareMenu->addAction(QStringLiteral("E-mail…")), &QAction::triggered, this, &NoteEditorView::emailNote);
    connect(m_shareMenu->addAction(QStringLiteral("Save as Text…")), &QAction::triggered, this,
            &NoteEditorView::saveNoteAsText);

    // The cast holds because the constructor installs a QVBoxLayout as the view's layout.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void NoteEditorView::buildEditorArea()
{
    // Holds two pages, of which refreshMode shows one: the transcript while speaking, the text box
    // while typing.
    m_editorArea = new QStackedWidget(this);
    m_editorArea->setObjectName(QStringLiteral("noteEditorArea"));

    m_transcript = makeTextArea(m_editorArea);
    m_transcript->setObjectName(QStringLiteral("noteTranscript"));
    m_transcript->setReadOnly(true);
    // No selecting in the transcript, because a click on it means switching to typing.
    m_transcript->setTextInteractionFlags(Qt::NoTextInteraction);
    m_transcript->setFocusPolicy(Qt::NoFocus);
    m_transcript->viewport()->setCursor(Qt::ArrowCursor);
    // In a QTextEdit the mouse events go to the viewport, so a filter on the edit itself would not
    // see the click.
    m_transcript->viewport()->installEventFilter(this);
    m_editorArea->addWidget(m_transcript);

    m_textEditor = makeTextArea(m_editorArea);
    m_textEditor->setObjectName(QStringLiteral("noteTextEditor"));
    // Tab moves on to the next control and so puts no tab character into the note.
    m_textEditor->setTabChangesFocus(true);
    m_editorArea->addWidget(m_textEditor);
    connect(m_textEditor, &QTextEdit::textChanged, this, [this] {
        if (m_syncingEditor)
            return;
        // Brings the view's copy in step with the box at each edit. The date is left alone here;
        // leaveTyping or the destructor sets it once for the whole spell of typing.
        m_note.content = m_textEditor->toPlainText();
        writeSoon();
        // The Share button depends on the text, so the first character typed enables it and
        // deleting the last disables it.
        refreshHeader();
    });

    static_cast<QVBoxLayout*>(layout())->addWidget(m_editorArea, 1);
}

QWidget* NoteEditorView::buildColorRow()
{
    auto* colors = new QWidget(m_panel);
    auto* row = new QHBoxLayout(colors);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (const NoteColor color : NoteColor::allCases()) {
        auto* swatch = new ColorSwatch(color, m_appearance, colors);
        // The colour is captured by value, since the loop variable is gone when the button is
        // clicked.
        connect(swatch, &QAbstractButton::clicked, this, [this, color] { setColor(color); });
        m_swatches.append(swatch);
        row->addWidget(swatch);
    }
    return colors;
}

void NoteEditorView::buildBottomPanel()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("noteEditorPanel"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 12, 0, 14);
    column->setSpacing(16);
    // The colour row takes m_panel as its parent, so the panel has to exist by now.
    column->addWidget(buildColorRow(), 0, Qt::AlignHCenter);

    // The orb stands in the middle, the keyboard button level with it at the trailing side.
    m_orbRow = new QWidget(m_panel);
    m_orbRow->setFixedHeight(kOrbSide);
    // The row has no layout. The event filter places its two buttons whenever the row is moved or
    // resized.
    m_orbRow->installEventFilter(this);
    // Its halos spread over the panel, under the controls, so it is the editor's child.
    m_orb = new ZelmSiriOrb(OrbColors::warm(), this);
    m_orb->setObjectName(QStringLiteral("noteEditorOrbView"));
    // The halos reach past the button, and clicks that fall on them go through to the widgets
    // beneath.
    m_orb->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_orb->setContentsMargins(kOrbHaloRoom, kOrbHaloRoom, kOrbHaloRoom, kOrbHaloRoom);
    auto* orbButton = new OrbButton(m_orbRow);
    connect(orbButton, &QAbstractButton::clicked, this, &NoteEditorView::toggleDictation);
    m_orbButton = orbButton;
    m_spinner = new ProgressSpinner(orbButton, 22);
    // Centred by hand, as the button has no layout: a spinner 22 pixels wide stands at (66 - 22) /
    // 2 = 22.
    m_spinner->move((kOrbSide - m_spinner->width()) / 2, (kOrbSide - m_spinner->height()) / 2);
    m_spinner->hide();
    m_keyboardButton = new SymbolButton(QStringLiteral("keyboard"), 19, Theme::inkSecondary(), m_orbRow);
    m_keyboardButton->setObjectName(QStringLiteral("noteEditorKeyboard"));
    m_keyboardButton->setAppearance(m_appearance);
    m_keyboardButton->setFixedSize(kKeyboardButtonSide, kKeyboardButtonSide);
    m_keyboardButton->setCursor(Qt::PointingHandCursor);
    connect(m_keyboardButton, &QAbstractButton::clicked, this, &NoteEditorView::toggleKeyboard);
    column->addWidget(m_orbRow);

    auto* status = new QWidget(m_panel);
    // Three widgets share this line and refreshStatus shows one at a time. The fixed height keeps
    // the panel from jumping when they change places.
    status->setFixedHeight(20);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(16, 0, 16, 0);
    statusRow->setSpacing(0);
    const QFont statusFont = Fonts::text(13, QFont::Medium);
    m_polishing = new RotatingStatusText(NotchOrbView::polishingMessages(), kPolishingInterval, statusFont, status);
    m_polishing->setObjectName(QStringLiteral("noteEditorPolishing"));
    m_polishing->setTextColor(Theme::inkSecondary());
    m_polishing->setAppearance(m_appearance);
    statusRow->addWidget(m_polishing, 1);

    m_offlineBanner = new QWidget(status);
    m_offlineBanner->setObjectName(QStringLiteral("noteEditorOffline"));
    auto* banner = new QHBoxLayout(m_offlineBanner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(6);
    QFont symbolFont = Fonts::symbol(12);
    symbolFont.setWeight(QFont::DemiBold);
    const AdaptiveColor danger {Theme::danger(), Theme::danger()};
    m_offlineSymbol = new AdaptiveLabel(Symbols::text(u"wifi.slash"), symbolFont, danger, m_offlineBanner);
    m_offlineSymbol->setAppearance(m_appearance);
    m_offlineText = new FadingTextLine(QString(), statusFont, Theme::danger(), m_offlineBanner);
    m_offlineText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_offlineText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A stretch on either side keeps the symbol and its text together in the middle.
    banner->addStretch(1);
    banner->addWidget(m_offlineSymbol);
    banner->addWidget(m_offlineText);
    banner->addStretch(1);
    statusRow->addWidget(m_offlineBanner, 1);

    m_hint = new FadingTextLine(QString(), statusFont, Theme::inkSecondary().light, status);
    m_hint->setObjectName(QStringLiteral("noteEditorHint"));
    m_hint->setTextColor(Theme::inkSecondary());
    m_hint->setAppearance(m_appearance);
    statusRow->addWidget(m_hint, 1);
    column->addWidget(status);

    static_cast<QVBoxLayout*>(layout())->addWidget(m_panel);
}

// --- Showing ---------------------------------------------------------------------------------

void NoteEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeOrb();
    // Only the first showing may start the microphone; a sheet hidden and shown again carries on
    // as it was.
    if (std::exchange(m_appeared, true))
        return;
    startIfBlank();
}

void NoteEditorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Whatever looks at the notes once the sheet has gone (the sweep of blank notes) sees the
    // last keystroke.
    if (m_store)
        m_store->savePending();
}

void NoteEditorView::keyPressEvent(QKeyEvent* event)
{
    // While the microphone listens the sheet closes only through its own buttons.
    if (event->key() == Qt::Key_Escape && m_engine->phase() == DictationEngine::Phase::listening) {
        // Accepting the key ends its journey here. Passed on to QWidget it would be ignored and
        // travel up to the parent.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NoteEditorView::startIfBlank()
{
    // A blank note starts listening straight away; one with text, or a missing one, opens in the
    // text box. The flag is set directly and not through enterTyping, so the focus stays with the
    // sheet and no caret appears unasked.
    if (m_exists && isBlank())
        startDictation();
    else
        m_typing = true;
    refreshAll();
}

// --- Actions ---------------------------------------------------------------------------------

void NoteEditorView::startDictation()
{
    if (!m_exists)
        return;
    // The returned task is dropped on purpose: a QCoro coroutine runs on without it. The view goes
    // in as a QPointer, which tells the coroutine later whether the sheet is still there.
    startThenCheck(m_engine, this);
}

void NoteEditorView::finishDictation(std::function<void(NoteEditorView&)> then)
{
    // Hands over the note's text as it is at this moment. Keystrokes made later reach the result
    // through the store, when the coroutine flushes them before appending.
    finishThen(m_engine, m_store, m_recordId, m_note.content, m_clock, this, std::move(then));
}

void NoteEditorView::toggleDictation()
{
    // One button for both directions: a click ends a running dictation or starts a new one, and is
    // ignored while the last text is still being polished.
    switch (m_engine->phase()) {
    case DictationEngine::Phase::listening:
        finishDictation();
        return;
    case DictationEngine::Phase::polishing:
        return;
    case DictationEngine::Phase::idle:
        // Typing ends first, so the edits are dated and queued and the transcript page is in view
        // when the words arrive.
        if (m_typing)
            leaveTyping();
        startDictation();
        return;
    }
}

void NoteEditorView::toggleKeyboard()
{
    if (m_typing) {
        leaveTyping();
        return;
    }
    // While listening, the text box opens only after the dictated text has been appended, so it is
    // filled with it. During polishing the box opens at once, and adoptAppended adds the text when
    // it comes.
    if (m_engine->phase() == DictationEngine::Phase::listening)
        finishDictation([](NoteEditorView& editor) { editor.enterTyping(); });
    else
        enterTyping();
}

void NoteEditorView::handleTranscriptTap()
{
    // A stray click on the transcript while listening or polishing must not end the dictation.
    if (m_engine->phase() == DictationEngine::Phase::idle)
        toggleKeyboard();
}

void NoteEditorView::enterTyping()
{
    if (!m_exists)
        return;
    // Set before refreshAll, because refreshMode reads the flag to fill the box and bring it to
    // the front. The focus comes last, as a hidden page could not take it yet.
    m_typing = true;
    refreshAll();
    m_textEditor->setFocus(Qt::OtherFocusReason);
    m_textEditor->moveCursor(QTextCursor::End);
}

void NoteEditorView::leaveTyping()
{
    // Given back to the sheet before the box is hidden; Qt would otherwise pass it to some other
    // control, and the sheet would no longer be the one receiving the keys.
    if (m_textEditor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_typing = false;
    // The date has to be set before writeSoon, which queues the copy as it stands. Marking the
    // content as dated keeps the destructor from dating it again.
    m_note.updatedAt = now();
    m_datedContent = m_note.content;
    writeSoon();
    refreshAll();
}

void NoteEditorView::done()
{
    // While listening, the sheet stays open until the text has been stored. If the text is already
    // being polished it closes at once, and the coroutine finishes the note without it.
    if (m_engine->phase() == DictationEngine::Phase::listening)
        finishDictation([](NoteEditorView& editor) { editor.completeDone(); });
    else
        completeDone();
}

void NoteEditorView::completeDone()
{
    // Ends typing before the request to close, so the edits are dated and queued by the time
    // anyone acts on the signal.
    if (m_typing)
        leaveTyping();
    Q_EMIT closeRequested();
}

void NoteEditorView::togglePin()
{
    // Pinning leaves updatedAt as it was, as does choosing a colour: only text counts as a change
    // to the note's date.
    m_note.isPinned = !m_note.isPinned;
    writeSoon();
    refreshHeader();
}

void NoteEditorView::setColor(NoteColor color)
{
    m_note.setColor(color);
    writeSoon();
    refreshHeader();
    // The sheet's background is painted in the note's colour, so the view itself needs a repaint
    // besides the swatches.
    update();
}

void NoteEditorView::requestMoveToTrash()
{
    // The alert is answered later, when the sheet may already be gone, so the callback holds a
    // QPointer and not this.
    QPointer<NoteEditorView> self(this);
    showAlert(this, QStringLiteral("Move this note to Trash?"),
              QStringLiteral("You can restore it from Trash. Notes in Trash are deleted forever after %1 days.")
                  .arg(kTrashRetentionDays),
              {{QStringLiteral("Cancel"), AlertAction::Role::cancel},
               {QStringLiteral("Move to Trash"), AlertAction::Role::destructive}},
              [self](int choice) {
                  // The choice is the position in the list above: 0 is Cancel and 1 is Move to
                  // Trash. Changing the order of the actions means changing this number.
                  if (self && choice == 1)
                      self->moveToTrash();
              },
              m_appearance);
}

void NoteEditorView::moveToTrash()
{
    m_engine->cancel();
    // Trashing never dates the note, so the sheet closing after it must not either.
    m_typing = false;
    if (m_exists && m_store) {
        m_note.deletedAt = now();
        // Saved directly and not queued. The copy already holds the latest keystrokes, so they go
        // to the Trash with the note.
        m_store->save(m_note);
    }
    Q_EMIT closeRequested();
}

// Queues the whole copy of the note, not just the changed field. hideEvent and the destructor
// flush the queue, so a late change is not lost with the sheet.
void NoteEditorView::writeSoon()
{
    if (m_exists && m_store)
        m_store->saveSoon(m_note);
}

void NoteEditorView::adoptAppended(const Note& stored)
{
    // Kept because the copy is replaced below, while both the dating test and the insertion need
    // the text from before.
    const QString before = m_note.content;
    // The dictation dated the note; keystrokes from before it still date it again at the close.
    if (before == m_datedContent)
        m_datedContent = stored.content;
    // Replacing the copy loses no edits: appendDictation flushed this editor's queued changes
    // before it read the note it delivers.
    m_note = stored;
    if (m_typing) {
        // Without the blocker the insertion would count as typing and queue another save of text
        // that is already stored.
        const QSignalBlocker blocker(m_textEditor);
        if (stored.content.startsWith(before)) {
            // Added at the end, where the user's caret is not moved.
            QTextCursor end(m_textEditor->document());
            end.movePosition(QTextCursor::End);
            // Only the new tail goes in: with "Buy milk" before, everything from character 8 on is
            // inserted. A cursor of its own does it, so the user's caret, selection and undo
            // history survive.
            end.insertText(stored.content.mid(before.size()));
        } else {
            // The stored text no longer begins with what the box held, so the box is filled anew.
            // The line spacing and margins are lost with that and are set again.
            m_textEditor->setPlainText(stored.content);
            applyLineSpacing(m_textEditor->document());
            setFrameMargins(m_textEditor->document(), 17, 4, 17, 12);
        }
    }
    refreshAll();
}

// --- Sharing ---------------------------------------------------------------------------------

QUrl NoteEditorView::mailtoUrl(const QString& content)
{
    // The text is percent-encoded first and the URL built from the encoded form, so characters
    // with a meaning in URLs stay part of the body: "a & b" travels as "a%20%26%20b".
    return QUrl::fromEncoded(QByteArrayLiteral("mailto:?body=") + QUrl::toPercentEncoding(content));
}

QString NoteEditorView::suggestedFileName(const QString& content)
{
    // Works from the first line that is not blank. "Plan: a/b" becomes "Plan a b.txt", as the
    // colon and the slash turn into spaces and runs of spaces shrink to one; a note of nothing but
    // dots ends up as "Note.txt".
    QString firstLine;
    for (const QString& line : content.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            firstLine = line;
            break;
        }
    }
    QString name;
    for (const QChar c : firstLine) {
        // Nothing a file system or a shell treats specially.
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            name += QLatin1Char(' ');
        else
            name += c;
    }
    // Trimmed again after the cut, which may fall right behind a space.
    name = cutAtCharacters(name.simplified(), 40).trimmed();
    // A leading dot would make the file hidden on Unix systems. Removing the dots can bare a
    // space, hence one more trim.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.trimmed();
    return (name.isEmpty() ? QStringLiteral("Note") : name) + QStringLiteral(".txt");
}

bool NoteEditorView::writeTextFile(const QString& path, const QString& content, QString* error)
{
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit(). If
    // opening, writing or committing fails, a file already at that path keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void NoteEditorView::showShareMenu()
{
    if (isBlank())
        return;
    // Styled at each opening, since the appearance may have changed since the last one.
    styleAppMenu(*m_shareMenu, m_appearance && m_appearance->isDark());
    // With the button 32 pixels square, the menu's corner lands 4 to the left of its left edge and
    // 6 below its bottom.
    m_shareMenu->popup(m_shareButton->mapToGlobal(QPoint(m_shareButton->width() / 2 - 20, m_shareButton->height() + 6)));
}

void NoteEditorView::emailNote()
{
    // The opener returns false when nothing could take the link, and only then is the alert shown.
    if (m_openUrl(mailtoUrl(m_note.content)))
        return;
    showAlert(this, QStringLiteral("No E-mail Application"),
              QStringLiteral("Zelm could not open an e-mail application to send this note."), {}, {}, m_appearance);
}

void NoteEditorView::saveNoteAsText()
{
    // The text is copied as the dialog opens, so the file holds the note as it was at that moment,
    // whatever arrives while the dialog is up.
    const QString content = m_note.content;
    auto* dialog = new QFileDialog(this, QStringLiteral("Save as Text"));
    dialog->setObjectName(QStringLiteral("noteSaveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("Plain text (*.txt)"));
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(suggestedFileName(content));
    QPointer<Appearance> appearance = m_appearance;
    // With the view as context the connection ends with it, so the callback cannot run on a
    // destroyed sheet.
    connect(dialog, &QFileDialog::fileSelected, this, [this, content, appearance](const QString& path) {
        QString error;
        if (!writeTextFile(path, content, &error))
            showAlert(this, QStringLiteral("The Note Could Not Be Saved"), error, {}, {}, appearance);
    });
    // open() returns at once and the answer comes through fileSelected. A cancelled dialog emits
    // nothing and no file is written.
    dialog->open();
}

// --- What is shown ---------------------------------------------------------------------------

QString NoteEditorView::hintText() const
{
    if (m_typing)
        return QStringLiteral("Click the orb to switch back to voice");
    if (m_engine->phase() == DictationEngine::Phase::listening)
        return QStringLiteral("Listening… ") + QStringLiteral("Click").toLower() + QStringLiteral(" to stop");
    return QStringLiteral("Click the orb to dictate");
}

QString NoteEditorView::offlineText() const
{
    return m_engine->phase() == DictationEngine::Phase::listening
        ? QStringLiteral("No internet — Zelm can't polish without it")
        : QStringLiteral("No internet connection");
}

// One status at a time, in order of weight: polishing, then offline, then the hint. The offline
// line is held back while typing, and a missing network monitor counts as connected.
QString NoteEditorView::statusKind() const
{
    if (m_engine->phase() == DictationEngine::Phase::polishing)
        return QStringLiteral("polishing");
    if (m_network && !m_network->isConnected() && !m_typing)
        return QStringLiteral("offline");
    return QStringLiteral("hint");
}

// The transcript as plain text, without the error line. Live words follow after a single space,
// whereas the finished dictation is stored after a blank line.
QString NoteEditorView::transcriptText() const
{
    const QString live = m_engine->liveTranscript();
    if (m_note.content.isEmpty())
        return live;
    return live.isEmpty() ? m_note.content : m_note.content + QLatin1Char(' ') + live;
}

void NoteEditorView::refreshAll()
{
    refreshHeader();
    refreshMode();
    refreshTranscript();
    refreshOrb();
    refreshStatus();
}

void NoteEditorView::refreshHeader()
{
    // The title is the day the note was created, not the day it was last changed.
    m_dateTitle->setText(localizedDate(m_note.createdAt, QStringLiteral("dMMMM")));
    auto* pin = static_cast<HeaderIconButton*>(m_pinButton);
    pin->setSymbol(m_note.isPinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"));
    // The name tells what a click will do, so a pinned note's button reads "Unpin".
    pin->setAccessibleName(m_note.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    pin->setToolTip(pin->accessibleName());
    m_shareButton->setEnabled(m_exists && !isBlank());
    m_trashButton->setEnabled(m_exists);
    const NoteColor current = m_note.color();
    for (QWidget* widget : std::as_const(m_swatches)) {
        auto* swatch = static_cast<ColorSwatch*>(widget);
        swatch->setSelected(swatch->color() == current);
    }
}

void NoteEditorView::refreshMode()
{
    // Filled only when the page changes. This method runs on each refreshAll, and setPlainText
    // would throw away the caret and the undo history. The test must precede setCurrentWidget,
    // after which the box is already the current page.
    if (m_typing && m_editorArea->currentWidget() != m_textEditor) {
        const QSignalBlocker blocker(m_textEditor);
        m_textEditor->setPlainText(m_note.content);
        applyLineSpacing(m_textEditor->document());
        setFrameMargins(m_textEditor->document(), 17, 4, 17, 12);
    }
    m_editorArea->setCurrentWidget(m_typing ? m_textEditor : static_cast<QWidget*>(m_transcript));
    m_keyboardButton->setSymbolName(m_typing ? QStringLiteral("keyboard.chevron.compact.down")
                                             : QStringLiteral("keyboard"));
    m_keyboardButton->setAccessibleName(m_typing ? QStringLiteral("Hide keyboard")
                                                 : QStringLiteral("Type with keyboard"));
    m_keyboardButton->setToolTip(m_keyboardButton->accessibleName());
}

void NoteEditorView::refreshTranscript()
{
    const bool dark = m_appearance && m_appearance->isDark();
    QTextDocument* document = m_transcript->document();
    // Rebuilt from nothing at each change. clear() also resets the root frame, so the margins
    // follow it.
    document->clear();
    setFrameMargins(document, 22, 10, 22, 24);
    QTextCursor cursor(document);
    // Set on the first paragraph before any text goes in; the line breaks in the inserted text
    // start paragraphs that inherit it.
    cursor.setBlockFormat(spacedBlock());
    QTextCharFormat text;
    text.setFont(Fonts::text(18));
    text.setForeground(Theme::ink().resolved(dark));
    QTextCharFormat live = text;
    live.setForeground(Theme::accent().resolved(dark));

    const QString heard = m_engine->liveTranscript();
    if (!m_note.content.isEmpty())
        cursor.insertText(m_note.content, text);
    if (!heard.isEmpty())
        cursor.insertText(m_note.content.isEmpty() ? heard : QLatin1Char(' ') + heard, live);

    // The error gets a paragraph of its own below the text. It is only shown and does not become
    // part of the note.
    if (const std::optional<QString> error = m_engine->errorMessage(); error && !error->isEmpty()) {
        QTextBlockFormat block;
        block.setTopMargin(14);
        QTextCharFormat footnote;
        footnote.setFont(Fonts::text(13));
        footnote.setForeground(Theme::danger());
        cursor.insertBlock(block, footnote);
        cursor.insertText(*error, footnote);
    }
}

void NoteEditorView::refreshOrb()
{
    const DictationEngine::Phase phase = m_engine->phase();
    // The level is forced to zero outside listening, so the last loudness heard does not keep the
    // orb moving.
    m_orb->setAudioLevel(phase == DictationEngine::Phase::listening ? m_engine->audioLevel() : 0.0f);
    m_spinner->setVisible(phase == DictationEngine::Phase::polishing);
    m_orbButton->setEnabled(m_exists && phase != DictationEngine::Phase::polishing);
    m_orbButton->setAccessibleName(phase == DictationEngine::Phase::listening ? QStringLiteral("Stop dictation")
                                                                             : QStringLiteral("Start dictating"));
    m_orbButton->setToolTip(m_orbButton->accessibleName());
}

void NoteEditorView::refreshStatus()
{
    const QString kind = statusKind();
    const bool offline = kind == QLatin1String("offline");
    const bool hint = kind == QLatin1String("hint");
    // A line coming into view fades its text in; a line in view cross-fades to its new text.
    if (offline && m_offlineBanner->isHidden())
        m_offlineText->setText(QString(), false);
    // isHidden() tells about the widget itself, while isVisible() would be false for all of them
    // as long as the sheet is not shown. The test must come before the setVisible calls below,
    // which change the answer.
    if (hint && m_hint->isHidden())
        m_hint->setText(QString(), false);
    m_polishing->setVisible(kind == QLatin1String("polishing"));
    m_offlineBanner->setVisible(offline);
    m_hint->setVisible(hint);
    // Before the sheet is on screen there is nobody to see a fade, so the texts are simply set.
    const bool animated = isVisible();
    m_offlineText->setText(offlineText(), animated);
    m_hint->setText(hintText(), animated);
}

void NoteEditorView::applyAppearance()
{
    const bool dark = m_appearance && m_appearance->isDark();
    QPalette palette = m_textEditor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::ink().resolved(dark));
    palette.setColor(QPalette::Highlight, withOpacity(Theme::accent().resolved(dark), 0.3));
    palette.setColor(QPalette::HighlightedText, Theme::ink().resolved(dark));
    m_textEditor->setPalette(palette);
    m_transcript->setPalette(palette);
    // The transcript's colours are stored in its character formats, which a palette does not
    // reach, so it has to be rebuilt. The text box follows the palette by itself.
    refreshTranscript();
    update();
}

// --- Drawing and placing ---------------------------------------------------------------------

QRectF NoteEditorView::sheetRect() const
{
    // The widget is larger than the sheet by the shadow's margins, and contentsRect() leaves them
    // out.
    return QRectF(contentsRect());
}

QRectF NoteEditorView::panelRect() const
{
    // Reaches from the panel's top to the sheet's lower edge. The panel is a direct child, so its
    // geometry is already in the view's coordinates.
    const QRectF sheet = sheetRect();
    return QRectF(sheet.left(), m_panel->geometry().top(), sheet.width(), sheet.bottom() - m_panel->geometry().top());
}

void NoteEditorView::paintEvent(QPaintEvent*)
{
    const bool dark = m_appearance && m_appearance->isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet = sheetRect();
    RoundedShadow::paint(painter, sheet, kCornerRadius, 18, QPointF(0, 8), QColor(0, 0, 0, dark ? 90 : 40));

    QPainterPath shape;
    shape.addRoundedRect(sheet, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, m_note.color().color().resolved(dark));

    // The panel's frosted layer: the note colour shows through, lifted or deepened.
    painter.save();
    // The panel's rectangle has square corners; the clip keeps them from showing outside the
    // sheet's rounded ones.
    painter.setClipPath(shape);
    const QRectF panel = panelRect();
    painter.fillRect(panel, dark ? QColor(0, 0, 0, 56) : QColor(255, 255, 255, 110));
    QColor line = withOpacity(Theme::inkTertiary().resolved(dark), 0.2);
    painter.fillRect(QRectF(panel.left(), panel.top(), panel.width(), 0.5), line);
    painter.restore();

    painter.setPen(QPen(Theme::hairline().resolved(dark), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the 1 pixel line lies wholly on the sheet, with the radius
    // reduced by as much to run parallel to the edge.
    painter.drawRoundedRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
}

void NoteEditorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOrb();
}

void NoteEditorView::placeOrb()
{
    // The row's event filter is installed before the orb and its button are made, so a call may
    // come before there is anything to place.
    if (!m_orb || !m_orbButton)
        return;
    const QPoint centre = m_orbButton->mapTo(this, m_orbButton->rect().center());
    const int side = kOrbSide + 2 * kOrbHaloRoom;
    // QRect's centre rounds down, hence the added 1. For a button at x = 100 the centre is 132,
    // and 132 - 67 + 1 = 66: the orb's 134 pixels then start 34 before the button and end 34 after
    // it.
    m_orb->setGeometry(centre.x() - side / 2 + 1, centre.y() - side / 2 + 1, side, side);
    // Put at the bottom of the stack, so the halos stay under the panel's controls.
    m_orb->lower();
}

bool NoteEditorView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_orbRow && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        const int width = m_orbRow->width();
        // In a row 400 wide the orb's button stands at 167 and the keyboard button at 400 - 26 -
        // 44 = 330, 11 from the top, so both share one middle line. The orb is not a child of the
        // row and has to be moved after them.
        m_orbButton->move((width - kOrbSide) / 2, 0);
        m_keyboardButton->move(width - 26 - kKeyboardButtonSide, (kOrbSide - kKeyboardButtonSide) / 2);
        placeOrb();
    } else if (m_transcript && watched == m_transcript->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // Only the left button switches modes, but the release of any button is consumed and does
        // not reach the text widget.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            handleTranscriptTap();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelm
