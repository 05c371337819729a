/*
 * Shows a sheet that asks for a typed phrase before the account action can go ahead. Each edit of
 * the field runs refresh(), which compares the text with the required phrase and switches the
 * field's border and the delete button together. A confirmed delete calls signOut() on the account
 * store and then emits finished(); cancel emits finished() alone. The widgets paint themselves
 * from the shared Appearance and repaint when it changes.
 */
#include "screens/delete_account_view.h"

#include "desktop/theme.h"
#include "screens/form_text_field.h"
#include "settings/account_store.h"
#include "ui/fonts.h"
#include "ui/symbol_button.h"
#include "ui/symbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zelm {

namespace {
constexpr qreal kSheetRadius = 16;
constexpr int kSideInset = 28;
constexpr int kFieldHeight = 44;
constexpr qreal kFieldRadius = 11;
constexpr qreal kButtonRadius = 9;
constexpr qreal kDisabledFillOpacity = 0.3;

// A null appearance counts as light. Callers pass a QPointer, which turns null when the Appearance
// is destroyed, so painting still works after that.
bool dark(const Appearance* appearance)
{
    return appearance && appearance->isDark();
}

// The round warning badge above the title.
class DeleteAccountBadge : public QWidget {
public:
    static constexpr int kSide = 58;

    explicit DeleteAccountBadge(Appearance& appearance)
        : m_appearance(&appearance)
    {
        setFixedSize(kSide, kSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::danger();
        // Only the disc is faded, to 12 percent; the symbol on it is drawn with the full danger
        // colour.
        fill.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(Fonts::symbol(28));
        painter.setPen(Theme::danger());
        painter.drawText(QRectF(rect()), Qt::AlignCenter, Symbols::text(u"person.crop.circle.badge.xmark"));
    }

private:
    QPointer<Appearance> m_appearance;
};

} // namespace

// The confirmation field: a borderless line edit on a muted rounded box whose border turns red once
// the phrase is typed.
class DeleteAccountField : public QWidget {
public:
    explicit DeleteAccountField(Appearance& appearance)
        : m_appearance(&appearance)
        , m_edit(new QLineEdit(this))
    {
        setFixedHeight(kFieldHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        // The hint makes Qt pick another fixed-width font where the named family is not installed.
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(15);
        mono.setWeight(QFont::Medium);
        m_edit->setFont(mono);
        m_edit->setFrame(false);
        m_edit->setPlaceholderText(DeleteAccountView::requiredText());
        // The phrase must match exactly, so an on-screen keyboard is asked not to complete words
        // or change their case.
        m_edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(13, 0, 13, 0);
        layout->addWidget(m_edit);
        applyAppearance();
        // Passing this as the context ends the connection with the field, so the lambda never runs
        // on a destroyed widget.
        QObject::connect(m_appearance, &Appearance::appearanceChanged, this, [this] { applyAppearance(); });
    }

    QLineEdit* edit() const { return m_edit; }
    void setConfirmed(bool confirmed)
    {
        // refresh() calls this on every edit, but only a change between matching and not matching
        // needs a repaint.
        if (confirmed == m_confirmed)
            return;
        m_confirmed = confirmed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool isDark = dark(m_appearance);
        const QRectF box = QRectF(rect());
        QPainterPath path;
        path.addRoundedRect(box, kFieldRadius, kFieldRadius);
        painter.fillPath(path, Theme::surfaceMuted().resolved(isDark));
        painter.setPen(QPen(m_confirmed ? Theme::danger() : Theme::hairline().resolved(isDark), 1));
        painter.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path, so the path moves in by half a pixel to keep the
        // whole border inside the widget. With a height of 44 it runs from 0.5 to 43.5, and the
        // radius shrinks from 11 to 10.5 to stay parallel to the fill's edge.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kFieldRadius - 0.5, kFieldRadius - 0.5);
    }

    // The line edit has 13 px of padding on either side; a click there lands on this widget and is
    // passed on as focus, so the whole box acts as the field.
    void mousePressEvent(QMouseEvent*) override { m_edit->setFocus(Qt::MouseFocusReason); }

private:
    void applyAppearance()
    {
        // The line edit draws its own text, so its colours have to be set on it; update() repaints
        // only the box around it.
        setFieldTextColours(m_edit, dark(m_appearance));
        update();
    }

    QPointer<Appearance> m_appearance;
    QLineEdit* m_edit;
    bool m_confirmed = false;
};

// A button of the bar: its label on a rounded fill, dimmed while held.
class DeleteAccountButton : public QAbstractButton {
public:
    enum class Kind { cancel, destructive };

