#pragma once

#include "onboarding/onboarding_blocks.h"

#include <functional>
#include <memory>

namespace zelm {

// One selectable row of a choice list (the dictation key, the style): a badge, a title with an
// optional note, and a selection mark, on a glass card that the accent outlines while selected.
// The whole row is the tap target; a change of selection springs (0.35 s, 0.8).
class OnboardingChoiceRow : public OnboardingButton {
    Q_OBJECT
public:
    // Draws the badge's glyph in `rect` in `color` (white when selected).
    using GlyphPainter = std::function<void(QPainter& painter, const QRectF& rect, const QColor& color)>;
    enum class Badge {
        keyCap, // a 46 × 40 rounded key, ink at 8 % or the accent gradient
        disc,   // a 42-point disc, accent at 12 % or the accent gradient
    };

    OnboardingChoiceRow(Badge badge, GlyphPainter glyph, const QString& title, const QString& note, Animator& animator,
                        QGraphicsItem* parent = nullptr);
    ~OnboardingChoiceRow() override;

    bool isSelected() const { return m_selected; }
    // Springs to the new look; `animated` false jumps.
    void setSelected(bool selected, bool animated = true);
    // How far the look has come towards selected (0 to 1).
    qreal selection() const;
    QString title() const { return m_title->text(); }

    qreal heightForWidth(qreal width) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QPainterPath shape() const override;

protected:
    void layoutChildren() override;
    QMarginsF overhang() const override;

private:
    Badge m_badge;
    GlyphPainter m_glyph;
    OnboardingText* m_title;
    OnboardingText* m_note = nullptr;
    bool m_selected = false;
    std::unique_ptr<AnimatedValue> m_selection;
};

// The small heading of an onboarding card: an accent symbol and a tracked, upper-case caption.
class OnboardingSectionLabel : public OnboardingBlock {
    Q_OBJECT
public:
    OnboardingSectionLabel(const QString& symbol, const QString& text, QGraphicsItem* parent = nullptr);

    qreal heightForWidth(qreal) const override { return 16; }
    qreal preferredWidth(qreal offered) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    static QFont captionFont();
    QString m_glyph;
    QString m_text;
};

} // namespace zelm
