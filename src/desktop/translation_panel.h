#pragma once

#include "settings/translation_language.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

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

// The black card: title, the selection and the languages to pick, progress or the error.
class NotchTranslationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 308;
    static constexpr int kColumns = 4;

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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildCells(const QList<TranslationLanguage>& languages);

    MacTranslationManager& m_manager;
    std::optional<QString> m_hoveredLangID;
    QLabel* m_progress = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_selection = nullptr;
    QWidget* m_hint = nullptr;
    QWidget* m_languageBlock = nullptr;
    QGridLayout* m_grid = nullptr;
    QLabel* m_nameLine = nullptr;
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
    // Switches the slides off (tests take pictures of the resting card).
    void setAnimated(bool animated) { m_animated = animated; }

private:
    void updateMask();
    QPoint cardPosition(bool shown) const;

    NotchTranslationView* m_view = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    bool m_animated = true;
};

} // namespace zelm