    DeleteAccountButton(Kind kind, const QString& text, Appearance& appearance)
        : m_kind(kind)
        , m_appearance(&appearance)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        // Clicking a button leaves the keyboard focus in the confirmation field; Tab skips the
        // buttons too.
        setFocusPolicy(Qt::NoFocus);
        QObject::connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    }

    QFont labelFont() const { return Fonts::text(14, m_kind == Kind::cancel ? QFont::Medium : QFont::DemiBold); }
    // The fill the button is drawn with now.
    QColor fill() const
    {
        if (m_kind == Kind::cancel)
            return Theme::surfaceMuted().resolved(dark(m_appearance));
        // Only the destructive button shows its disabled state, through a fainter fill; the cancel
        // branch above ignores isEnabled().
        QColor color = Theme::danger();
        if (!isEnabled())
            color.setAlphaF(float(kDisabledFillOpacity));
        return color;
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(labelFont());
        // Adds 18 px left and right and 9 px above and below the label. A text 60.3 wide and 16.4
        // high gives 61 + 36 = 97 by 17 + 18 = 35; rounding up keeps the last fraction of a glyph
        // from being cut.
        return {qCeil(metrics.horizontalAdvance(text())) + 36, qCeil(metrics.height()) + 18};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // Set before anything is drawn, so the fill, border and label fade together while the
        // button is held.
        if (isDown())
            painter.setOpacity(0.75);
        const bool isDark = dark(m_appearance);
        const QRectF shape = QRectF(rect());
        QPainterPath path;
        path.addRoundedRect(shape, kButtonRadius, kButtonRadius);
        painter.fillPath(path, fill());
        if (m_kind == Kind::cancel) {
            painter.setPen(QPen(Theme::hairline().resolved(isDark), 1));
            painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), kButtonRadius - 0.5, kButtonRadius - 0.5);
        }
        painter.setFont(labelFont());
        painter.setPen(m_kind == Kind::cancel ? Theme::inkSecondary().resolved(isDark) : QColor(Qt::white));
        painter.drawText(shape, Qt::AlignCenter, text());
    }

private:
    Kind m_kind;
    QPointer<Appearance> m_appearance;
};

