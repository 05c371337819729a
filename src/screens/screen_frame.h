#pragma once

#include "ui/color.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QScrollBar;

namespace zelm {

class AdaptiveLabel;
class Appearance;
class CardColumnLayout;

// The frame of the dictionary, snippets and settings screens: the background gradient behind a
// vertical scroll view holding a centred column of cards, 600 wide at most. A click on the
// column's background (not on a control) emits backgroundClicked, so a screen can take the
// keyboard focus off its fields.
class ScreenFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 600;
    static constexpr int kPaddingH = 16;
    static constexpr int kPaddingTop = 8;
    static constexpr int kSpacing = 16;
    static constexpr int kBottomSpacer = 100;
    static constexpr int kIndicatorWidth = 11;

    explicit ScreenFrame(Appearance& appearance, QWidget* parent = nullptr);

    Appearance& appearance() const { return *m_appearance; }
    // The scroll view's content; cards added with addCard become its children.
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }
    CardColumnLayout* column() const { return m_column; }
    void addCard(QWidget* card);
    // The screen's large title at the top of the column, as the settings screen shows it.
    AdaptiveLabel* addTitle(const QString& title);
    // The slim scroll indicator lies over the right edge of the content, so the centred column
    // stays put when it comes and goes. On by default; a screen without one turns it off.
    void setShowsScrollIndicator(bool shows);
    QScrollBar* scrollIndicator() const { return m_indicator; }

    QSize sizeHint() const override { return {744, 720}; }

Q_SIGNALS:
    void backgroundClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyAppearance();
    void updateIndicator();

    QPointer<Appearance> m_appearance;
    QScrollArea* m_scroll;
    QWidget* m_content;
    CardColumnLayout* m_column;
    QScrollBar* m_indicator;
    bool m_showsIndicator = true;
};

} // namespace zelm
