#include "screens/form_text_field.h"

#include "desktop/theme.h"
#include "ui/color.h"
#include "ui/fonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace zelm {

namespace {
constexpr qreal kFillOpacity = 0.05;
constexpr qreal kBorderOpacity = 0.08;

// A plain-text editor whose text sits a few points inside its frame.
class InsetPlainTextEdit : public QPlainTextEdit {
public:
    explicit InsetPlainTextEdit(QWidget* parent)
        : QPlainTextEdit(parent)
    {
        setViewportMargins(FormTextEditor::kTextInset, 0, FormTextEditor::kTextInset, 0);
    }
};

} // namespace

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

void paintFormFieldBox(QPainter& painter, const QRectF& rect, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = std::min({FormTextField::kCornerRadius, rect.width() / 2, rect.height() / 2});
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, Theme::ink().withOpacity(kFillOpacity).resolved(dark));
    painter.setPen(QPen(Theme::ink().withOpacity(kBorderOpacity).resolved(dark), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

FormTextField::FormTextField(const QString& placeholder, Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(&appearance)
    , m_edit(new QLineEdit(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    m_edit->setFrame(false);
    m_edit->setFont(Fonts::text(15));
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(placeholder);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPaddingH, 0, kPaddingH, 0);
    layout->addWidget(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &FormTextField::textChanged);
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { applyAppearance(); });
    applyAppearance();
}

QString FormTextField::text() const
{
    return m_edit->text();
}

void FormTextField::setText(const QString& text)
{
    if (text != m_edit->text())
        m_edit->setText(text);
}

void FormTextField::applyAppearance()
{
    setFieldTextColours(m_edit, m_appearance && m_appearance->isDark());
    update();
}

void FormTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFormFieldBox(painter, QRectF(rect()), m_appearance && m_appearance->isDark());
}

void FormTextField::mousePressEvent(QMouseEvent* event)
{
    // The box's padding belongs to the field.
    m_edit->setFocus(Qt::MouseFocusReason);
    event->accept();
}

bool FormTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_edit->clearFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

FormTextEditor::FormTextEditor(const QString& placeholder, Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(&appearance)
    , m_editor(new InsetPlainTextEdit(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(Fonts::text(15));
    m_editor->setPlaceholderText(placeholder);
    m_editor->setAccessibleName(placeholder);
    m_editor->setTabChangesFocus(true);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->document()->setDocumentMargin(0);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    layout->addWidget(m_editor);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        Q_EMIT textChanged(m_editor->toPlainText());
    });
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { applyAppearance(); });
    applyAppearance();
    setFixedHeight(kMinHeight);
    connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { setFixedHeight(std::clamp(contentHeight(), kMinHeight, kMaxHeight)); });
}

QString FormTextEditor::text() const
{
    return m_editor->toPlainText();
}

void FormTextEditor::setText(const QString& text)
{
    if (text != m_editor->toPlainText())
        m_editor->setPlainText(text);
}

int FormTextEditor::contentHeight() const
{
    // Plain-text layouts measure in lines; the block count times the line height is close enough
    // for wrapped text, which the layout reports in its own line units.
    const QFontMetricsF metrics(m_editor->font());
    const qreal lines = m_editor->document()->documentLayout()->documentSize().height();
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

void FormTextEditor::applyAppearance()
{
    setFieldTextColours(m_editor, m_appearance && m_appearance->isDark());
    setFieldTextColours(m_editor->viewport(), m_appearance && m_appearance->isDark());
    update();
}

void FormTextEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFormFieldBox(painter, QRectF(rect()), m_appearance && m_appearance->isDark());
}

void FormTextEditor::mousePressEvent(QMouseEvent* event)
{
    // The box's padding belongs to the editor.
    m_editor->setFocus(Qt::MouseFocusReason);
    event->accept();
}

bool FormTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_editor->clearFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelm
