#pragma once

#include "desktop/zelm_siri_orb.h"
#include "desktop/pixel_text.h"
#include "ui/color.h"

#include <QCoreApplication>
#include <QFont>
#include <QGraphicsObject>
#include <QPointer>
#include <QTextLayout>

#include <memory>
#include <optional>

namespace zelm {

class AnimatedValue;
class Animator;
class OnboardingScene;

// A text of the onboarding screens, looked up as a localisation key.
inline QString localized(const char* text)
{
    return QCoreApplication::translate("Onboarding", text);
}

// ---- entrances ----

// The two ways onboarding content enters the screen: rising 16 points while fading in, or
// growing from 72 % while fading in, each on its own spring after `delay` seconds. The entrance
// starts when it is applied, which is when its step comes on screen.
void riseIn(QGraphicsObject* item, Animator& animator, double delay);
void popIn(QGraphicsObject* item, Animator& animator, double delay);

// ---- drawing helpers ----

// The onboarding glass card behind content: a translucent fill, a border inside the outline that
// fades from top-leading to bottom-trailing, and a soft shadow (cached, never blurred per frame).
void paintOnboardingGlassCard(QPainter& painter, const QRectF& rect, qreal cornerRadius, bool dark);
// A blurred rounded-rectangle shadow of `color`, offset by `offset`; the blur is cached by shape.
void paintRoundedShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, qreal blurRadius, QPointF offset,
                        const QColor& color);
// How far paintRoundedShadow draws beyond `rect` on each side.
QMarginsF roundedShadowMargins(qreal blurRadius, QPointF offset);

// ---- blocks ----

// A piece of an onboarding screen laid out by its step: it is given a width and says how tall it
// is at that width. Its size is its layout box; what it draws beyond (shadows) is its overhang.
class OnboardingBlock : public QGraphicsObject {
    Q_OBJECT
public:
    explicit OnboardingBlock(QGraphicsItem* parent = nullptr);

    QSizeF size() const { return m_size; }
    // Lays the block out at `width` and returns its height.
    qreal layout(qreal width);
    virtual qreal heightForWidth(qreal width) const = 0;
    // The width it takes when offered more (a button's or a label's own width); `offered` when it
    // fills whatever it is given.
    virtual qreal preferredWidth(qreal offered) const { return offered; }

    QRectF boundingRect() const override;

protected:
    virtual QMarginsF overhang() const { return {}; }
    // Called after the size changed.
    virtual void layoutChildren() {}
    bool isDark() const;
    // Repaints `rect` (all of it without one), with the animator's frame when asked during one.
    void redraw(const QRectF& rect = QRectF());

private:
    QSizeF m_size;
};

// Wrapped text, each line aligned as asked, with extra space between lines.
class OnboardingText : public OnboardingBlock {
    Q_OBJECT
public:
    OnboardingText(const QString& text, const QFont& font, const AdaptiveColor& color,
                   Qt::Alignment alignment = Qt::AlignHCenter, qreal lineSpacing = 0, QGraphicsItem* parent = nullptr);

    QString text() const { return m_text; }
    // The owner lays the block out again when the height may have changed.
    void setText(const QString& text);
    void setColorOpacity(qreal opacity);
    // The distance from the top to the first line's baseline at the current width.
    qreal firstBaseline() const;

    qreal heightForWidth(qreal width) const override;
    qreal preferredWidth(qreal offered) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // The text laid out at `width`, cached for the last width asked.
    const QTextLayout& textLayout(qreal width) const;

    QString m_text;
    QFont m_font;
    AdaptiveColor m_color;
    qreal m_colorOpacity = 1;
    Qt::Alignment m_alignment;
    qreal m_lineSpacing;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable qreal m_layoutWidth = -1;
    mutable qreal m_layoutHeight = 0;
};

// A symbol of the bundled symbol font, centred in its box.
class OnboardingSymbol : public OnboardingBlock {
    Q_OBJECT
public:
    OnboardingSymbol(const QString& name, qreal pointSize, const AdaptiveColor& color, QSizeF box = {},
                     QGraphicsItem* parent = nullptr);
    qreal heightForWidth(qreal width) const override;
    qreal preferredWidth(qreal offered) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString m_glyph;
    qreal m_pointSize;
    AdaptiveColor m_color;
    QSizeF m_box;
};

// A clickable block: hover and press tracking, a pointing cursor, and clicked() on a release
// inside it. It never takes keyboard focus: the onboarding is driven by the pointer only.
class OnboardingButton : public OnboardingBlock {
    Q_OBJECT
public:
    explicit OnboardingButton(QGraphicsItem* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    // Clicks the button as a release over it would.
    void click();
    // Where it takes the pointer: its layout box, never the shadow it draws beyond it, which lies
    // over whatever follows. Buttons drawn rounder say so.
    QPainterPath shape() const override;
    // Inside a clipping parent (a scrolling list) too: there Qt tests the clip alone, which it
    // takes from the bounding rectangle, shadow included.
    bool collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode = Qt::IntersectsItemShape) const override;

Q_SIGNALS:
    void clicked();

protected:
    virtual void pressedChanged() {}
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void setPressed(bool pressed);

    bool m_hovered = false;
    bool m_pressed = false;
};