// The field, the buttons and the bar are created without a parent. The layouts below reparent them
// into this widget, which then owns them; one left out of the layouts would be neither shown nor
// deleted with the view.
DeleteAccountView::DeleteAccountView(AccountStore& account, Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_account(&account)
    , m_appearance(&appearance)
    , m_field(new DeleteAccountField(appearance))
    , m_cancel(new DeleteAccountButton(DeleteAccountButton::Kind::cancel, tr("Cancel"), appearance))
    , m_delete(new DeleteAccountButton(DeleteAccountButton::Kind::destructive, tr("Delete account"), appearance))
    , m_bar(new QWidget)
{
    setObjectName(QStringLiteral("deleteAccountView"));
    setFixedWidth(kWidth);
    m_field->setObjectName(QStringLiteral("confirmationField"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_delete->setObjectName(QStringLiteral("deleteButton"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // No spacing here: each section brings its own margins, so the gaps between them are set in
    // one place each.
    layout->setSpacing(0);

    // The warning.
    auto* warning = new QVBoxLayout;
    warning->setContentsMargins(kSideInset, 28, kSideInset, 0);
    warning->setSpacing(12);
    warning->addWidget(new DeleteAccountBadge(appearance), 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    auto* title = new AdaptiveLabel(tr("Delete your account?"), Fonts::text(21, QFont::Bold), Theme::ink());
    title->setAppearance(&appearance);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    texts->addWidget(title);
    auto* explanation = new AdaptiveLabel(
        tr("This permanently deletes your account data from Zelm and signs you out on this computer. "
           "This can't be undone."),
        Fonts::text(13), Theme::inkSecondary());
    explanation->setObjectName(QStringLiteral("deleteExplanation"));
    explanation->setAppearance(&appearance);
    explanation->setWordWrap(true);
    explanation->setLineSpacing(3);
    explanation->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    texts->addWidget(explanation);
    warning->addLayout(texts);
    // Adding the nested layout to the view's own layout is what gives the badge and the labels
    // their parent.
    layout->addLayout(warning);

    // The confirmation.
    auto* confirmation = new QVBoxLayout;
    confirmation->setContentsMargins(kSideInset, 20, kSideInset, 0);
    confirmation->setSpacing(8);
    auto* label = new AdaptiveLabel(tr("TYPE DELETE ACCOUNT TO CONFIRM"), Fonts::tracked(Fonts::text(10, QFont::Bold), 1.4),
                                    Theme::inkTertiary());
    label->setAppearance(&appearance);
    confirmation->addWidget(label);
    confirmation->addWidget(m_field);
    layout->addLayout(confirmation);

    layout->addSpacing(20);

    // The buttons.
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(kSideInset, 18, kSideInset, 18);
    bar->setSpacing(10);
    // The stretch takes the spare width, which pushes both buttons to the right end of the bar.
    bar->addStretch(1);
    bar->addWidget(m_cancel);
    bar->addWidget(m_delete);
    layout->addWidget(m_bar);

    // textChanged also fires for pasted text and for setText(), so the button's state follows the
    // field however it is filled.
    connect(m_field->edit(), &QLineEdit::textChanged, this, &DeleteAccountView::refresh);
    connect(m_cancel, &QAbstractButton::clicked, this, &DeleteAccountView::cancel);
    connect(m_delete, &QAbstractButton::clicked, this, &DeleteAccountView::deleteAccount);
    // Covers only the sheet and bar painted by this widget; the labels, field and buttons were
    // each given the appearance themselves.
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    // Nothing has been typed yet, so no signal has set the initial state; this call does it from
    // the field's current text.
    refresh();
}

// The comparison is case-sensitive. A blank before or after the phrase is accepted, while a
// doubled blank between its words is not.
bool DeleteAccountView::isConfirmed(const QString& confirmationText)
{
    // trimmed() drops spaces, tabs and line breaks of every kind around the text, nothing inside.
    return confirmationText.trimmed() == requiredText();
}

bool DeleteAccountView::isConfirmed() const
{
    return isConfirmed(confirmationText());
}

QString DeleteAccountView::confirmationText() const
{
    return m_field->edit()->text();
}

QLineEdit* DeleteAccountView::confirmationField() const
{
    return m_field->edit();
}

QAbstractButton* DeleteAccountView::cancelButton() const
{
    return m_cancel;
}

QAbstractButton* DeleteAccountView::deleteButton() const
{
    return m_delete;
}

// The one place that turns the field's text into widget state; the border, the enabled state and
// the cursor have to change together here.
void DeleteAccountView::refresh()
{
    const bool confirmed = isConfirmed();
    m_field->setConfirmed(confirmed);
    m_delete->setEnabled(confirmed);
    // The button's constructor sets the pointing hand for both kinds, so an unconfirmed delete
    // button has to be given the arrow explicitly.
    m_delete->setCursor(confirmed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_delete->update();
}

void DeleteAccountView::cancel()
{
    Q_EMIT finished();
}

void DeleteAccountView::deleteAccount()
{
    // Tests the text again instead of relying on the button being disabled, so a call that does
    // not come from a click needs the phrase too.
    if (!isConfirmed())
        return;
    if (m_account)
        m_account->signOut();
    // Emitted after a cancel as well and without arguments, so a receiver can't tell the two
    // endings apart from this signal.
    Q_EMIT finished();
}

QSize DeleteAccountView::sizeHint() const
{
    // The wrapped labels make the height depend on the width, so it is asked for at the fixed
    // width; the layout's plain hint serves only when no item has such a dependency.
    return {kWidth, layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth) : layout()->sizeHint().height()};
}

void DeleteAccountView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool isDark = dark(m_appearance);
    QPainterPath sheet;
    sheet.addRoundedRect(QRectF(rect()), kSheetRadius, kSheetRadius);
    painter.fillPath(sheet, Theme::background().resolved(isDark));
    // The bar is a plain rectangle along the bottom edge; without the clip its square corners
    // would stick out of the sheet's rounded ones.
    painter.setClipPath(sheet);
    // The bar is a direct child, so its geometry is already in this widget's coordinates. Its
    // background is painted here, beneath the buttons, because only the sheet knows the rounded
    // outline.
    const QRect bar = m_bar->geometry();
    painter.fillRect(bar, Theme::surface().resolved(isDark));
    painter.fillRect(QRect(bar.left(), bar.top(), bar.width(), 1), Theme::hairline().resolved(isDark));
    // The outline comes last and unclipped, so neither the bar's fill covers it nor the clip edge
    // roughens its smoothed corners.
    painter.setClipping(false);
    painter.setPen(QPen(Theme::hairline().resolved(isDark), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSheetRadius - 0.5, kSheetRadius - 0.5);
}

} // namespace zelm
