#pragma once

#include "settings/note.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QStackedWidget;
class QTextEdit;

namespace zelm {

class AdaptiveLabel;
class Appearance;
class Clock;
class DictationEngine;
class NetworkMonitor;
class NoteStore;
class PrimaryCapsuleButton;
class ProgressSpinner;
class FadingTextLine;
class RotatingStatusText;
class SymbolButton;
class ZelmSiriOrb;

// True while a dictation into the note has not been appended to it yet: its text is still on the
// way, so a sweep of blank notes must leave the note alone.
bool noteDictationInFlight(qint64 recordId);

// The sheet in which one note is read, typed, dictated into, recoloured, pinned, shared or moved
// to the trash. In voice mode the text is read-only and the orb dictates into it; in keyboard
// mode it is edited, and every keystroke is written through to the store.
//
// The editor has its own dictation engine. A dictation still being polished when the sheet
// closes lives on without the editor: its text is appended to the note when it arrives.
class NoteEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 660;
    static constexpr qreal kCornerRadius = 16;

    using UrlOpener = std::function<bool(const QUrl&)>;

    // What the editor stands on; tests pass their own, and anything left out is the process's.
    struct Services {
        std::shared_ptr<DictationEngine> engine;
        NetworkMonitor* network = nullptr;
        Appearance* appearance = nullptr;
        const Clock* clock = nullptr;
        UrlOpener openUrl;
    };

    NoteEditorView(NoteStore& store, qint64 recordId, QWidget* parent = nullptr);
    NoteEditorView(NoteStore& store, qint64 recordId, Services services, QWidget* parent = nullptr);
    ~NoteEditorView() override;

    const Note& note() const { return m_note; }
    qint64 recordId() const { return m_recordId; }
    DictationEngine& dictation() const { return *m_engine; }
    bool isTyping() const { return m_typing; }
    // The content holds nothing but whitespace.
    bool isBlank() const;

    // The user's actions.
    void toggleDictation();
    void toggleKeyboard();
    void handleTranscriptTap();
    void done();
    void togglePin();
    void setColor(NoteColor color);
    // Asks first, in an alert.
    void requestMoveToTrash();
    void moveToTrash();
    void showShareMenu();
    void emailNote();
    void saveNoteAsText();

    // What the status line says when it shows a text (not while polishing, not the offline
    // banner).
    QString hintText() const;
    // Which line shows: "polishing", "offline" or "hint".
    QString statusKind() const;
    QString offlineText() const;
    // The voice-mode text: the content, then the words being heard.
    QString transcriptText() const;

    QTextEdit* textEditor() const { return m_textEditor; }
    QTextEdit* transcriptView() const { return m_transcript; }
    QMenu* shareMenu() const { return m_shareMenu; }
    QWidget* orbButton() const { return m_orbButton; }
    SymbolButton* keyboardButton() const { return m_keyboardButton; }
    QWidget* shareButton() const { return m_shareButton; }
    QWidget* pinButton() const { return m_pinButton; }
    AdaptiveLabel* dateTitle() const { return m_dateTitle; }

    // mailto: with the note as the body, nothing else.
    static QUrl mailtoUrl(const QString& content);
    // The note's first words as a file name, "Note.txt" when it has none.
    static QString suggestedFileName(const QString& content);
    // Writes the text as UTF-8, atomically; false with a reason on failure.
    static bool writeTextFile(const QString& path, const QString& content, QString* error);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user asked to close the sheet (Done, or after moving the note to the trash).
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct NoteEditorRegistry;

    void buildHeader();
    void buildEditorArea();
    void buildBottomPanel();
    QWidget* buildColorRow();
    void startIfBlank();
    void startDictation();
    // Finishes the running dictation; `then` runs on the editor once the text is in the note,
    // unless the editor has gone by then.
    void finishDictation(std::function<void(NoteEditorView&)> then = {});
    void enterTyping();
    void leaveTyping();
    void completeDone();
    void writeSoon();
    // The note as stored after a dictation was appended to it.
    void adoptAppended(const Note& stored);

    void refreshAll();
    void refreshHeader();
    void refreshMode();
    void refreshTranscript();
    void refreshOrb();
    void refreshStatus();
    void applyAppearance();
    void placeOrb();
    QRectF sheetRect() const;
    QRectF panelRect() const;
    QDateTime now() const;

    QPointer<NoteStore> m_store;
    qint64 m_recordId;
    Note m_note;
    bool m_exists = false;
    std::shared_ptr<DictationEngine> m_engine;
    QPointer<NetworkMonitor> m_network;
    QPointer<Appearance> m_appearance;
    const Clock* m_clock;
    UrlOpener m_openUrl;

    bool m_typing = false;
    // The text as it stood when the note was last dated (or opened).
    QString m_datedContent;
    bool m_appeared = false;
    bool m_syncingEditor = false;

    AdaptiveLabel* m_dateTitle = nullptr;
    QWidget* m_trashButton = nullptr;
    QWidget* m_pinButton = nullptr;
    QWidget* m_shareButton = nullptr;
    PrimaryCapsuleButton* m_doneButton = nullptr;
    QMenu* m_shareMenu = nullptr;
    QStackedWidget* m_editorArea = nullptr;
    QTextEdit* m_transcript = nullptr;
    QTextEdit* m_textEditor = nullptr;
    QWidget* m_panel = nullptr;
    QList<QWidget*> m_swatches;
    QWidget* m_orbRow = nullptr;
    ZelmSiriOrb* m_orb = nullptr;
    QWidget* m_orbButton = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    SymbolButton* m_keyboardButton = nullptr;
    RotatingStatusText* m_polishing = nullptr;
    QWidget* m_offlineBanner = nullptr;
    FadingTextLine* m_offlineText = nullptr;
    AdaptiveLabel* m_offlineSymbol = nullptr;
    FadingTextLine* m_hint = nullptr;
};

} // namespace zelm