// The main button of a step: white label on the accent gradient, 54 high, at most 340 wide and
// centred in its row, springing to 97 % while held. Disabled (setEnabled(false)) it fades to 45 %
// and drops its coloured shadow.
class OnboardingPrimaryButton : public OnboardingButton {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 54;
    static constexpr qreal kMaxWidth = 340;

    OnboardingPrimaryButton(const QString& label, Animator& animator, QGraphicsItem* parent = nullptr);
    ~OnboardingPrimaryButton() override;

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    // The button's own rectangle inside its row.
    QRectF buttonRect() const;
    // 0.97 while held, springing back to 1 when let go.
    qreal pressScale() const;

    qreal heightForWidth(qreal) const override { return kHeight; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QPainterPath shape() const override;

protected:
    void pressedChanged() override;
    QMarginsF overhang() const override;

private:
    QString m_label;
    std::unique_ptr<AnimatedValue> m_scale;
};

// A quiet text button in the secondary ink, 34 high, fading to half while held.
class OnboardingSecondaryButton : public OnboardingButton {
    Q_OBJECT
public:
    explicit OnboardingSecondaryButton(const QString& label, QGraphicsItem* parent = nullptr);

    QString label() const { return m_label; }
    qreal heightForWidth(qreal) const override { return 34; }
    qreal preferredWidth(qreal offered) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void pressedChanged() override { update(); }

private:
    QString m_label;
};

// A round 36-point button with a symbol on a frosted disc (the flow's back button).
class OnboardingCircleButton : public OnboardingButton {
    Q_OBJECT
public:
    OnboardingCircleButton(const QString& symbol, qreal pointSize, QGraphicsItem* parent = nullptr);

    qreal heightForWidth(qreal) const override { return 36; }
    qreal preferredWidth(qreal) const override { return 36; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QPainterPath shape() const override;

protected:
    void pressedChanged() override { update(); }

private:
    QString m_glyph;
    qreal m_pointSize;
};

// A step's title, and below it an optional subtitle, each rising in on its own delay.
class OnboardingHeader : public OnboardingBlock {
    Q_OBJECT
public:
    OnboardingHeader(const QString& title, const std::optional<QString>& subtitle, Animator& animator,
                     QGraphicsItem* parent = nullptr);

    OnboardingText* title() const { return m_title; }
    OnboardingText* subtitle() const { return m_subtitle; }

    qreal heightForWidth(qreal width) const override;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    void layoutChildren() override;

private:
    OnboardingText* m_title;
    OnboardingText* m_subtitle = nullptr;
};

// A small green capsule with a symbol and a text, saying that something is done.
class OnboardingStatusChip : public OnboardingBlock {
    Q_OBJECT
public:
    OnboardingStatusChip(const QString& icon, const QString& text, QGraphicsItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    qreal heightForWidth(qreal width) const override;
    qreal preferredWidth(qreal offered) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString m_glyph;
    QString m_text;
};

// An icon in an accent disc beside a title and a body, on a glass card (privacy and account).
class OnboardingBenefitRow : public OnboardingBlock {
    Q_OBJECT
public:
    OnboardingBenefitRow(const QString& icon, const QString& title, const QString& body,
                         QGraphicsItem* parent = nullptr);

    qreal heightForWidth(qreal width) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void layoutChildren() override;
    QMarginsF overhang() const override;

private:
    OnboardingText* m_title;
    OnboardingText* m_body;
    QString m_glyph;
};

// The listening orb at rest, moving on its own while it is on screen.
class OnboardingOrb : public OnboardingBlock {
    Q_OBJECT
public:
    OnboardingOrb(qreal side, QGraphicsItem* parent = nullptr);
    ~OnboardingOrb() override;

    // The warm tints the welcome and ready steps give it.
    static OrbColors warmColors();
    // The loudness it swells with (0 to 1); 0 at rest.
    void setAudioLevel(float level);

    qreal heightForWidth(qreal) const override { return m_side; }
    qreal preferredWidth(qreal) const override { return m_side; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QMarginsF overhang() const override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void updateTicking();
    QRectF orbFrame() const;
    // The parts of the item the frame at `time` changes.
    QRegion paintedRegion(double time) const;
    double now() const;

    qreal m_side;
    float m_level = 0;
    QPointer<Animator> m_animator;
    QMetaObject::Connection m_frame;
    // As the home screen's orb: a frame repaints what the last one and the next one cover.
    std::optional<double> m_frameTime;
    QRegion m_next;
    QRegion m_painted;
};

// Text drawn as a grid of shimmering dots, `height` points high and as wide as its grid asks.
class OnboardingPixelText : public OnboardingBlock {
    Q_OBJECT
public:
    OnboardingPixelText(const QString& text, const AdaptiveColor& color, qreal height, QGraphicsItem* parent = nullptr);
    ~OnboardingPixelText() override;

    const PixelGrid& grid() const { return m_grid; }
    PixelShimmer shimmer() const { return m_shimmer; }
    void setShimmer(PixelShimmer shimmer);
    qreal heightForWidth(qreal) const override { return m_height; }
    qreal preferredWidth(qreal offered) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void updateTicking();

    PixelGrid m_grid;
    PixelDots m_dots;
    AdaptiveColor m_color;
    qreal m_height;
    PixelShimmer m_shimmer;
    QPointer<Animator> m_animator;
    QMetaObject::Connection m_frame;
    double m_lastTime = 0;
};

} // namespace zelm
