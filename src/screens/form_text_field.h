#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace zelm {

class Appearance;

// The rounded box behind the fields of the dictionary and snippets forms: a faint ink fill with
// a faint ink border drawn inside its edge, each from an image kept for the box's size.
void paintFormFieldBox(QPainter& painter, const QSize& size, bool dark);
// The text colours of a borderless field on such a box: ink text, tertiary placeholder, an
// accent selection, no background of its own.
void setFieldTextColours(QWidget* widget, bool dark);

// The rounded box a text input of the forms sits in. A click on the box's padding focuses the
// input; Escape in the input takes the focus away (the desktop's "Done").
class FormFieldBox : public QWidget {
    Q_OBJECT
protected:
    FormFieldBox(Appearance& appearance, QWidget* parent);
    // Takes `input` as the box's text input, coloured for the appearance from now on (a scrolling
    // input's viewport too).
    void setInput(QWidget* input);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyAppearance();

    QPointer<Appearance> m_appearance;
    QWidget* m_input = nullptr;
};

// A single-line field of the forms: a borderless text field on the form's rounded box, 42 high.
// Return does nothing.
class FormTextField : public FormFieldBox {
    Q_OBJECT
public:
    static constexpr int kHeight = 42;
    static constexpr int kPaddingH = 12;
    static constexpr qreal kCornerRadius = 12;

    FormTextField(const QString& placeholder, Appearance& appearance, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QLineEdit* m_edit;
};

// The multi-line editor of the snippets form on the same rounded box: it grows with its text
// from 110 to 220 high and scrolls beyond. The placeholder shows exactly while the text is empty.
// Return starts a new line; Tab moves the focus on.
class FormTextEditor : public FormFieldBox {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 110;
    static constexpr int kMaxHeight = 220;
    static constexpr int kPaddingH = 7;
    static constexpr int kPaddingV = 8;
    static constexpr int kTextInset = 5; // the editor's own inset: text and placeholder line up at 12

    FormTextEditor(const QString& placeholder, Appearance& appearance, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QString text() const;
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    int contentHeight() const;

    QPlainTextEdit* m_editor;
};

} // namespace zelm
