#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace zelm {

class Appearance;
class SymbolButton;

// The rounded search box of the notes list and the language pickers: a magnifying glass, a
// borderless text field and a clear button while there is text, on a card-coloured rounded
// rectangle whose border turns to the accent colour while the field has the keyboard focus.
//
// The caller owns the search text: it sets it with setText and follows textChanged, which fires
// on every edit, unfiltered (no trimming, no debounce, Return submits nothing).
class MacSearchField : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 12;
    static constexpr int kPaddingH = 14;
    static constexpr int kPaddingV = 11;
    static constexpr int kSpacing = 9;
    static constexpr qreal kFocusedBorderOpacity = 0.65;
    static constexpr qreal kShadowOpacity = 0.06;
    static constexpr qreal kShadowRadius = 8;
    static constexpr qreal kShadowOffsetY = 3;

    explicit MacSearchField(const QString& prompt = {}, QWidget* parent = nullptr);
    ~MacSearchField() override;

    QString text() const;
    void setText(const QString& text);
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString& prompt);
    // Whether the text field has the keyboard focus.
    bool isFocused() const { return m_focused; }
    // Appearance::shared() unless set.
    void setAppearance(Appearance* appearance);

    // The clear button's action: empties the text and leaves the focus where it is.
    void clear();

    QLineEdit* lineEdit() const { return m_edit; }
    QWidget* clearButton() const;
    // The field's rounded shape; the widget keeps shadowMargins() around it for the shadow.
    QRect fieldRect() const;
    static QMargins shadowMargins();

Q_SIGNALS:
    void textChanged(const QString& text);
    void focusedChanged(bool focused);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void applyAppearance();
    void setFocused(bool focused);
    bool isDark() const;

    QLabel* m_glass;
    QLineEdit* m_edit;
    SymbolButton* m_clear;
    QPointer<Appearance> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
    QString m_prompt;
    bool m_focused = false;
};

} // namespace zelm
