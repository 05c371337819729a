#pragma once

#include "desktop/sheet_overlay.h"
#include "settings/note.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;

namespace zelm {

class AdaptiveLabel;
class Appearance;
class Clipboard;
class Clock;
class MacSearchField;
class NoteLiveQuery;
class NoteStore;
class NotesGrid;
class ScreenFrame;
class ZelmSiriOrb;

// The capsule that opens the trash: "Trash", or "Trash · 3" while notes are in it.
class NotesTrashButton : public QAbstractButton {
    Q_OBJECT
public:
    // `alwaysCount`: the empty state's variant, which shows the count even at 0, with a smaller symbol.
    NotesTrashButton(Appearance& appearance, bool alwaysCount, QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    QString labelText() const;
    static QString labelText(int count, bool alwaysCount);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QPointer<Appearance> m_appearance;
    bool m_keyboardFocus = false;
    bool m_alwaysCount;
    int m_count = 0;
    bool m_hovered = false;
};

// The orb in the bottom-right corner that starts a new voice note: the idle warm orb with a plus
// badge, on an accent glow.
class NotesOrbButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kOrbSize = 72;
    static constexpr int kBadgeSize = 26;
    static constexpr int kShadowRadius = 14;
    static constexpr int kShadowOffsetY = 6;

    explicit NotesOrbButton(Appearance& appearance, QWidget* parent = nullptr);

    ZelmSiriOrb* orb() const { return m_orb; }
    // The orb's circle inside the widget (which keeps room for the glow).
    QRect orbRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QPointer<Appearance> m_appearance;
    ZelmSiriOrb* m_orb;
    QWidget* m_badge;
    QImage m_glow; // the glow at rest, for the look below
    bool m_glowDark = false;
    bool m_glowDown = false;
};

// The notes tab: the notes in two columns of cards (pinned ones in their own section), a search,
// the trash, and the orb that starts a new voice note. The store is read through live queries;
// everything the screen does is a change of the store. Each time it is shown it deletes the notes
// trashed more than 30 days ago, and each time the editor sheet closes every blank note.
class NotesView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 700;
    static constexpr int kPaddingH = 16;
    static constexpr int kPaddingTop = 8;
    static constexpr int kPaddingBottom = 130;
    static constexpr int kSpacing = 18;
    // Notes read before the screen first shows; well over two screens of cards.
    static constexpr int kFirstPage = 120;

    // Builds the editor for a note, in a sheet. The editor asks to close by emitting
    // closeRequested(); the sheet deletes it.
    using EditorFactory = std::function<QWidget*(qint64 recordId, QWidget* parent)>;
    // Whether a dictation into a note has not been appended yet: the blank-note sweep leaves it.
    using DictationInFlight = std::function<bool(qint64 recordId)>;

    // On the shared notes store, clipboard and appearance, and the system clock.
    explicit NotesView(QWidget* parent = nullptr);
    NotesView(NoteStore& store, const Clock& clock, Appearance& appearance, Clipboard& clipboard,
              QWidget* parent = nullptr);
    ~NotesView() override;

    void setEditorFactory(EditorFactory factory);
    void setDictationInFlight(DictationInFlight inFlight);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    // What the screen shows, newest first.
    QList<Note> pinnedNotes() const;
    QList<Note> otherNotes() const;
    QList<Note> trashedNotes() const;
    bool hasActiveNotes() const;
    bool isShowingEmptyState() const;

    // The actions of the screen.
    void newVoiceNote();
    void openEditor(qint64 recordId);
    void showTrash();
    void togglePin(const Note& note);
    void copyText(const Note& note);
    void moveToTrash(const Note& note);
    // Deletes every blank note, trashed ones too, but those a dictation is still writing into.
    void deleteEmptyNotes();
    // Deletes the notes trashed more than 30 calendar days ago.
    void purgeExpiredTrash();

    // The record open in the editor sheet, 0 when none.
    qint64 editingRecordId() const { return m_editingRecordId; }
    SheetOverlay* editorSheet() const { return m_editorSheet; }
    SheetOverlay* trashSheet() const { return m_trashSheet; }
    // The context menu of a card (the caller shows it).
    QMenu* makeContextMenu(const Note& note, QWidget* parent);

    MacSearchField* searchField() const { return m_search; }
    NotesGrid* grid() const { return m_grid; }
    NotesTrashButton* trashButton() const { return m_trashButton; }
    NotesTrashButton* emptyTrashButton() const { return m_emptyTrashButton; }
    QWidget* emptyState() const { return m_emptyState; }
    QWidget* headerRow() const { return m_header; }
    NotesOrbButton* orbButton() const { return m_orbButton; }
    ScreenFrame* frame() const { return m_frame; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeOrb();

    QPointer<NoteStore> m_store;
    const Clock& m_clock;
    QPointer<Appearance> m_appearance;
    Clipboard& m_clipboard;
    EditorFactory m_editorFactory;
    DictationInFlight m_dictationInFlight;

    NoteLiveQuery* m_pinned;
    NoteLiveQuery* m_others;
    NoteLiveQuery* m_trashed;
    QString m_searchText;
    bool m_hasActiveNotes = false;
    qint64 m_editingRecordId = 0;
    QPointer<SheetOverlay> m_editorSheet;
    QPointer<SheetOverlay> m_trashSheet;

    ScreenFrame* m_frame;
    QWidget* m_header;
    NotesTrashButton* m_trashButton;
    MacSearchField* m_search;
    NotesGrid* m_grid;
    QWidget* m_emptyState;
    NotesTrashButton* m_emptyTrashButton;
    NotesOrbButton* m_orbButton;
};

} // namespace zelm
