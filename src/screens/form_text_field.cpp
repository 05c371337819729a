/*
 * Gives the forms a single-line and a multi-line text input that look and behave alike.
 * FormFieldBox paints the rounded box, colours the input and handles clicks and Escape, while each
 * subclass builds its own input, lays it out and passes it to setInput() in its constructor. That
 * call is required, because the box's handlers use the input without checking it. Typed text
 * leaves through textChanged, and the multi-line editor also follows its document's size to set
 * its own height.
 */
#include "screens/form_text_field.h"

#include "desktop/app_look.h"
#include "desktop/theme.h"
#include "ui/cached_shape.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/placeholder_line_edit.h"
#include "ui/placeholder_text_edit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace zelm {

namespace {
constexpr qreal kFillOpacity = 0.05;
constexpr qreal kBorderOpacity = 0.08;
constexpr int kScrollIndicatorWidth = 9;

// A plain-text editor whose text sits a few points inside its frame.
class InsetPlainTextEdit : public PlaceholderTextEdit {
public:
    InsetPlainTextEdit(const QString& placeholder, QWidget* parent)
        : PlaceholderTextEdit(parent)
    {
        // setViewportMargins() is protected in Qt's scroll area, which is why this takes a
        // subclass.
        setViewportMargins(FormTextEditor::kTextInset, 0, FormTextEditor::kTextInset, 0);
        setPlaceholder(placeholder);
    }
};

} // namespace

// The palette receives colours already resolved for light or dark, so this must run again after
// each change of appearance. Base and Window are transparent to let the painted box show through.
void setFieldTextColours(QWidget* widget, bool dark)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::ink().resolved(dark));
    palette.setColor(QPalette::PlaceholderText, Theme::inkTertiary().resolved(dark));
    palette.setColor(QPalette::Highlight, Theme::accent().withOpacity(0.3).resolved(dark));
    palette.setColor(QPalette::HighlightedText, Theme::ink().resolved(dark));
    widget->setPalette(palette);
}

void paintFormFieldBox(QPainter& painter, const QSize& size, bool dark)
{
    const QRectF rect(QPointF(), size);
    // Caps the radius at half the shorter side: a box 42 high keeps 12, one only 10 high gets 5.
    const qreal radius = std::min({FormTextField::kCornerRadius, rect.width() / 2, rect.height() / 2});
    // The colour is baked into the kept image, so the key carries the dark flag; without it a
    // light image could be reused in the dark look.
    drawCachedShape(painter, {}, size, QStringLiteral("formFieldFill|%1").arg(dark), [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        p.fillPath(path, Theme::ink().withOpacity(kFillOpacity).resolved(dark));
    });
    drawCachedShape(painter, {}, size, QStringLiteral("formFieldBorder|%1").arg(dark), [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::ink().withOpacity(kBorderOpacity).resolved(dark), 1));
        // A pen 1 wide is centred on its path. Moving the path in by 0.5 keeps the whole line
        // inside the box, and taking 0.5 off the radius (12 becomes 11.5) keeps its corners
        // concentric with the fill.
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    });
}

FormFieldBox::FormFieldBox(Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(&appearance)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
}

// Meant to be called once per box: a second call would add another appearance connection and leave
// the event filter on the first input.
void FormFieldBox::setInput(QWidget* input)
{
    m_input = input;
    m_input->installEventFilter(this);
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { applyAppearance(); });
    applyAppearance();
}

void FormFieldBox::applyAppearance()
{
    // An appearance that no longer exists counts as light.
    const bool dark = m_appearance && m_appearance->isDark();
    setFieldTextColours(m_input, dark);
    // A line edit fails this cast and is done. The multi-line editor shows its text in a viewport,
    // a widget with a palette of its own, and has a scroll bar to match.
    if (auto* scrolling = qobject_cast<QAbstractScrollArea*>(m_input)) {
        setFieldTextColours(scrolling->viewport(), dark);
        styleScrollIndicator(*scrolling->verticalScrollBar(), dark, kScrollIndicatorWidth);
    }
    update();
}

void FormFieldBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFormFieldBox(painter, size(), m_appearance && m_appearance->isDark());
}

void FormFieldBox::mousePressEvent(QMouseEvent* event)
{
    // The box's padding belongs to the input.
    m_input->setFocus(Qt::MouseFocusReason);
    event->accept();
}

bool FormFieldBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Returning true swallows the key, so the first Escape only leaves the field and does not
        // also reach a parent that would act on it. With the focus gone, a second Escape no longer
        // passes through here.
        m_input->clearFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

FormTextField::FormTextField(const QString& placeholder, Appearance& appearance, QWidget* parent)
    : FormFieldBox(appearance, parent)
{
    auto* edit = new PlaceholderLineEdit(this);
    edit->setPlaceholder(placeholder);
    m_edit = edit;
    setFixedHeight(kHeight);
    m_edit->setFrame(false);
    m_edit->setFont(Fonts::text(15));
    m_edit->setAccessibleName(placeholder);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPaddingH, 0, kPaddingH, 0);
    layout->addWidget(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &FormTextField::textChanged);
    setInput(m_edit);
}

QString FormTextField::text() const
{
    return m_edit->text();
}

void FormTextField::setText(const QString& text)
{
    // Setting an equal text would still move the cursor to the end and drop the undo history.
    if (text != m_edit->text())
        m_edit->setText(text);
}

FormTextEditor::FormTextEditor(const QString& placeholder, Appearance& appearance, QWidget* parent)
    : FormFieldBox(appearance, parent)
    , m_editor(new InsetPlainTextEdit(placeholder, this))
{
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(Fonts::text(15));
    m_editor->setAccessibleName(placeholder);
    m_editor->setTabChangesFocus(true);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The box's padding and the viewport margins already place the text; Qt's default document
    // margin would push it further in.
    m_editor->document()->setDocumentMargin(0);
    m_editor->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    layout->addWidget(m_editor);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        Q_EMIT textChanged(m_editor->toPlainText());
    });
    setInput(m_editor);
    setFixedHeight(kMinHeight);
    // Wrapping counts too, so a narrower box can grow without any typing. The connection belongs
    // to the layout of the present document; giving the editor another document would stop the
    // height from following.
    connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { setFixedHeight(std::clamp(contentHeight(), kMinHeight, kMaxHeight)); });
}

QString FormTextEditor::text() const
{
    return m_editor->toPlainText();
}

void FormTextEditor::setText(const QString& text)
{
    // setPlainText() resets the undo history and the cursor and reports a change even for the same
    // text.
    if (text != m_editor->toPlainText())
        m_editor->setPlainText(text);
}

int FormTextEditor::contentHeight() const
{
    // Plain-text layouts measure in lines; the block count times the line height is close enough
    // for wrapped text, which the layout reports in its own line units.
    const QFontMetricsF metrics(m_editor->font());
    const qreal lines = m_editor->document()->documentLayout()->documentSize().height();
    // With a line spacing of 18, three lines give 54 + 16 + 4 = 74, which callers raise to 110;
    // eight give 164 and are used as they are; twelve give 236, cut to 220, and the editor
    // scrolls.
    return qCeil(lines * metrics.lineSpacing()) + 2 * kPaddingV + 4;
}

QSize FormTextEditor::sizeHint() const
{
    return {200, std::clamp(contentHeight(), kMinHeight, kMaxHeight)};
}

QSize FormTextEditor::minimumSizeHint() const
{
    return {80, kMinHeight};
}

} // namespace zelm
