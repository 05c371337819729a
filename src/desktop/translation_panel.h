#pragma once

#include "desktop/fading_text_line.h"
#include "settings/translation_language.h"
#include "ui/animator.h"

#include <QAbstractButton>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QGridLayout;
class QLabel;
class QPropertyAnimation;
class QScreen;

namespace zelm {

class MacTranslationManager;

// One target language: its flag on a round button.
class TranslationLanguageCell : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 50;

    TranslationLanguageCell(TranslationLanguage language, QWidget* parent = nullptr);

    const TranslationLanguage& language() const { return m_language; }
    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

Q_SIGNALS:
    void hoverChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TranslationLanguage m_language;
    bool m_hovered = false;
};

// The black card: title, the selection and the languages to pick, progress or the error. When a
// translation starts or ends, its height eases to the new content while the old body fades out
// and the new one in.
class NotchTranslationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 308;
    static constexpr int kColumns = 4;
    static constexpr double kLayoutChangeSeconds = 0.18;

    explicit NotchTranslationView(MacTranslationManager& manager, QWidget* parent = nullptr);

    // Reads the manager's fields and the settings again.
    void refresh();

    const std::optional<QString>& hoveredLangID() const { return m_hoveredLangID; }
    void setHoveredLangID(const std::optional<QString>& code);

    // What the card shows, for tests.
    QString progressText() const;
    QString errorText() const;
    QString selectionText() const;
    bool showsEmptySelectionHint() const;
    bool showsNoLanguagesLine() const;
    QString nameLineText() const;
    QList<TranslationLanguageCell*> cells() const { return m_cells; }

    // Off, every change shows at once (tests take pictures of resting cards).
    void setAnimated(bool animated);
    bool isChangingLayout() const { return m_height.isAnimating() || m_change.isAnimating(); }

    // The card's height for its content, whatever height it is animating through.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildCells(const QList<TranslationLanguage>& languages);
    bool animates() const;
    // The progress line, the error row or the selection with the languages.
    QWidget* visibleBody() const;
    // The card's height follows the content's, easing while a change runs.
    void followContent();
    void showChangeProgress(double progress);

    MacTranslationManager& m_manager;
    bool m_animated = true;
    // Whether the body on show is the progress line; nothing before the first refresh.
    std::optional<bool> m_shownTranslating;
    // The content at its natural size; the card shows as much of it as its height allows.
    QWidget* m_stack = nullptr;
    // The body before a layout change, fading out over the new one.
    QPixmap m_outgoing;
    QPoint m_outgoingAt;
    QPointer<QWidget> m_incomingBody;
    QGraphicsOpacityEffect* m_incomingOpacity = nullptr;
    Animator m_animator;
    AnimatedValue m_height;
    AnimatedValue m_change;
    std::optional<QString> m_hoveredLangID;
    QLabel* m_progress = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_selection = nullptr;
    QWidget* m_hint = nullptr;
    QWidget* m_languageBlock = nullptr;
    QGridLayout* m_grid = nullptr;
    FadingTextLine* m_nameLine = nullptr;
    QLabel* m_noLanguages = nullptr;
    QList<TranslationLanguageCell*> m_cells;
    QList<TranslationLanguage> m_shownLanguages;
};

// The window of the card at the top centre of the screen: frameless, above other windows, and
// never given the keyboard focus, so the application with the selection keeps it and receives
// the paste. The card slides down into it and up out of it.
class TranslationPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 380;
    static constexpr int kEntranceMs = 320;
    static constexpr int kExitMs = 220;

    explicit TranslationPanel(MacTranslationManager& manager, QWidget* parent = nullptr);

    // The panel's frame on a screen: centred, hanging from the top of its usable area.
    static QRect frameOn(const QRect& screenArea);
    // The screen with the mouse pointer, else the primary one; nothing without screens.
    static QScreen* targetScreen();

    bool place();
    // Shows the panel without activating it and slides the card in.
    void orderFront();
    // Slides the card out; the window stays until orderOut().
    void slideOut();
    void orderOut();

    NotchTranslationView* view() const { return m_view; }
    // Switches the slides and the card's changes off (tests take pictures of the resting card).
    void setAnimated(bool animated);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMask();
    QPoint cardPosition(bool shown) const;

    NotchTranslationView* m_view = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    bool m_animated = true;
};

} // namespace zelm
