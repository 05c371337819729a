#pragma once

#include "screens/personal_list_parts.h"
#include "ui/color.h"
#include "ui/shaped_line.h"

#include <QAbstractButton>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QPainter;

namespace zelm {

class SpringAnimation;

// The building blocks of the settings cards. Every row brings its own padding (20 on the sides as
// a rule), so rows and dividers run from edge to edge of their card.

// A card's first row: its title upper-cased in small tracked capitals.
class SettingsSectionHeader : public QWidget {
    Q_OBJECT
public:
    SettingsSectionHeader(const QString& title, Appearance& appearance, QWidget* parent = nullptr);

    // What is shown: the title upper-cased.
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QPointer<Appearance> m_appearance;
    ShapedLine m_shapedText;
};

// The hairline between two rows of a card, inset 56 on the leading side (past the rows' symbols).
class SettingsRowDivider : public ListDivider {
    Q_OBJECT
public:
    static constexpr int kInset = 56;

    explicit SettingsRowDivider(Appearance& appearance, QWidget* parent = nullptr);
};

// A clickable row of a card: the whole padded rectangle takes the click, and the content dims
// while the button is held. Subclasses paint their content.
class SettingsRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kPaddingH = 20;
    static constexpr qreal kPressedOpacity = 0.6;

    explicit SettingsRow(Appearance& appearance, QWidget* parent = nullptr);

    bool isDark() const;
    Appearance* appearance() const { return m_appearance; }

protected:
    // Antialiased, at the pressed opacity while held.
    void beginPaint(QPainter& painter);
    // A symbol glyph centred in `rect`.
    void drawSymbol(QPainter& painter, const QRectF& rect, const QString& name, qreal size, const QColor& color);
    // One line of text, elided at the end to fit `rect`.
    void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

private:
    ShapedLine& nextShapedLine();

    QPointer<Appearance> m_appearance;
    // The texts and symbols a paint draws, in its order, shaped once while they stay the same.
    QList<ShapedLine> m_shaped;
    qsizetype m_nextShaped = 0;
};

// A row that opens a page (a right chevron) or a popover (an up-and-down chevron): a symbol, the
// title, and the value on the trailing side.
class SettingsValueRow : public SettingsRow {
    Q_OBJECT
public:
    static constexpr int kPaddingV = 14;
    static constexpr int kSymbolFrame = 28;
    static constexpr int kSpacing = 12;

    SettingsValueRow(const QString& symbolName, const QString& title, const QString& value, bool showsDisclosure,
                     Appearance& appearance, QWidget* parent = nullptr);

    QString symbolName() const { return m_symbol; }
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString value() const { return m_value; }
    void setValue(const QString& value);
    bool showsDisclosure() const { return m_showsDisclosure; }
    // "chevron.right" or "chevron.up.chevron.down".
    QString indicatorSymbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    QString m_value;
    bool m_showsDisclosure;
};

// A row that acts at once ("Sign out", "Delete account"): a symbol and a title in one tint.
class SettingsActionRow : public SettingsRow {
    Q_OBJECT
public:
    static constexpr int kPaddingV = 13;

    SettingsActionRow(const QString& symbolName, const QString& title, const AdaptiveColor& tint,
                      Appearance& appearance, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    AdaptiveColor tint() const { return m_tint; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    AdaptiveColor m_tint;
};

// Opens an outside link in the default application: a link that does not form a URL does nothing,
// and whether anything opened is not reported.
void openSettingsLink(const QString& link, const std::function<void(const QUrl&)>& open);

// A row that opens an outside page: a symbol, the title over the subtitle, and an arrow pointing
// out. It wears the hover highlight.
class SettingsLinkRow : public SettingsRow {
    Q_OBJECT
public:
    static constexpr int kPaddingV = 14;

    SettingsLinkRow(const QString& symbolName, const QString& title, const QString& subtitle, const QString& link,
                    Appearance& appearance, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString link() const { return m_link; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    QString m_subtitle;
    QString m_link;
};

// One choice of a key: a key cap (the accent gradient with white glyph when selected, muted with
// a hairline otherwise), the key's name, and a selection mark.
class SettingsKeyRow : public SettingsRow {
    Q_OBJECT
public:
    // Dictation keys: a cap at least 40 wide and a circle that fills with a check mark when
    // selected. Translation shortcuts: a cap at least 54 wide and a check mark on the selected
    // row only.
    enum class Kind { dictationKey, translationShortcut };
    static constexpr qreal kCapRadius = 8;
    static constexpr int kCapHeight = 32;
    static constexpr int kSpacing = 14;
    static constexpr int kCapPadding = 8;

    // One width for every cap of a kind: the longest key name of the kind fits.
    static int capWidthFor(Kind kind);

    // `glyphSymbol` names a symbol drawn on the cap; otherwise `glyphText` is drawn.
    SettingsKeyRow(Kind kind, const QString& glyphSymbol, const QString& glyphText, const QString& name,
                   Appearance& appearance, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The trailing mark shown now: "checkmark.circle.fill", "circle", "checkmark" or empty.
    QString markSymbol() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int capWidth() const;
    int paddingV() const;

    Kind m_kind;
    QString m_glyphSymbol;
    QString m_glyphText;
    QString m_name;
    bool m_selected = false;
    mutable int m_capWidth = -1;
};

// One of the buttons that share a row equally (the dictation styles, the appearance options): the
// optional symbol over the title, white on the accent gradient when selected, secondary ink on a
// muted fill with a hairline otherwise. A change of selection blends with a spring.
class SettingsChoiceButton : public SettingsRow {
    Q_OBJECT
public:
    // `symbolName` empty: the title alone (style buttons, 9 above and below, corners of 10);
    // otherwise symbol over title (appearance options, 12 above and below, corners of 12).
    SettingsChoiceButton(const QString& symbolName, const QString& title, Appearance& appearance,
                         QWidget* parent = nullptr);

    QString title() const { return m_title; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // How far the selected look is blended in, 0 to 1.
    qreal selection() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    bool m_selected = false;
    SpringAnimation* m_blend;
};

// A button of white text on the accent gradient ("Enable Accessibility", "Check for Updates"),
// dimmed while held.
class SettingsGradientButton : public QAbstractButton {
    Q_OBJECT
public:
    SettingsGradientButton(const QString& text, const QFont& font, int paddingH, int paddingV, qreal cornerRadius,
                           Appearance& appearance, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    int m_paddingH;
    int m_paddingV;
    qreal m_radius;
    QPointer<Appearance> m_appearance;
    ShapedLine m_shapedText;
};

// An on-off switch: a capsule track in the accent colour when on, a white knob that slides.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 24;

    explicit SettingsSwitch(Appearance& appearance, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    QPointer<Appearance> m_appearance;
    SpringAnimation* m_knob;
};

} // namespace zelm
