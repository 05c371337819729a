#pragma once

#include "ui/color.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace zelm {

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

    explicit ScreenFrame(Appearance& appearance, QWidget* parent = nullptr);

    Appearance& appearance() const { return *m_appearance; }
    // The scroll view's content; cards added with addCard become its children.
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }
    CardColumnLayout* column() const { return m_column; }
    void addCard(QWidget* card);

    QSize sizeHint() const override { return {744, 720}; }

Q_SIGNALS:
    void backgroundClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyAppearance();

    QPointer<Appearance> m_appearance;
    QScrollArea* m_scroll;
    QWidget* m_content;
    CardColumnLayout* m_column;
};

} // namespace zelm
