#pragma once

#include "desktop/sheet_overlay.h"
#include "settings/note.h"
#include "ui/color.h"
#include "ui/hit_target_widget.h"
#include "ui/painted_items.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace zelm {

class Appearance;
class Clock;
class NoteLiveQuery;
class NoteStore;

// A capsule of text: the notes sheets' "Done" (white on the accent gradient) and "Empty Trash"
// (the danger colour on a faint danger fill) buttons.
class NotesCapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { done, danger };
    NotesCapsuleButton(const QString& text, Kind kind, Appearance& appearance, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind m_kind;
    QPointer<Appearance> m_appearance;
    bool m_hovered = false;
};

// The rows of the trash, painted: each note's first three lines, its days left, and its Restore
// and delete-forever buttons, hit-tested. Assistive technologies see a list of the rows in view,
// each named by its text, told its days left, with a Restore and a Delete forever action.
class NotesTrashList : public HitTargetWidget, public PaintedItems {
    Q_OBJECT
public:
    static constexpr qreal kPadding = 14;
    static constexpr qreal kRowSpacing = 12;
    static constexpr qreal kCornerRadius = 16;
    static constexpr int kMaxLines = 3;

    struct Row {
        Note note;
        QRectF rect;
        QStringList lines;
        QRectF restoreRect;
        QRectF deleteRect;
    };
    enum class Part { none, restore, deleteForever };

    NotesTrashList(const Clock& clock, Appearance& appearance, QWidget* parent = nullptr);

    void setNotes(QList<Note> notes);
    const QList<Row>& rows() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static QString restoreActionName() { return QStringLiteral("Restore"); }
    static QString deleteForeverActionName() { return QStringLiteral("Delete forever"); }

    QList<qint64> paintedItemKeys() const override;
    bool hasPaintedItem(qint64 recordId) const override { return findRow(recordId) != nullptr; }
    QString paintedItemName(qint64 recordId) const override;
    // The days it has left.
    QString paintedItemDescription(qint64 recordId) const override;
    QRectF paintedItemRect(qint64 recordId) const override;
    QStringList paintedItemActions(qint64) const override { return {restoreActionName(), deleteForeverActionName()}; }
    void doPaintedItemAction(qint64 recordId, const QString& action) override;
    std::optional<qint64> paintedItemAt(QPointF point) const override;

Q_SIGNALS:
    void restoreClicked(const Note& note);
    void deleteForeverClicked(const Note& note);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // Two things to click in a row: its Restore button (2 × row) and its delete-forever button.
    qint64 targetAt(QPointF point) const override;
    void clickTarget(qint64 target) override;

private:
    qreal layoutFor(qreal width) const;
    std::pair<qsizetype, Part> partAt(QPointF point) const;
    const Row* findRow(qint64 recordId) const;

    const Clock& m_clock;
    QPointer<Appearance> m_appearance;
    QList<Note> m_notes;
    mutable QList<Row> m_rows;
    mutable qreal m_layoutWidth = -1;
    mutable qreal m_layoutHeight = 0;
};

// The trash sheet of the notes list: the notes moved to the trash, newest first, each with the
// days it has left, Restore and delete forever; "Empty Trash" after a confirmation.
class NotesTrashView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 620;

    NotesTrashView(NoteStore& store, const Clock& clock, Appearance& appearance, QWidget* parent = nullptr);

    QList<Note> trashedNotes() const;

    // "Deleting soon", "1 day left", "6 days left".
    static QString daysLeftText(int days);
    // The danger colour below 6 days, else the tertiary ink.
    static AdaptiveColor daysLeftColor(int days);
    // "This permanently deletes 3 notes. This cannot be undone."
    static QString emptyConfirmationMessage(int count);

    void restore(const Note& note);
    void deleteForever(const Note& note);
    void emptyTrash();
    // Asks before emptying the trash, in an alert over the window.
    void confirmEmptyTrash();

    QAbstractButton* emptyTrashButton() const { return m_emptyButton; }
    QAbstractButton* doneButton() const { return m_doneButton; }
    NotesTrashList* list() const { return m_list; }
    QWidget* emptyState() const { return m_emptyState; }
    QWidget* retentionText() const { return m_retention; }
    QScrollArea* scrollArea() const { return m_scroll; }
    SheetOverlay* confirmation() const { return m_confirmation; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<NoteStore> m_store;
    const Clock& m_clock;
    QPointer<Appearance> m_appearance;
    NoteLiveQuery* m_trashed;
    QAbstractButton* m_emptyButton;
    QAbstractButton* m_doneButton;
    QScrollArea* m_scroll;
    QWidget* m_retention;
    NotesTrashList* m_list;
    QWidget* m_emptyState;
    QPointer<SheetOverlay> m_confirmation;
};

} // namespace zelm
